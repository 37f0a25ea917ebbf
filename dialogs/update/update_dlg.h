// CUpdateDlg: the offer of a newer version ("dlg_findnewversion.xml"), opened on
// WM_UPDATE_FOUND. On "btnUpdate" its download thread fetches the installer into the
// per-user data folder through the verified download (https and a detached signature), then
// records that it waits, reports the download and starts it. Deletes itself when its window
// goes.
//
// The thread reaches the dialog only by posted messages and the stop flag; the dialog never
// goes before its thread (every close stops and joins it).
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "foundation/net/url_downloader.h"
#include "foundation/ui/my_base_window.h"

// The download thread's reports to its dialog: the percent done, and its end (wParam 1
// when the installer was fetched and started).
constexpr UINT WM_UPDATE_DLG_PROGRESS = WM_USER + 61;
constexpr UINT WM_UPDATE_DLG_FAILED = WM_USER + 62;

// What the dialog does in the world outside it, in the order of a successful download;
// tests replace each part.
struct UpdateDlgActions {
    std::function<void()> setHasNewInstaller;  // "Config.ini" [main] "HasNewInstaller" = 1
    std::function<void()> saveDownloadedVersion;
    std::function<void()> reportDownload;      // the usage action report of type 4
    // Starts a verified Linux program from an argument vector, never elevated.
    std::function<bool(const std::wstring& path)> startProgram;
};

UpdateDlgActions DefaultUpdateDlgActions();

class CUpdateDlg : public MyBaseWindow, public IDownLoadCallBack {
public:
    // information: the text to show ("<n>" marks line breaks); installerPath: where the
    // download goes.
    CUpdateDlg(HWND owner, std::wstring information, std::wstring installerPath,
               UpdateDlgActions actions = DefaultUpdateDlgActions());
    // The offer the update manager found, downloaded into the per-user data folder.
    explicit CUpdateDlg(HWND owner);
    ~CUpdateDlg() override;

    DuiLib::CDuiString GetSkinFile() override { return L"dlg_findnewversion.xml"; }
    void InitWindow(DuiLib::TNotifyUI& msg) override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    // Escape is handled and does nothing; other keys are not handled.
    LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;

    // Starts the installer when it verifies and closes; else the failure text.
    void RunInstaller();
    // Stops a running download, waits for its thread and closes.
    void StopAndClose();

    // The label's height for the information text: 20 pixels per "<n>".
    static int ContentHeight(const std::wstring& information);

    int OnHttpStatus(int, int) override { return 0; }
    int OnDownLoadStart(const std::wstring&, int, int) override { return 0; }
    // Download thread: 1 once the dialog closes; else the percent goes to "progress".
    int OnDownLoadProgress(int failed, int reserved, int done, int total, int context) override;
    int OnDownLoadFinish(int) override { return 0; }

protected:
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    void OnFinalMessage(HWND hWnd) override;

private:
    void StartDownload();
    void DownloadThread(HWND window);
    void StopDownload();
    void ShowFailure();

    HWND m_owner;
    const std::wstring m_information;
    const std::wstring m_installerPath;
    const UpdateDlgActions m_actions;
    std::atomic<bool> m_stop{true};
    HWND m_progressWindow = nullptr;  // set before the thread starts
    // Last member: the thread reads the ones above until it ends.
    std::thread m_downloadThread;
};
