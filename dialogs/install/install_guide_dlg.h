// CInstallGuideDlg: the start-up question "dlg_install_guide.xml" of "/install-guide":
// recover an iPhone ("btnIphone": go on with this program), an Android phone ("btnAndroid")
// or a computer ("btnQoRecover"). The two product buttons start their installed product, or
// fetch its installer into a private folder through the verified download, run it with
// " /S" and start the product. Their captions follow the states of SetButtonState; the
// percent reaches "progress_Android" and "progress_PC" through WM_GUIDE_PROGRESS.
//
// Each button's worker uses its own product's address and its own assistant, both shared
// with it; the dialog stops both downloads when it goes, waiting at most 500 ms for each.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "dialogs/install/install_worker.h"
#include "dialogs/install/installer_download.h"
#include "foundation/net/url_downloader.h"
#include "foundation/ui/my_base_window.h"

// wParam 1 the desktop product's bar, any other value the Android product's; lParam the
// value.
constexpr UINT WM_GUIDE_PROGRESS = WM_USER + 20;

// The guide's button states: "InstallNow", "Downloading", "Run", "Installing", "DLErr".
enum GuideButtonState { kGuideInstallNow = 0, kGuideDownloading, kGuideRun, kGuideInstalling, kGuideDownloadError };

// The callback of one guide download (kind 0 Android, 1 desktop): the percent goes to the
// window as WM_GUIDE_PROGRESS; the stop flag ends the download at the next block.
class CDownLoadAssistant final : public IDownLoadCallBack {
public:
    explicit CDownLoadAssistant(int kind) : m_kind(kind) {}

    // Before any download starts.
    void SetWindow(HWND window) { m_window = window; }
    const std::shared_ptr<std::atomic<bool>>& StopFlag() const { return m_stop; }

    int OnHttpStatus(int, int) override { return 0; }
    int OnDownLoadStart(const std::wstring&, int, int) override { return 0; }
    int OnDownLoadProgress(int failed, int reserved, int done, int total, int context) override;
    int OnDownLoadFinish(int) override { return 0; }

private:
    const int m_kind;
    HWND m_window = nullptr;
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
};

class CInstallGuideDlg : public MyBaseWindow {
public:
    explicit CInstallGuideDlg(InstallLauncher launcher = DefaultInstallLauncher());
    ~CInstallGuideDlg() override;

    DuiLib::CDuiString GetSkinFile() override { return L"dlg_install_guide.xml"; }
    void InitWindow(DuiLib::TNotifyUI& msg) override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    void OnClick(DuiLib::TNotifyUI& msg) override;

    // The button's caption for the state (GuideButtonState).
    void SetButtonState(const wchar_t* button, int state);
    void OnAndroidButton();
    void OnDesktopButton();

protected:
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

private:
    // kind 1 desktop, 2 Android.
    void OnProductButton(int kind);
    // The worker of one button: download, install, start.
    static void DownloadAndInstall(HWND dialog, int kind, const std::wstring& url,
                                   const std::shared_ptr<CDownLoadAssistant>& assistant, const InstallLauncher& launcher);

    InstallLauncher m_launcher;
    // The address of the download started last.
    std::wstring m_downloadUrl;
    const std::shared_ptr<CDownLoadAssistant> m_androidAssistant = std::make_shared<CDownLoadAssistant>(0);
    const std::shared_ptr<CDownLoadAssistant> m_desktopAssistant = std::make_shared<CDownLoadAssistant>(1);
    // Last members: stopped before the members above go.
    InstallWorker m_androidWorker;
    InstallWorker m_desktopWorker;
};

// The guide of the start-up, modal and without an owner; start-up goes on afterwards.
void ShowInstallGuide();
