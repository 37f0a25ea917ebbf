// CMainFrame: the program's one top-level window and the owner of everything that lives as
// long as the program: the manifest reader, the result stores, the local backup list, the
// backup runner, the scan bridge, the connected device and the opened backup, and the
// state of the result view. It leads the user from a connected device or a backup on disk
// through backup, manifest and scan to the result view.
//
// Threads: everything runs on the UI thread except the device callbacks and the connect
// worker (the device library's notification thread), which only read the connected
// device, clear the backup flag and post. Workers reach the window by window messages.
//
// [SECTION] window and builder callback (main_frame.cpp)
// [SECTION] pages (main_frame_pages.cpp)
// [SECTION] messages and the backup sink (main_frame_messages.cpp)
// [SECTION] clicks and the road's commands (main_frame_commands.cpp, device_callbacks.cpp)
// [SECTION] backups on the computer (main_frame_backups.cpp)
// [SECTION] window set-up and menu (main_frame_window.cpp)
// [SECTION] scan intake and control (main_frame_scan.cpp)
// [SECTION] languages (main_frame_language.cpp)
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backup/local/local_backup_list.h"
#include "backup/manifest/mbdb_file_parser.h"
#include "foundation/settings/backup_progress.h"
#include "foundation/settings/device_connect_info.h"
#include "foundation/ui/my_base_window.h"
#include "platform/mobiledevice/am_types.h"
#include "platform/duilib/core/dialog_builder.h"
#include "platform/duilib/core/menu_wnd.h"
#include "scan/data_type_names.h"
#include "scan/stores/media_result_store.h"
#include "scan/stores/result_owner.h"
#include "scan/scan_manager.h"
#include "ui/mainframe/road_parts.h"

struct TreeListNode;
struct HeadImageJob;
struct ResultPage;
class CResultStore;
namespace DuiLib {
class CListUI;
}  // namespace DuiLib

// The recovery sources of "tabMain" page 0.
enum RecoveryMode : std::int32_t { kModeDevice = 0, kModeLocalBackup = 1, kModeICloud = 2 };

class CMainFrame;

// Holds the window for the menu's language operations (they do nothing without it).
struct CMainMenuOwner {
    CMainFrame* window = nullptr;
};

class CMainFrame : public MyBaseWindow, public IBackupProgress, public IScanOwner, public IResultOwner {
public:
    explicit CMainFrame(MainFrameParts parts = {});
    ~CMainFrame() override;

    // [SECTION] window and builder callback
    const wchar_t* GetWindowClassName() const override { return L"TessalyWndClass"; }
    DuiLib::CDuiString GetSkinFile() override { return DuiLib::CDuiString(L"skin") + L".xml"; }
    // "DeviceConnect", "ScanResult" and "TreeList", compared exactly; nothing else.
    DuiLib::CControlUI* CreateControl(const wchar_t* pstrClass) override;

    // [SECTION] pages
    // Selects a page of a named tab layout; for "tabScanResult" the page is mapped first.
    bool SelectTabPage(int page, const wchar_t* tabName);
    void ShowStartPage();
    void BuildDataTypeTree(bool clear);
    // "%02d:%02d:%02d" of the time left, from a running estimate of the whole duration.
    static std::wstring FormatRemainingTime(float percent, float total, std::int64_t startTime);
    TreeListNode* AddThumbListEntry(const std::wstring& listName, const std::wstring& name, int count,
                                    std::uintptr_t data, bool ticked);

    // [SECTION] messages and the backup sink
    void OnBackupFinished() override;
    void OnBackupProgress(float percent, int phase) override;

    // [SECTION] clicks and the road's commands
    void Notify(DuiLib::TNotifyUI& msg) override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    void OnStartBackup();
    void GoBackToStart();
    void UpdateScanTypeMask(DuiLib::TNotifyUI& msg);
    // The device library's callbacks: context is the registration of the window.
    static void OnDeviceArrivedCallback(AMDeviceRef device, void* context);
    static void OnDeviceRemovedCallback(AMDeviceRef device, void* context);
    // The connect worker: reads the device's facts and posts them to the window.
    static void OnDeviceArrived(AMDeviceRef device, HWND window);

    // [SECTION] backups on the computer
    void OnOpenBackup(DuiLib::TNotifyUI& msg);
    void ShowBackupList();
    void OnRecoverySourceChanged(DuiLib::TNotifyUI& msg);
    void ShowDataTypePage();

