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
// [SECTION] clicks and the road's commands (road/main_frame_commands.cpp,
//           road/device_callbacks.cpp)
// [SECTION] backups on the computer (road/main_frame_backups.cpp)
// [SECTION] window set-up and menu (main_frame_window.cpp)
// [SECTION] scan intake and control (road/main_frame_scan.cpp)
// [SECTION] languages (main_frame_language.cpp)
// [SECTION] messages page (records/main_frame_sms.cpp); record intake, common search, recovery
//           (records/main_frame_intake.cpp)
// [SECTION] dialogs (main_frame_dialogs.cpp)
// [SECTION] notices in turn (main_frame_notices.cpp)
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "backup/decrypt/decrypted_copy.h"
#include "backup/local/local_backup_list.h"
#include "backup/manifest/mbdb_file_parser.h"
#include "foundation/settings/backup_progress.h"
#include "foundation/settings/device_connect_info.h"
#include "foundation/ui/my_base_window.h"
#include "platform/mobiledevice/am_types.h"
#include "platform/duilib/core/dialog_builder.h"
#include "platform/duilib/core/menu_wnd.h"
#include "scan/data_type_names.h"
#include "scan/result_records.h"
#include "scan/stores/media_result_store.h"
#include "scan/stores/result_owner.h"
#include "scan/scan_manager.h"
#include "ui/lists/record_rows.h"
#include "ui/lists/tool_tip.h"
#include "ui/mainframe/media/media_viewers.h"
#include "ui/mainframe/road/road_parts.h"
#include "ui/mainframe/waiting_notices.h"

struct HeicPreviewJob;
struct LogCopyResult;
class CListSMSElementUI;
struct TreeListNode;
struct RecordPageNames;
class CResultStore;
struct SmsConversationRecord;
struct SmsMessageRecord;
struct WaChatRecord;
struct WaMessageRecord;
struct WhatsAppDbRecord;
struct WxAccountRecord;
struct WxContactRecord;
struct HeadImageJob;
struct ResultPage;
class CResultStore;
namespace DuiLib {
class CListUI;
}  // namespace DuiLib

// The recovery sources of "tabMain" page 0.
enum RecoveryMode : std::int32_t { kModeDevice = 0, kModeLocalBackup = 1, kModeICloud = 2 };

