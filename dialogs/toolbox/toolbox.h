// CToolbox: the pop-up panel under the main window's "btnToolbox" that lists the maker's
// other tools. Its layout ("skin.xml"), entries and captions come from the verified
// package "toolbox.dat", which becomes this window's own skin package: the other windows
// keep reading theirs. Each row's "button" opens a web page, starts the installed tool, or
// downloads the tool's signed installer into the per-user data folder and runs it (never
// elevated, never a Windows program) with a progress bar in the row meanwhile.
//
// Install threads and the package refresh reach the window only by posted messages; the
// object never goes before them (its window's destruction stops and joins every thread).
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/net/url_downloader.h"
#include "platform/duilib/core/paint_manager.h"
#include "platform/duilib/core/window.h"

namespace DuiLib {
class CControlUI;
}

// The toolbox window's own messages: wParam the percent (WM_TOOL_PROGRESS) or 0, lParam
// the row's list index.
constexpr UINT WM_TOOL_PROGRESS = WM_USER + 1;
constexpr UINT WM_TOOL_DOWNLOADED = WM_USER + 2;
constexpr UINT WM_TOOL_FAILED = WM_USER + 3;
constexpr UINT WM_TOOL_INSTALLED = WM_USER + 4;

// What the toolbox does in the world outside it; tests replace each part.
struct ToolboxActions {
    std::function<int()> today;                   // yyyymmdd
    std::function<std::wstring()> serviceUrl;     // the toolbox service, no trailing "/"
    // Hands an http(s) address to the desktop's browser.
    std::function<bool(const std::wstring& address)> openAddress;
    // Starts an installed tool from its argument vector.
    std::function<bool(const std::vector<std::string>& argv)> startProgram;
    // Runs a verified installer from its argument vector and waits until it ends or stop is
    // set; false when it could not start.
    std::function<bool(const std::vector<std::string>& argv, const std::atomic<bool>& stop)> runInstaller;
};

ToolboxActions DefaultToolboxActions();

class CToolbox : public DuiLib::CWindowWnd, public DuiLib::INotifyUI, public IDownLoadCallBack {
public:
    explicit CToolbox(ToolboxActions actions = DefaultToolboxActions());
    // Takes the window down (stopping and joining its threads) and ends the refresh.
    ~CToolbox() override;

    const wchar_t* GetWindowClassName() const override { return L"OstrelToolbox"; }

    // Shows the panel at the screen position, building it from the package on first use;
    // nothing is shown when the package is missing, empty or does not verify.
    void ShowAt(DuiLib::CControlUI* anchor, int x, int y);
    void Hide();
    // The package refresh on its own thread, unless a package came today; at most one per
    // object.
    void StartUpdate(const std::wstring& productKey, HWND window, UINT message);

    void Notify(DuiLib::TNotifyUI& msg) override;

    int OnHttpStatus(int status, int context) override;
    int OnDownLoadStart(const std::wstring&, int, int) override { return 0; }
    int OnDownLoadProgress(int failed, int reserved, int done, int total, int context) override;
    int OnDownLoadFinish(int context) override;

    // The installed tool's folder: HKEY_LOCAL_MACHINE "Software\<regedit>" "Path"; empty
    // when the item names no key or the value is missing.
    static std::wstring GetInstalledPath(const std::wstring& userData);

    DuiLib::CPaintManagerUI m_pm;

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // The object outlives its window and is deleted by its owner.
    void OnFinalMessage(HWND) override {}

private:
    struct InstallJob {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    struct InstallRecord {
        std::wstring installer;  // the file name the package gives
        std::wstring address;
        std::wstring parameters;
        int index = 0;
        HWND window = nullptr;
    };

    void CreateToolboxWnd(DuiLib::CControlUI* anchor, int x, int y);
    void OnCreate();
    void AdjustWindowPos();
    void RefreshButtons();
    void OnButtonClick(DuiLib::CControlUI* button);
    void StartInstall(const std::wstring& installer, const std::wstring& parameters, DuiLib::CControlUI* item);
    UINT InstallThread(const InstallRecord& record);
    void OnToolMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    void StopInstalls();
    void StopUpdate();
    bool IsInstalling(int index) const;
    static bool IsInstalled(const std::wstring& folder);
    DuiLib::CControlUI* ItemAt(int index) const;
    int IndexOf(DuiLib::CControlUI* item) const;

    const ToolboxActions m_actions;
    std::wstring m_openCaption;
    std::wstring m_getCaption;
    std::wstring m_learnCaption;
    std::wstring m_installingCaption;
    DuiLib::CControlUI* m_list = nullptr;
    DuiLib::POINT m_position{0, 0};
    HWND m_owner = nullptr;
    // The package, read and checked when the window is built.
    std::shared_ptr<DuiLib::CSkinPackage> m_skin;
    // Read by the download callbacks on the install threads.
    std::atomic<bool> m_stop{false};
    std::atomic<HWND> m_window{nullptr};
    std::map<int, InstallJob> m_installJobs;
    std::atomic<bool> m_updateStop{false};
    // Last: the refresh reads the members above until it ends.
    std::thread m_updateThread;
};