    // [SECTION] window set-up and menu
    void InitWindow(DuiLib::TNotifyUI& msg) override;
    // Esc is swallowed; Enter and the rest are left to the library.
    LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;
    void ShowMainMenu();
    void OnMenuCommand(DuiLib::MenuCmd* record);
    void OnPromotionButton(int kind);
    void OnItemSelect(DuiLib::TNotifyUI& msg);
    void ShowResultTab(DuiLib::TNotifyUI& msg);
    // The log export's file name in the folder for a tick count ("%s//LOG_%d.dat").
    static std::wstring LogExportFileName(const std::wstring& folder, std::int32_t tickCount);

    // [SECTION] scan intake and control
    void OnScanResult(std::uint32_t type, void* firstRecord);
    void PauseScan();
    void ResumeScan();
    void StopScan();
    void ShowPromptPage(int page, bool show, std::uint32_t low, std::uint32_t high);
    void ShowSearchLayout(bool show);
    void ClearResultViews(std::uint32_t mask);

    // [SECTION] languages
    void SwitchLanguage(const std::wstring& entry);
    void CheckLanguageMenu();
    void ReloadSkinTexts();
    void ReloadFonts();
    void ReloadControlText(const DuiLib::CDuiString& name, const DuiLib::CDuiString& text, int kind) override;
    void ApplyControlText(DuiLib::CControlUI* control, const DuiLib::CDuiString& text, int kind);
    void RelocalizeLists();
    void ShowDeviceHeader();

    // IScanOwner
    HWND GetScanWindow() override { return m_workerWindow.load(); }
    std::uint32_t GetSelectedTypes() override { return m_dataTypeNames.selectedTypes; }
    IFileParser* GetFileParser() override { return &m_manifestParser; }
    CMediaResultStore& GetMediaStore() override { return m_mediaStore; }

    // IResultOwner (GetSelectedTypes and GetFileParser above serve both)
    HWND GetMainWindow() override { return m_hWnd; }
    // The deleted-only filter and the WeChat account choice have no control yet: the filter
    // stays off and the first account is the chosen one.
    bool IsDeletedOnly() override { return m_deletedOnly; }
    int GetPageAccount(int) override { return 0; }
    void ShowSearchLayout(int show) override { ShowSearchLayout(show != 0); }

    // What tests and the menu look at.
    int GetMode() const { return m_mode; }
    int GetResultPage() const { return m_resultPage; }
    std::uint32_t GetResultsMask() const { return m_resultsMask; }
    bool IsScanFinished() const { return m_scanFinished; }
    bool IsScanCancelled() const { return m_scanCancelled; }
    bool IsBackupDone() const { return m_backupDone; }
    void* GetConnectedDevice() const { return m_connectedDevice; }
    const DeviceConnectInfo& GetDevice() const { return m_device; }
    const DeviceConnectInfo& GetBackup() const { return m_backup; }
    CDataTypeNames& GetDataTypeNames() { return m_dataTypeNames; }
    CLocalBackupList& GetLocalBackups() { return m_localBackups; }
    IPromptDialog* GetPromptDialog() const { return m_promptDlg.get(); }
    IDriverJob* GetDriverJob() const { return m_deviceManager.get(); }
    DuiLib::CMenuWnd* GetMenu() const { return m_menu.get(); }
    DuiLib::CMenuCheckInfo& GetMenuCheckInfo() { return m_menuCheckInfo; }

protected:
    LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    void OnFinalMessage(HWND hWnd) override;
    // The payloads of posted messages the window never handled.
    void OnDroppedMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // The folder picker (tests answer it themselves): the chosen folder's path without a
    // trailing slash, empty when cancelled.
    virtual std::wstring PickFolder(const std::wstring& title);

private:
    // The tests' view of the scan's state.
    friend class MainFrameProbe;
    struct DeviceRegistration;
    // Registers the device callbacks for the window (null: no window gets them any more).
    static void BindDeviceCallbacks(CMainFrame* frame);

    // [SECTION] messages
    void OnBackupProgressMessage(int phase, int percent);
    void OnBackupDone(WPARAM megabytes, LPARAM status);
    void OnManifestParsed(bool encrypted, bool succeeded);
    void OnDriverInstall(bool support);
    void OnDriverDone(bool succeeded);
    void OnDeviceInfo(WPARAM record);
    void OnDeviceRemoved();
    // The close sequence of "btnClose".
    void CloseProgram();
    // The scan thread's end, waited for while sent messages are served.
    void WaitForScanEnd();
    void LogExport();
    // The record or media count of a result type.
    std::size_t CountResults(std::uint32_t type) const;
    // The controls of a name in this window, or null.
    DuiLib::CControlUI* Find(const wchar_t* name) const;
    void SetVisible(const wchar_t* name, bool visible);
    void SetText(const wchar_t* name, const std::wstring& text);
    void SetChecked(const wchar_t* name, bool checked);
    // "tabMain" page 0 with the data-type page or the waiting page by the mode.
    void ShowSourceMarks(bool device);