// The texts of a record row's named labels.
using RecordRowTexts = std::vector<std::pair<const wchar_t*, std::wstring>>;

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
    // The start page's words of a plugged-in device: one that does not answer (until it answers
    // or goes), else one whose facts are being read; else the plea to connect one.
    void ShowConnectTexts();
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
    // The connect worker: reads the device's facts and posts them to the window (lParam
    // kDeviceIdOnly when another device is attached too and only its id could be read).
    static void OnDeviceArrived(AMDeviceRef device, HWND window);
    static constexpr LPARAM kDeviceIdOnly = 1;

    // [SECTION] backups on the computer
    void OnOpenBackup(DuiLib::TNotifyUI& msg);
    // Asks for the password of the encrypted backup opened and decrypts it into a copy the
    // window holds, which the opened backup then is; false when it was not decrypted.
    bool DecryptOpenedBackup(const std::wstring& backupFolder);
    // When the decrypted copy of the opened backup was removed under its use (by hand, or
    // by a program that does not respect its lock): says so, never that the backup is
    // damaged, goes back to the list and decrypts it again when the person says yes. False
    // when the copy is still there (or there is none).
    bool OfferDecryptAgain();
    void ShowBackupList();
    // The texts of a backup's row in the current language, looked up once for all rows.
    struct BackupRowTexts {
        BackupRowTexts();
        std::wstring plainTitle, encryptedTitle, select;
    };
    void SetBackupRowTexts(DuiLib::CControlUI* row, const LocalBackupInfo& backup, const BackupRowTexts& texts);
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
    // The log export's file name for a tick count ("LOG_%d.dat").
    static std::wstring LogExportFileName(std::int32_t tickCount);
    // Why the log was not copied into the folder, for its box: a link refused, no room, or
    // the folder.
    static std::wstring LogExportFailureText(const LogCopyResult& copy, const std::wstring& folder);

    // [SECTION] scan intake and control
    void OnScanResult(std::uint32_t type, void* firstRecord);
    // A scan progress line, or the report of a type whose database was skipped or whose
    // files the backup folder lacks.
    void OnScanProgress(std::unique_ptr<ScanProgressInfo> info);
    // At the end of a scan, in one box: the types whose database was skipped, those whose
    // database lacked tables, and how many files of each type the folder lacks.
    void ShowScanGaps();
    void PauseScan();
    void ResumeScan();
    void StopScan();
    // Shows a page of the backup prompts in its turn (see SayWhenFree), or hides them; device
    // names the device of the page of one that does not answer.
    void ShowPromptPage(int page, bool show, std::uint32_t low, std::uint32_t high, const std::wstring& device = {});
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
    // The deleted-only filter has no control yet: it stays off.
    bool IsDeletedOnly() override { return m_deletedOnly; }
    int GetPageAccount(int page) override { return PageAccountOf(page); }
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
    // The folder picker: the chosen folder's path without a trailing slash, empty when
    // cancelled. It opens in the folder chosen last, else in the home folder.
    std::wstring PickFolder(const std::wstring& title);
    // The desktop's chooser opening in the start folder (tests answer it themselves).
    virtual std::wstring AskForFolder(const std::wstring& title, const std::wstring& startFolder);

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
    // The failed parse's box (or the offer to decrypt a removed copy again), then the page to
    // go on from.
    void SayManifestFailed(bool encrypted);
    // Opens the prompts at the page, or turns them to it.
    void OpenPromptPage(int page, std::uint32_t low, std::uint32_t high, const std::wstring& device);
    void OnDriverInstall(bool support);
    void OnDriverDone(bool succeeded);
    // WM_DEVICE_SOFTWARE, the device software buttons' ask: the driver page installs what is
    // missing of the device support; when nothing is, a box says what to check instead.
    void OnDeviceSoftware();
    // "DeviceSupportInstalled": installed, and what to check when the device is still not seen.
    void SayDeviceSupportInstalled();
    // WM_OPEN_FAILED: the desktop opened no file manager for the folder, or the folder is gone.
    // The box of the log saved there says so while it is open; else a box of its own. Only a
    // folder still there is named.
    void OnOpenFailed(const std::wstring& folder);
    void SayFolderNotOpened(const std::wstring& folder);
    static std::wstring FolderNotOpenedText(const std::wstring& folder);
    void OnDeviceInfo(WPARAM record, bool idOnly);
    // A device that arrives while another device's backup runs, or known by its id alone
    // while another device is shown, leaves the window as it is (the running page names it
    // while its encryption is switched back on). False otherwise.
    bool NoteArrivalBesideAnother(const DeviceConnectInfo& arrived, bool idOnly);
    // WM_DEVICE_REMOVED of the device (null: the one shown).
    void OnDeviceRemoved(void* device);
    // A device that the window does not show went: its restore ends, and the others are seen to.
    void OnOtherDeviceRemoved(const std::wstring& uniqueDeviceId);
    // What is open about the device closes with it: the earlier-backup question, the prompt
    // pages about it or its backup, and what its backup asks.
    void CloseDeviceDialogs();
    // "ConnectError", once for one unplug (or lost connection) however it is heard of; open
    // until it is answered or a device arrives.
    void NoticeDisconnect();
    // The close sequence of "btnClose".
    void CloseProgram();
    // The close question's warning: the devices whose backup encryption may be off, by what
    // the program would still do for them ("CloseEncryptionOff": switch it on with the device
    // connected; of a connected one whose switch is under way, "CloseEncryptionSwitching",
    // "CloseEncryptionPasscode" while the device waits for its passcode,
    // "CloseEncryptionPasscodeOrNoAnswer" once that wait has outlasted the no-answer bound,
    // "CloseEncryptionNoAnswer" while it does not answer; "CloseEncryptionLeftOff": nothing
    // before its next start), a
    // record that could not be read ("CloseEncryptionRecordUnreadable"), then
    // "CloseEncryptionQuestion"; else none.
    std::wstring CloseWarning() const;
    // A device as the notices about its encryption name it: by the name the record keeps, else
    // the shown device's name, else its id.
    std::wstring EncryptionNoticeName(const std::wstring& uniqueDeviceId) const;
    // The device's name in the record of devices whose encryption may be off; empty: none.
    std::wstring RecordedName(const std::wstring& uniqueDeviceId) const;
    // What the program does now for a connected device whose encryption may be off, as the
    // pages say it: "EncryptionSwitchingOn", "EncryptionWaitsPasscode" (past the no-answer
    // bound "EncryptionPasscodeOrNoAnswer"), "EncryptionNoAnswer",
    // or of the device backed up, "BackupWaitsTurn" while its backup waits; empty for none.
    std::wstring EncryptionStateNote(const std::wstring& uniqueDeviceId) const;
    // The open close question, disconnect notice and the pages' notes say what became of the
    // devices' backup encryption.
    void FollowEncryptionState();
    // The pages' notes ("encryptionStateNote", "backupEncryptionNote") name every connected
    // device that the program switches back on or that waits, and what it waits for.
    void ShowEncryptionStateNotes();
    // The disconnect notice's text: what can be said of its own device's encryption, naming it.
    std::wstring DisconnectNoticeText() const;
    // Switches the backup encryption of every attached device back on that waits for that,
    // whether it is shown or not, apart from the one named (whose backup lost its connection a
    // moment ago, so that it is seen to once it stays) and one whose removal is awaited.
    void SeeToAttachedDevicesEncryption(const std::wstring& except = {});
    bool IsAttached(const std::wstring& uniqueDeviceId) const;
    // A backup that lost its connection to the device: told as the device's removal when that
    // is heard of within kAwaitRemovalMs, else as the backup's error.
    void AwaitRemoval(std::int32_t status);
    void StopAwaitingRemoval();
    void OnAwaitRemovalTimer();
    static constexpr std::uintptr_t kAwaitRemovalTimer = 1;
    static constexpr unsigned kAwaitRemovalMs = 3000;
    // A while after the start, the devices whose encryption stayed off in an earlier run and
    // that are not connected by then are named (a connected one is asked for a password), and
    // a record of them that cannot be read is named.
    void NoticeEncryptionLeftOff();
    static constexpr std::uintptr_t kEncryptionLeftOffTimer = 2;
    static constexpr unsigned kEncryptionLeftOffMs = 3000;
    // "btnReloadDevice": the next "btnBackup" makes a new backup of the device.
    void BackUpAgain();
    // The scan thread's end, waited for while sent messages are served.
    void WaitForScanEnd();
    void LogExport();
    // The record or media count of a result type.
    std::size_t CountResults(std::uint32_t type) const;
    // The controls of a name in this window, or null.
    DuiLib::CControlUI* Find(const wchar_t* name) const;
    void SetVisible(const wchar_t* name, bool visible);
    void SetText(const wchar_t* name, const std::wstring& text);
    // The text of the key (section "UI") on the control, given again by each language
    // switch until another text is set on it.
    void SetLanguageText(const wchar_t* name, const wchar_t* key);
    void SetChecked(const wchar_t* name, bool checked);
    // "tabMain" page 0 with the data-type page or the waiting page by the mode.
    void ShowSourceMarks(bool device);

    // [SECTION] notices in turn
    // Says what a worker's report, a timer or a device brings: at once while nothing is open
    // over the window, else once what is open (a box, a question, a dialog, the folder chooser,
    // a wait) has closed, after what came before. Dropped when the lapse's event comes first,
    // and after "Yes" to the quit question.
    void SayWhenFree(std::function<void()> say, NoticeLapse lapse = NoticeLapse::kNever);
    // Gives the first waiting notice its turn from the loop, when one waits.
    void OfferNoticeTurn();
    void TakeNoticeTurn();

    // Members in the order of construction.
    // The decrypted copy of an opened encrypted backup: first in, so last out, after every
    // worker that reads the backup or caches into it has ended.
    DecryptedCopy m_decryptedCopy;
    CDataTypeNames m_dataTypeNames;
    bool m_deletedOnly = false;
    bool m_scanFinished = false;
    // While the recovery's dialog is open: its end box tells a full disk.
    bool m_recovering = false;
    // Written on the notification thread by the removal callback.
    std::atomic<bool> m_backupDone{false};
    CMbdbFileParser m_manifestParser;
    CMediaResultStore m_mediaStore;
    std::unique_ptr<IRecordStore> m_resultStore;
    bool m_windowReady = false;
    bool m_scanCancelled = false;
    // Read on the notification thread by the removal callback.
    std::atomic<void*> m_connectedDevice{nullptr};
    // A device whose facts could not be read and that a prompt is about (it refused the
    // computer, or failed to open): its removal is heard of too.
    std::atomic<void*> m_refusedDevice{nullptr};
    // The devices whose facts are being read (WM_DEVICE_READING), until their facts or removal.
    std::set<void*> m_devicesBeingRead;
    // The device last said not to answer at its arrival, until it answers or goes.
    struct SilentDevice {
        void* device = nullptr;
        std::wstring uniqueDeviceId;
        std::wstring name;  // as the record of its encryption knows it; empty: not known
    } m_silentDevice;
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
    // A WM_BACKUP_DONE of the last "btnBackup" is still to come; an unplug in device mode
    // gives it up, and a report that comes anyway says nothing.
    bool m_backupReportDue = false;
    // The device's going was told since it last arrived or a backup last started.
    bool m_disconnectNoticed = false;
    // "btnReloadDevice" was pressed for the connected device: its next "btnBackup" asks
    // nothing about an earlier backup.
    bool m_newBackupAsked = false;
    // The status of a backup that lost its connection, while its device's removal is awaited.
    std::optional<std::int32_t> m_lostConnectionStatus;
    // The id of the device of that backup.
    std::wstring m_lostConnectionDevice;
    // Every device heard of with its id (shown or not) until its removal, by its reference:
    // each one's encryption is seen to, whatever other devices are attached.
    std::map<void*, std::wstring> m_attachedDevices;
    // The close question while it is shown.
    HWND m_quitQuestion = nullptr;
    // The earlier-backup question while it is shown: it closes when the device goes.
    HWND m_scanTipWindow = nullptr;
    // "ConnectError" while it is shown: it closes when a device arrives.
    HWND m_disconnectNotice = nullptr;
    // The id of the device that notice is about.
    std::wstring m_disconnectedDevice;
    // The box that says where the log was saved, while it is shown, with its text and the
    // folder it names.
    struct LogSavedBox {
        HWND box = nullptr;
        std::wstring text;
        std::wstring folder;
    } m_logSavedBox;
    WaitingNotices m_waitingNotices;
    // "Yes" to the quit question: the window is going.
    bool m_quitting = false;
    // The page the prompts were last given.
    int m_promptPage = -1;
    // The opened backup is the device's earlier one: "btnGoBack" leads to the device.
    bool m_scanningEarlierBackup = false;
    std::int32_t m_mode = kModeDevice;
    std::int32_t m_resultPage = -1;
    std::uint32_t m_resultsMask = 0;
    // Types of the running scan whose database was skipped, told when the scan ends.
    std::uint32_t m_skippedTypes = 0;
    // Files of each type that the backup's manifest lists and its folder lacks; told when the
    // scan ends, and the empty page of such a type says so.
    std::map<std::uint32_t, int> m_missingFiles;
    // Types of the running scan whose database lacked tables read with their records; told
    // when the scan ends.
    std::uint32_t m_partialTypes = 0;
    // Types whose database was skipped as damaged: their empty page says so.
    std::uint32_t m_damagedTypes = 0;
    DeviceConnectInfo m_device;
    DeviceConnectInfo m_backup;
    DuiLib::CDialogBuilder m_backupRowBuilder;

    std::function<std::unique_ptr<IPromptDialog>(HWND, int)> m_makePromptDialog;
    std::function<std::unique_ptr<IDriverJob>()> m_makeDriverJob;
    std::shared_ptr<const DecryptDrives> m_decryptDrives;
    // The window's handle for the workers (the backup sink, the scan bridge): set while the
    // window lives, read on their threads.
    std::atomic<HWND> m_workerWindow{nullptr};
    // The folder the picker gave last.
    std::wstring m_lastFolder;
    // The controls showing a text of the language by SetLanguageText, with its key.
    std::map<std::wstring, const wchar_t*> m_languageTexts;

    // [SECTION] record pages: contacts, bookmarks, calendar and call history
    // (records/main_frame_contact_pages.cpp), notes and reminders
    // (records/main_frame_note_pages.cpp), their shared row work (records/main_frame_record_rows.cpp)
