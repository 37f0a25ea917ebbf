/*
 * Shows the install guide's dialog, whose two product buttons either open the installed product or
 * start a worker that fetches the installer, runs it silently and opens the product. Workers never
 * touch the dialog object: they post lambdas or WM_GUIDE_PROGRESS to its window handle, and the UI
 * thread applies these through SetButtonState and HandleCustomMessage. Each download has a shared
 * assistant whose stop flag ends the transfer and also cuts short the error box and pause. The
 * destructor stops both workers before any member goes.
 */
#include "dialogs/install/install_guide_dlg.h"

#include <chrono>
#include <iterator>
#include <thread>

#include "dialogs/small/dialog_support.h"
#include "foundation/language/language_text.h"
#include "foundation/net/report_client.h"
#include "foundation/settings/oem_branding.h"
#include "foundation/settings/process_values.h"
#include "foundation/ui/message_box.h"
#include "platform/duilib/controls/control.h"

using namespace DuiLib;

namespace {

// kStopWait bounds the destructor's wait for each worker; kErrorPause is how long DLErr stays
// after the error box before the button returns to InstallNow.
constexpr std::chrono::milliseconds kStopWait{500};
constexpr std::chrono::milliseconds kErrorPause{2500};
// Kinds here are 1 desktop and 2 Android, while the assistants and WM_GUIDE_PROGRESS use 1 for
// desktop and 0 for Android.
constexpr int kDesktop = 1;
constexpr int kAndroid = 2;

// Indexed by GuideButtonState, so the order must match the enum; each entry is a key of the "UI"
// language section.
constexpr const wchar_t* kStateKeys[] = {L"InstallNow", L"Downloading", L"Run", L"Installing", L"DLErr"};

// Any kind other than kDesktop maps to the Android button.
const wchar_t* ButtonOfKind(int kind) { return kind == kDesktop ? L"btnQoRecover" : L"btnAndroid"; }

void PostButtonState(HWND dialog, const wchar_t* button, int state)
{
    // Runs on a worker, so it posts instead of calling; the captured button pointer comes from
    // ButtonOfKind's string literals and outlives the post.
    PostToWindow<CInstallGuideDlg>(dialog, [button, state](CInstallGuideDlg& d) { d.SetButtonState(button, state); });
}

// Sleeps for the time unless the stop flag is set meanwhile.
void PauseUnlessStopped(const std::atomic<bool>& stop, std::chrono::milliseconds time)
{
    // Polls every 20 ms, so a stop ends the pause within about that time instead of after the full
    // span.
    const auto end = std::chrono::steady_clock::now() + time;
    while (!stop.load() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace

int CDownLoadAssistant::OnDownLoadProgress(int, int, int done, int total, int)
{
    // Once the stop flag is set, returning 1 ends the download at its next block, and no further
    // progress is posted.
    if (m_stop->load()) return 1;
    // For example, done 400 of total 1000 gives 0.4, posted as 40. A total of 0 posts 0. The kind
    // goes out as wParam, so the desktop assistant (1) drives progress_PC.
    const float share = total > 0 ? static_cast<float>(done) / static_cast<float>(total) : 0.0f;
    if (m_window != nullptr)
        ::PostMessage(m_window, WM_GUIDE_PROGRESS, static_cast<WPARAM>(m_kind), static_cast<LPARAM>(share * 100.0f));
    return 0;
}

CInstallGuideDlg::CInstallGuideDlg(InstallLauncher launcher) : m_launcher(std::move(launcher)) {}

CInstallGuideDlg::~CInstallGuideDlg()
{
    // Android's worker is stopped first, then the desktop's; each wait is capped at kStopWait, so
    // closing mid-download costs at most about a second.
    m_androidWorker.StopAndWait(kStopWait);
    m_desktopWorker.StopAndWait(kStopWait);
}

void CInstallGuideDlg::InitWindow(TNotifyUI&)
{
    SetDlgItemTextW(L"caption", ProductDisplayName);
    const COemBranding& branding = theOemBranding;
    if (!branding.titleLogo.empty()) SetControlBkImage(L"TitleLogo", branding.titleLogo);
    if (!branding.guideAndroid.empty()) SetDlgItemTextW(L"GuideTxtAndroid", branding.guideAndroid);
    if (!branding.guideQo.empty()) SetDlgItemTextW(L"GuideTxtQo", branding.guideQo);
    if (!branding.guideiPhone.empty()) SetDlgItemTextW(L"GuideTxtiPhone", branding.guideiPhone);
    // An existing product path shows Run; an empty one shows InstallNow.
    SetButtonState(L"btnAndroid", m_launcher.productPath(kAndroid).empty() ? kGuideInstallNow : kGuideRun);
    SetButtonState(L"btnQoRecover", m_launcher.productPath(kDesktop).empty() ? kGuideInstallNow : kGuideRun);
    // Assistants get the window handle only here, once it exists; downloads start from clicks,
    // which come later.
    m_androidAssistant->SetWindow(m_hWnd);
    m_desktopAssistant->SetWindow(m_hWnd);
}

void CInstallGuideDlg::Notify(TNotifyUI& msg)
{
    MyBaseWindow::Notify(msg);
    if (msg.sType == L"click") OnClick(msg);
}

void CInstallGuideDlg::OnClick(TNotifyUI& msg)
{
    // A notification without a sender gives an empty name, which matches no button.
    const CDuiString name = msg.pSender != nullptr ? msg.pSender->GetName() : CDuiString();
    // Both the iPhone and the close buttons end the dialog with result 1.
    if (name == L"btnClose" || name == L"btnIphone") Close(1);
    else if (name == L"btnAndroid") OnAndroidButton();
    else if (name == L"btnQoRecover") OnDesktopButton();
}

void CInstallGuideDlg::SetButtonState(const wchar_t* button, int state)
{
    // A state outside the table is ignored and leaves the caption as it was.
    if (state < 0 || state >= static_cast<int>(std::size(kStateKeys))) return;
    SetDlgItemTextW(button, LoadLangString(kStateKeys[state], L"UI"));
}

void CInstallGuideDlg::OnAndroidButton() { OnProductButton(kAndroid); }

void CInstallGuideDlg::OnDesktopButton() { OnProductButton(kDesktop); }

void CInstallGuideDlg::OnProductButton(int kind)
{
    // The usage event is recorded on every click, including one that only opens an installed
    // product.
    theReportClient.AddEvent(kind == kAndroid ? L"Vossenhale" : L"ZoVudoviz", 1, 0, nullptr);
    const std::wstring installed = m_launcher.productPath(kind);
    // An installed product is opened directly: no worker starts and the button stays enabled.
    if (!installed.empty()) {
        m_launcher.open(installed);
        return;
    }
    InstallWorker& worker = kind == kAndroid ? m_androidWorker : m_desktopWorker;
    // A click while this product's worker runs is ignored.
    if (worker.Running()) return;
    const std::shared_ptr<CDownLoadAssistant>& assistant = kind == kAndroid ? m_androidAssistant : m_desktopAssistant;
    const wchar_t* button = ButtonOfKind(kind);
    EnableWindow(button, false);
    SetButtonState(button, kGuideDownloading);
    m_downloadUrl = kind == kAndroid ? theOemBranding.vossendarUrl : theOemBranding.hdPellavixUrl;
    // The worker keeps its own copy: a click on the other button replaces the member.
    worker.Start(assistant->StopFlag(), [dialog = m_hWnd, kind, url = m_downloadUrl, assistant, launcher = m_launcher] {
        // The worker gets the handle, the shared assistant and a copy of the launcher, so it never
        // reaches the dialog object, which may already be gone.
        DownloadAndInstall(dialog, kind, url, assistant, launcher);
    });
}

void CInstallGuideDlg::DownloadAndInstall(HWND dialog, int kind, const std::wstring& url,
                                          const std::shared_ptr<CDownLoadAssistant>& assistant,
                                          const InstallLauncher& launcher)
{
    const wchar_t* button = ButtonOfKind(kind);
    const std::shared_ptr<std::atomic<bool>>& stop = assistant->StopFlag();
    {
        // This block bounds the private folder's lifetime, so it ends before the final caption and
        // enable are posted.
        const PrivateDownloadFolder folder;
        const std::wstring file = InstallerFilePath(folder.path(), url);
        // A failed folder skips the fetch; a failure and a stop both reach the else branch, but
        // only a failure without a stop shows the error.
        if (folder.ok() && FetchInstaller(url, file, assistant.get(), stop.get())) {
            PostButtonState(dialog, button, kGuideInstalling);
            // The product is opened only when the silent run succeeds and a product path then
            // exists; in either case the caption becomes Run.
            if (RunFetchedInstaller(launcher, file, L" /S")) {
                const std::wstring product = launcher.productPath(kind);
                if (!product.empty()) launcher.open(product);
            }
            PostButtonState(dialog, button, kGuideRun);
        } else if (!stop->load()) {
            PostButtonState(dialog, button, kGuideDownloadError);
            ShowBoxUnlessStopped(stop, [dialog] { return ShowLangError(L"DownloadErr", dialog); });
            PauseUnlessStopped(*stop, kErrorPause);
            PostButtonState(dialog, button, kGuideInstallNow);
            // The bar of a failed download shows full (its maximum is 100).
            ::PostMessage(dialog, WM_GUIDE_PROGRESS, kind == kDesktop ? 1 : 0, 1000);
        }
    }
    // Reached on every path, a stop included: it restores the caption and re-enables the button
    // that OnProductButton disabled.
    PostToWindow<CInstallGuideDlg>(dialog, [button](CInstallGuideDlg& d) {
        d.SetDlgItemTextW(L"caption", ProductDisplayName);
        d.EnableWindow(button, true);
    });
}

LRESULT CInstallGuideDlg::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled)
{
    // Only WM_GUIDE_PROGRESS is claimed; wParam 1 selects the desktop bar and any other value the
    // Android bar.
    bHandled = uMsg == WM_GUIDE_PROGRESS;
    if (bHandled) SetProgressValue(wParam == 1 ? L"progress_PC" : L"progress_Android", static_cast<int>(lParam));
    return 0;
}

void ShowInstallGuide()
{
    // Returns once the modal guide closes.
    CInstallGuideDlg guide;
    RunModalDialog(guide, nullptr);
}