    // Members in the order of construction.
    CDataTypeNames m_dataTypeNames;
    bool m_deletedOnly = false;
    bool m_scanFinished = false;
    // Written on the notification thread by the removal callback.
    std::atomic<bool> m_backupDone{false};
    CMbdbFileParser m_manifestParser;
    CMediaResultStore m_mediaStore;
    std::unique_ptr<IRecordStore> m_resultStore;
    bool m_windowReady = false;
    bool m_scanCancelled = false;
    // Read on the notification thread by the removal callback.
    std::atomic<void*> m_connectedDevice{nullptr};
    CMainMenuOwner m_menuOwner;
    CLocalBackupList m_localBackups;
    std::unique_ptr<IBackupRunner> m_backupRunner;
    CScanManager m_scanManager;
    std::unique_ptr<IDriverJob> m_deviceManager;
    std::map<std::uint32_t, TreeListNode*> m_typeTreeGroups;
    std::map<std::uint32_t, TreeListNode*> m_typeTreeItems;
    std::unique_ptr<DuiLib::CMenuWnd> m_menu;
    DuiLib::CMenuCheckInfo m_menuCheckInfo;
    std::unique_ptr<IPromptDialog> m_promptDlg;
    std::int32_t m_mode = kModeDevice;
    std::int32_t m_resultPage = -1;
    std::uint32_t m_resultsMask = 0;
    DeviceConnectInfo m_device;
    DeviceConnectInfo m_backup;
    DuiLib::CDialogBuilder m_backupRowBuilder;

    std::function<std::unique_ptr<IPromptDialog>(HWND, int)> m_makePromptDialog;
    std::function<std::unique_ptr<IDriverJob>()> m_makeDriverJob;
    std::shared_ptr<const DecryptDrives> m_decryptDrives;
    // The window's handle for the workers (the backup sink, the scan bridge): set while the
    // window lives, read on their threads.
    std::atomic<HWND> m_workerWindow{nullptr};

    // [SECTION] result page rules (main_frame_rules.cpp, main_frame_ticks.cpp, result_page_table.cpp)
public:
    void OnFilterToggle(DuiLib::TNotifyUI& msg);
    void OnRefilter();
    void OnSearchDone(std::uint32_t type);
    void OnItemCheck(DuiLib::TNotifyUI& msg);
    void OnSelectAll(DuiLib::TNotifyUI& msg);
    void OnThumbElementCheck(DuiLib::TNotifyUI& msg);
    void OnTypeTreeCheck(DuiLib::TNotifyUI& msg);
    void OnDeviceNameCheck(DuiLib::TNotifyUI& msg);
    void OnHeadImageReady(const HeadImageJob* job);
    // "itemselect" of a record list: its detail pane.
    void OnResultListSelect(DuiLib::TNotifyUI& msg);
    void SetTypeChecked(std::uint32_t type, bool checked, bool visibleOnly, bool setSelectAll);
    // kindSelector: 1 every kind, 2 to 5 picture, video, voice, other.
    void SetMediaChecked(std::uint32_t type, bool checked, int kindSelector, bool setOption);
    void UpdateSelectAllBox(std::uint32_t type, DuiLib::CListUI* list, bool checked);
    void SetTypeTreeCheck(std::uint32_t type, bool checked);
    void UpdateTypeCount(std::uint32_t type, int count);
    void RetextTypeTree();
    void ShowItemDetail(std::uint32_t type, const wchar_t* listName);
    bool SetAvatarImage(const wchar_t* controlName, const std::wstring& path, const std::wstring& defaultImage,
                        int leastWidth, int leastHeight);
    // What the pages share. The page of a type (null for a type without one) and the table.
    static const ResultPage* FindResultPage(std::uint32_t type);
    static const std::vector<ResultPage>& ResultPageTable();
    // The visibility rule: not hidden, and deleted while the deleted-only filter is on.
    bool IsRecordShown(std::uint32_t type, const void* record) const;
    static bool IsRecordDeleted(std::uint32_t type, const void* record);
    // The state a page's new rows take: its select-all box's; false when the box is missing.
    bool ReadSelectAllState(std::uint32_t type, bool& state);
    // Files the record in the store under the type's running index (the row's position in
    // its list for the whole scan) and returns that index; -1 without a store.
    int FileRecord(std::uint32_t type, void* record);
    // The generic refresh of a record page; the number of rows shown (-1: not refreshed).
    int RefreshRecordPage(std::uint32_t type);
    // The scan's record store; null when the window has none.
    CResultStore* Records() const;

private:
    void CallPageRefresh(std::uint32_t type, int argument);
    std::map<std::uint32_t, int> m_recordIndex;
};