public:
    void AddAddressBookRecords(AddressBookRecord* first);
    void AddBookMarkRecords(BookMarkRecord* first);
    void AddCalendarRecords(CalendarRecord* first);
    void AddCallHistoryRecords(CallHistoryRecord* first);
    void RefreshAddressBookList();
    void RefreshBookMarkList();
    void RefreshCalendarList();
    void RefreshCallHistoryList();
    void ShowAddressBookDetail(AddressBookRecord* record);
    void ShowCalendarDetail(CalendarRecord* record);
    void SetAddressBookDetail(const std::wstring& headImagePath, const std::wstring& name, const std::wstring& phone,
                              const std::wstring& email);
    void SetCalendarDetail(const std::wstring& title, const std::wstring& startTime, const std::wstring& endTime,
                           const std::wstring& notes, const std::wstring& location);
    void AddMemoRecords(MemoRecord* first);
    // How many UTF-16 units of a note's start its row's "Title" takes: enough to fill the
    // column in the font it is drawn with, however wide the window gets.
    std::size_t NoteTitleUnits() const;
    void AddReminderRecords(ReminderRecord* first);
    void ShowMemoDetail(MemoRecord* record);
    void ShowReminderDetail(ReminderRecord* record);
    void RefreshMemoList();
    void RefreshReminderList();
    void SetMemoDetail(const std::wstring& text);
    void SetReminderDetail(const std::wstring& title, const std::wstring& status, const std::wstring& priority,
                           const std::wstring& dueDate, const std::wstring& location, const std::wstring& notes);
    // The rows of the contact, bookmark, calendar and call pages, and of the note and
    // reminder pages, in the current language.
    void RetextContactPages();
    void RetextNotePages();

private:
    // The rows of one chain: reads the select-all box (none: nothing is added), adds each
    // record's row with addRow(record, checked, visible), writes the checked byte and files
    // the record under its row's position, then counts the rows added.
    template <class Record, class AddRow>
    void AddRecordChain(const RecordPageNames& page, Record* first, AddRow addRow);
    // Gives each row of the page the texts rowTexts(record) makes of its record.
    template <class Record, class RowTexts>
    void RetextRecordRows(const RecordPageNames& page, RowTexts rowTexts);
    bool IsRecordVisible(const std::uint8_t& deleted, const std::uint8_t& hidden) const;
    // A row from the page's template at the end of its list, tagged with the record, shown
    // by visible, its "check" set and its labels given their texts in the record's colour.
    DuiLib::CControlUI* AddRecordRow(const RecordPageNames& page, CRecordRowBuilder& builder, void* record,
                                     bool deleted, bool visible, bool checked, const RecordRowTexts& texts);
    // The refresh steps of a page; false when the page is not refreshed (type not in the
    // results, or no list). selected: whether the list has a selected row.
    bool RefreshRecordList(const RecordPageNames& page, bool& selected);
    CRecordRowBuilder m_addressBookRowBuilder;
    CRecordRowBuilder m_bookMarkRowBuilder;
    CRecordRowBuilder m_calendarRowBuilder;
    CRecordRowBuilder m_callHistoryRowBuilder;
    CRecordRowBuilder m_memoRowBuilder;
    CRecordRowBuilder m_reminderRowBuilder;
    // [SECTION] messages page; record intake, common search box and recovery
public:
    // Lists a chain of conversations (the type's count is their messages) and files them.
    void AddSmsRecords(SmsConversationRecord* first);
    // The conversation rows' numbers and names in the current language.
    void RetextSmsPage();
    // Fills "listSMSContent" with a time line and a bubble per message.
    void ShowSmsConversation(SmsConversationRecord* conversation);
    // Appends one bubble to "listSMSContent"; false when the list is missing.
    bool AddSmsBubble(bool deleted, int bubbleType, const std::wstring& text, SmsMessageRecord* tag, bool visible,
                      bool emptyFirst);
    // The fixed height of a text bubble for an available width (unscaled); oneLineWidth gets
    // the text's width when it fits on one line, else 0.
    int CalcSmsBubbleHeight(int availableWidth, const std::wstring& text, int& oneLineWidth);
    // The height (96-dpi pixels) of a text bubble's text as a bubble of the width draws it.
    int BubbleTextHeight(const std::wstring& text, int bubbleWidth) const;
    // The pieces before a line feed that are shorter than the inner width allows.
    static int CountShortLines(const std::wstring& text, int innerWidth);
    void RefitSmsBubbles();
    void RefreshSmsList();
    // Lists and files a record chain of a type whose page lists records; false for others.
    bool FileRecordChain(std::uint32_t type, void* first);
    void OnSearchTextChanged(DuiLib::TNotifyUI& msg);
    // Recovers the ticked records and selected files into a folder that the user picks.
    void OnRecover();
    // Text without leading and trailing Unicode white space.
    static std::wstring TrimSearchText(const std::wstring& text);

protected:
    LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

private:
    friend class RecordPagesProbe;
    int ToUnscaled(int pixels) const;
    // A conversation row's visibility: not hidden by the search, and under the deleted-only
    // filter deleted or holding a deleted message that is shown.
    bool IsSmsConversationShown(const SmsConversationRecord& conversation) const;
    DuiLib::CDialogBuilder m_smsRowBuilder;
    // The last text of "editSearch_Common" by result page.
    std::map<int, std::wstring> m_searchTexts;
    // [SECTION] chat pages (ui/mainframe/chats/)
public:
    void AddWaChatRecords(WaChatRecord* first);
    void ShowWaConversation(WaChatRecord* chat);
    void ShowWaChatPage(bool reset);
    // A paging button's name or the page box's text.
    void GoToWaChatPage(const std::wstring& command);
    void RefreshWaChatList(bool reshow);
    void ClearWaConversation();
    // The chat rows, and the shown chat's header and bubbles, in the current language.
    void RetextWaChatPage();
    bool AddWaChatBubble(bool deleted, int bubbleType, int messageKind, const std::wstring& sender,
                         const std::wstring& text, WaMessageRecord* message, const std::wstring& picturePath,
                         const std::wstring& linkDescription, bool visible, bool clearFirst,
                         const std::wstring& tooltip);
    // "clickpic2", "clickvideo2", "clickvoice2" and "clickfile2" of a WhatsApp bubble.
    void OpenWaChatAttachment(DuiLib::TNotifyUI& msg);
    // The height of a text bubble for a list width (96-dpi pixels) and its one-line width.
    int MeasureChatBubbleText(int listWidth, const std::wstring& text, int& lineWidth);
    // Hides the page box's balloon (a resize, a page built anew, a clear).
    void HideChatPageTip();
    // The routes of the chat pages' notifications; false when the control is none of theirs.
    bool OnChatPageClick(const std::wstring& name);
    bool OnChatPageItemSelect(DuiLib::TNotifyUI& msg);
    bool OnChatPageNotify(DuiLib::TNotifyUI& msg);
    bool OnChatPageTextChanged(DuiLib::TNotifyUI& msg);
    void ResetChatPaging();
    void ResetChatCounters(std::uint32_t mask);
    // WeChat contacts; type is 0x1000 (contacts) or 0x2000 (chats).
    void FillWxAccountCombo(std::uint32_t type, bool select, WxAccountRecord* account, bool clear);
    void OnWxAccountSelect(std::uint32_t type);
    void AddWxAddressBookRecords(WxContactRecord* first);
    void OnWxContactKindOption(const std::wstring& name);
    void OnWxFriendFilterSelect();
    void RefreshWxAddressBookList();
    // The contact rows' names in the current language.
    void RetextWxAddressBookPage();
    void ShowWxContactDetail(WxContactRecord* contact);
    void SetWxContactDetail(const std::wstring& userName, const std::wstring& wxId, const std::wstring& nickname,
                            const std::wstring& remark, const std::wstring& phone, const std::wstring& region,
                            const std::wstring& signature, const std::wstring& avatarFile);
    void ShowWxGroupMembers(WxContactRecord* group);
    bool AddWxGroupMemberRow(bool deleted, const std::wstring& userName, const std::wstring& wxId,
                             const std::wstring& shownName, WxContactRecord* member, bool visible);
    // The account chosen for a result page (16 contacts, 17 chats) and its kind option.
    int PageAccountOf(int page) const;
    int PageKindOptionOf(int page) const;
    // WeChat chats.
    void AddWxChatRecords(WxChatRecord* first);
    void OnWxChatKindOption(const std::wstring& name);
    void RefreshWxChatList(bool reshow);
    void ShowWxConversation(WxChatRecord* chat);
    void ShowWxChatPage(bool reset);
    // A paging button's name or the page box's text.
    void GoToWxChatPage(const std::wstring& command);
    void ClearWxConversation();
    // The account combos of both WeChat pages, the chat rows, and the shown chat's header
    // and bubbles, in the current language.
    void RetextWxChatPage();
    bool AddWxChatBubble(bool deleted, int bubbleType, int messageKind, const std::wstring& sender,
                         const std::wstring& avatarPath, const std::wstring& text, WxMessageRecord* message,
                         const std::wstring& picturePath, const std::wstring& linkDescription, bool visible,
                         bool clearFirst, const std::wstring& tooltip);
    // "clickpic", "clickvoice", "clickvideo", "clickfile" and "clicklink" of a WeChat bubble.
    void OpenWxChatAttachment(DuiLib::TNotifyUI& msg);
    // Text bubbles of the WeChat and WhatsApp conversations measured again for the window's
    // new width.
    void RefitChatBubbles();
    const WxChatRecord* GetShownWxChat() const { return m_wxChat; }
    int GetWxChatPage() const { return m_wxChatPage; }
    int GetWxChatPageCount() const { return m_wxChatPageCount; }
    const WaChatRecord* GetShownWaChat() const { return m_waChat; }
    CScanManager& GetScanManager() { return m_scanManager; }
    int GetWaChatPage() const { return m_waChatPage; }
    int GetWaChatPageCount() const { return m_waChatPageCount; }
    const CToolTip* GetPageTip() const { return m_pageTip.get(); }
    // The message count a chat type's row of the type tree was last given.
    int GetChatTypeCount(std::uint32_t type) const;

protected:
    // The photo preview and the media player of a chat attachment's file.
    virtual void OpenChatPicture(const std::wstring& file);
    virtual void OpenChatMedia(const std::wstring& file, const std::wstring& extension);
    // A link bubble's web address in the browser.
    virtual void OpenChatLink(const std::wstring& address);

private:
    void LayOutWaMessage(WaMessageRecord& message, const std::string& folder, bool visible, bool firstRow);
    // The shown chat's name, message count and page above its bubbles.
    void ShowWaChatHeader();
    // The file on disk of a device path of the WhatsApp container; empty when the backup has
    // none there or it is no regular file.
    std::wstring WaFileOnDisk(const std::string& devicePath);
    std::string WaBackupFileName(const std::string& devicePath);
    // The first WhatsApp database of the backup's manifest; its folder holds the attachments.
    const WhatsAppDbRecord* WhatsAppDatabase();
    bool IsWaMessageVisible(const WaMessageRecord& message) const;
    void ShowChatPageTip(DuiLib::CControlUI* box, int count);
    void SetChatHead(const wchar_t* name, int minSize = 40);
    // What every chat bubble row carries besides its size and picture.
    struct ChatBubbleFacts {
        bool deleted;
        bool visible;
        int bubbleType;
        int messageKind;
        int notifyVariant;
        const std::wstring& sender;
        const std::wstring& linkDescription;
        const std::wstring& tooltip;
        void* message;
    };
    // Gives the row its facts and adds it to the list; false (the row deleted) when the list
    // refuses it.
    static bool AddChatBubbleRow(DuiLib::CListUI* list, CListSMSElementUI* row, const ChatBubbleFacts& facts);
    // The accounts of the scan into the page's combo, the first selected.
    void FillWxAccounts(std::uint32_t type);
    // Contact rows of the chosen account by kind option (and friend filter item); the list's
    // selection, the detail and the members cleared.
    void ShowWxContactRows(int option, int friendItem);
    // The chat page's step of an account choice: every kind of the account, no chat shown.
    void OnWxChatAccountChosen();
    // Chat rows of the chosen account by partner kind (-1 every kind); the visible count.
    int ShowWxChatRows(int partnerKind);
    bool IsWxChatShown(const WxChatRecord& chat, int partnerKind) const;
    bool IsWxMessageVisible(const WxMessageRecord& message) const;
    // The WeChat account of the backup's manifest with the index, or null.
    const WxAccountRecord* WxAccountOf(int index);
    std::string WxBackupFileName(const std::string& devicePath);
    void LayOutWxMessage(WxMessageRecord& message, const std::string& folder, bool visible, bool firstRow);
    // The shown chat's name, message count and page above its bubbles.
    void ShowWxChatHeader();
    // The items of both account combos in the current language.
    void RetextWxAccountCombos();
    bool IsWxChatRow(DuiLib::CControlUI* control);

    WaChatRecord* m_waChat = nullptr;
    int m_waChatPage = 0;
    int m_waChatPageCount = 0;
    std::unique_ptr<CToolTip> m_pageTip;
    // Running over every chain of a scan, until the results are cleared.
    int m_waChatRows = 0;
    int m_waNamelessChats = 0;
    int m_waListedTotal = 0;
    std::map<int, int> m_pageAccount;
    std::map<int, int> m_pageKindOption;
    int m_wxContactRows = 0;
    int m_wxContactGroups = 0;
    DuiLib::CDialogBuilder m_memberRowBuilder;
    // [SECTION] media pages: thumbnail lists, attachment kinds, preview and player launchers
    // (media/main_frame_media.cpp, media/main_frame_media_launch.cpp)
public:
    // Adds up to 50 records of the array that have no row yet, grouped under entry rows.
    void ShowThumbList(const std::wstring& listName, const std::vector<MediaRecord*>& records);
    // The entry rows of the media pages in the current language.
    void RetextMediaPages();
    // Show one kind of an attachment page by its kind tab's name.
    void ShowSmsAttachKind(const std::wstring& tabName);
    void ShowMemoAttachKind(const std::wstring& tabName);
    void ShowWxAttachKind(const std::wstring& tabName);
    void ShowWaAttachKind(const std::wstring& tabName);
    // WM_THUMB_READY: the job is the sender's, valid during the call.
    void OnThumbReady(HeicPreviewJob* job);
    void OnThumbCheck(DuiLib::TNotifyUI& msg);
    void UpdateMediaSelectAll(const std::wstring& listName, bool checked);
    void OnAttachKindSelectAll(DuiLib::TNotifyUI& msg, std::uint32_t type);
    void OnThumbListScroll(DuiLib::TNotifyUI& msg);
    void PreviewPicture(DuiLib::TNotifyUI& msg);
    void PreviewVideo(DuiLib::TNotifyUI& msg);
    void OpenMediaPlayer(const std::wstring& path, const std::wstring& extension);
    // The preview and player windows (null: nothing opens).
    void SetMediaViewers(std::unique_ptr<IMediaViewers> viewers) { m_mediaViewers = std::move(viewers); }

private:
    // The media rows of the scan intake; false for a type that is not a media type.
    bool OnMediaScanResult(std::uint32_t type);
    // The media rows of the click dispatch; false when the name is none of them.
    bool OnMediaClick(DuiLib::TNotifyUI& msg, const std::wstring& name);
    // A kind tab of the attachment page at index (of the page table).
    void ShowAttachKind(std::size_t pageIndex, const std::wstring& tabName);
    // The node of the thumbnail row of a preview button when it carries a record, or null.
    TreeListNode* PreviewNodeOf(DuiLib::CControlUI* button) const;
    bool IsSelectedOption(const std::wstring& name) const;

    // Extension (lower case) to player kind: 1 video, 0 audio; others are kind 2.
    std::map<std::wstring, int> m_mediaKindByExt = MediaKindsByExtension();
    static std::map<std::wstring, int> MediaKindsByExtension();
    std::unique_ptr<IMediaViewers> m_mediaViewers;
public:
    // [SECTION] dialogs
    // The export-format question, before a recovery of record tables.
    void AskExportFormat();

private:
    // "menuSetting", "menuFeedback" and "menuAbout"; false for any other entry.
    bool OnDialogMenuEntry(const std::wstring& entry);
    // WM_UPDATE_FOUND: the new version's dialog, in its turn.
    void OnUpdateFound();
    // The backup error box with what failed (kBackupFailure...), in its turn; the code goes
    // to the log at once.
    void ShowBackupError(std::int32_t errorCode, WPARAM failure);
    void ShowConnectPrompt();
    // "btnBackup" of a device backed up here before: the scan tip. False when the user
    // closed it or the device went meanwhile (nothing more happens); on "scan the earlier
    // backup" the earlier backup becomes the opened one and the mode the local backup's.
    bool OfferEarlierBackup();
    MainFrameDialogs m_dialogs;
    // The clock of the bound of the read of an arriving device's facts (see MainFrameParts).
    const std::shared_ptr<const CSilenceClock> m_deviceSilenceClock;
    bool (*const m_connectHookInPlace)();  // see MainFrameParts
    // [SECTION] result page rules (rules/main_frame_rules.cpp, rules/main_frame_ticks.cpp,
    // rules/result_page_table.cpp)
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
    // A page's select-all box ticked exactly while every row its list shows is; left as it
    // is while the list shows none.
    void UpdateSelectAllBox(std::uint32_t type);
    // The type's row of the tree ticked, partly ticked (not ticked, but some of the type is)
    // or neither; its heading and the device's box follow.
    void SetTypeTreeCheck(std::uint32_t type, bool checked, bool partial = false);
    // A record type's row as its records stand: ticked when a recovery writes every record
    // the page's filters admit, partly when it writes some of them (as after a search).
    void UpdateTypeTreeFromStore(std::uint32_t type);
    // The device's box ticked exactly while every type of the tree is.
    void UpdateDeviceBox();
    // The type row's count from now on, shown after its name.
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
    static bool IsRecordChecked(std::uint32_t type, const void* record);
    // Whether the list's selected row is one it shows; false without a selection.
    static bool IsSelectionShown(DuiLib::CListUI& list);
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
    // A type row's name with its count, when it has one, in the current language.
    std::wstring TypeRowText(std::uint32_t type) const;
    // Adds a chain's count to the type's total and shows the total.
    void AddToTypeCount(std::uint32_t type, int added);
    std::map<std::uint32_t, int> m_recordIndex;
    // The count each type row shows: the total of the type's chains, until the results are
    // cleared.
    std::map<std::uint32_t, int> m_typeCounts;
    WxChatRecord* m_wxChat = nullptr;
    int m_wxChatPage = 0;
    int m_wxChatPageCount = 0;
    int m_wxChatRows = 0;
    int m_wxChatGroups = 0;
    int m_wxListedTotal = 0;
    // [SECTION] promotion buttons and the privacy page (main_frame_promotion.cpp)
public:
    // "btnPrivacy".
    void OpenPrivacy();

private:
    // Stops the promotion buttons' install jobs (the window is going).
    void StopSiblingInstalls();
    // The install jobs of "btnPellavix" and "btnVossenbay", made at their first click.
    std::unique_ptr<ISiblingInstaller> m_siblingInstallers[2];

    // [SECTION] toolbox (main_frame_toolbox.cpp)
public:
    // While the window fills itself: "LayoutToolBox" as the toolbox is ready, and the
    // refresh of its package.
    void StartToolbox();
    // WM_TOOLBOX_READY: "LayoutToolBox" shown exactly while the toolbox is ready.
    void OnToolboxReady();
    // "btnToolbox": the panel under the button, when the toolbox is ready.
    void ShowToolbox(DuiLib::TNotifyUI& msg);

private:
    std::unique_ptr<IToolboxPanel> m_toolbox;
    // Told when the program's end begins (see MainFrameParts).
    std::function<void()> m_endBegins;
    // The window's end leaves its decrypted copy to the program's copy remover (see MainFrameParts).
    bool m_decryptedCopyOutlivesWindow = false;

    // [SECTION] chat pages: search boxes and picture downloads (ui/mainframe/chats/)
public:
    // "textchanged" of "editSearch_WxAddressBook", "editSearch_WxChat" or "editSearch_WaChat":
    // the name search of its list; false for any other control.
    bool OnChatSearchTextChanged(DuiLib::CControlUI* box);
    // The chat boxes that the common box empties on the page hold no text any more.
    void ForgetChatSearchTexts(int page);

private:
    // Queues a WeChat picture (an avatar, a card's or a link's) with the record store; an
    // empty address queues nothing.
    void QueueWxPicture(const HeadImageRequest& request);
    // The account's picture beside the page's account combo while the item is selected.
    void QueueAccountPicture(bool contacts, const WxAccountRecord& account, int item, int size);
    // The last text of the chat boxes by result page (16, 17, 19).
    std::map<int, std::wstring> m_chatSearchTexts;
};
