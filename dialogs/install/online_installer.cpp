/*
 * Starts at most one install job at a time per COnlineInstaller on its InstallWorker. Start copies
 * all that the mode needs into a Job, and the static Run hands it, on the worker thread, to the
 * sibling-product install (modes 1 and 2) or to the decoder pack (mode 3). Workers reach windows
 * only through posted messages, PostToWindow tasks that look the window up by handle, and
 * ShowBoxUnlessStopped, so a window closed meanwhile gets nothing. The shared stop flag is cleared
 * at each start and set by the destructor, which then waits up to kStopWait.
 */
#include "dialogs/install/online_installer.h"

#include "foundation/settings/oem_branding.h"
#include "foundation/ui/message_box.h"
#include "foundation/ui/message_dlg.h"
#include "platform/duilib/core/window_impl_base.h"

using namespace DuiLib;

namespace {

constexpr std::chrono::milliseconds kStopWait{15000};

const wchar_t* ProgressBarOf(int mode) { return mode == 1 ? L"InstallProgress1" : L"InstallProgress2"; }
const wchar_t* ButtonOf(int mode) { return mode == 1 ? L"btnPellavix" : L"btnVossenbay"; }

// The callback of one sibling download: the percent goes to the owner's progress bar,
// posted only when it changes.
class SiblingDownload final : public IDownLoadCallBack {
public:
    SiblingDownload(HWND owner, int mode, std::shared_ptr<std::atomic<bool>> stop)
        : m_owner(owner), m_mode(mode), m_stop(std::move(stop))
    {
    }
    int OnHttpStatus(int, int) override { return 0; }
    int OnDownLoadStart(const std::wstring&, int, int) override { return 0; }
    int OnDownLoadProgress(int, int, int done, int total, int) override
    {
        // A nonzero return stops the download, so a set stop flag ends the transfer at its next
        // progress report.
        if (m_stop->load()) return 1;
        // Example: 3 of 8 bytes gives 0.375, and 37 is posted; an unknown total (0 or less) stays
        // at 0 percent.
        const float share = total > 0 ? static_cast<float>(done) / static_cast<float>(total) : 0.0f;
        const int percent = static_cast<int>(share * 100.0f);
        if (percent != m_percent) {
            m_percent = percent;
            PostToWindow<WindowImplBase>(m_owner, [bar = ProgressBarOf(m_mode), percent](WindowImplBase& window) {
                window.SetProgressValue(bar, percent);
            });
        }
        return 0;
    }
    int OnDownLoadFinish(int) override { return 0; }

private:
    HWND m_owner;
    int m_mode;
    std::shared_ptr<std::atomic<bool>> m_stop;
    // Starts at -1 so that the first report, even one at 0, is posted.
    int m_percent = -1;
};

void RunSiblingInstall(HWND owner, int mode, const std::wstring& url, const InstallLauncher& launcher,
                       const std::shared_ptr<std::atomic<bool>>& stop)
{
    {
        // The inner block ends the folder, and the downloaded installer in it, before the button
        // is restored.
        const PrivateDownloadFolder folder;
        const std::wstring file = InstallerFilePath(folder.path(), url);
        SiblingDownload progress(owner, mode, stop);
        if (folder.ok() && FetchInstaller(url, file, &progress, stop.get())) {
            // The product is looked up and opened only when runAndWait returns true.
            if (RunFetchedInstaller(launcher, file, L" /S")) {
                const std::wstring product = launcher.productPath(mode);
                if (!product.empty()) launcher.open(product);
            }
        } else {
            // Shown both for a folder that could not be made and for a failed fetch, unless the
            // installer was stopped.
            ShowBoxUnlessStopped(stop, [owner] { return ShowLangError(L"DownloadErr", owner); });
        }
    }
    // Runs on every path, so the button comes back and the bar hides whatever the outcome.
    PostToWindow<WindowImplBase>(owner, [mode](WindowImplBase& window) {
        window.ShowWindow(ButtonOf(mode), true);
        window.ShowWindow(ProgressBarOf(mode), false);
    });
}

void RunDecoderPack(HWND player, const std::vector<std::string>& details, const DecoderPackHelper& helper,
                    const std::shared_ptr<std::atomic<bool>>& stop)
{
    ::PostMessage(player, WM_SELECT_CAPTION_PAGE, 5, 0);
    if (helper(details)) {
        DecoderPackInstalled.store(true);
        PostToWindow<CMediaPlayerWnd>(player, [](CMediaPlayerWnd& window) {
            window.RequestReplay();
            window.Close(1);
        });
        return;
    }
    ::PostMessage(player, WM_SELECT_CAPTION_PAGE, 2, 0);
    ShowBoxUnlessStopped(stop, [player] { return ShowLangMessage(L"DownloadDecodeFailed", player, kMessageInformation); });
}

}  // namespace

COnlineInstaller::COnlineInstaller(HWND owner, InstallLauncher launcher)
    : m_owner(owner), m_launcher(std::move(launcher))
{
}

COnlineInstaller::COnlineInstaller(CMediaPlayerWnd* player, DecoderPackHelper helper)
    : m_player(player), m_decoderHelper(std::move(helper))
{
}

COnlineInstaller::~COnlineInstaller() { m_worker.StopAndWait(kStopWait); }

std::wstring COnlineInstaller::DownloadAddress(int mode)
{
    // Any mode other than 1 or 2 has no address; the branding value is read at each call, so a
    // changed setting counts from the next start.
    return mode == 1 ? theOemBranding.hdPellavixUrl : mode == 2 ? theOemBranding.vossendarUrl : std::wstring();
}

bool COnlineInstaller::Start(int mode)
{
    Job job;
    job.mode = mode;
    job.stop = m_stop;
    if (mode == 1 || mode == 2) {
        if (m_owner == nullptr) return false;
        job.window = m_owner;
        job.url = DownloadAddress(mode);
        job.launcher = m_launcher;
    } else if (mode == 3) {
        if (m_player == nullptr) return false;
        job.window = m_player->GetHWND();
        // The player's details are read here, on its own thread.
        if (const CMemPlayer* files = m_player->Player()) job.details = files->MissingPluginDetails();
        job.decoderHelper = m_decoderHelper;
    } else {
        return false;
    }
    // m_mode changes only when the worker really started, so a refused start keeps the last mode.
    if (!m_worker.Start(m_stop, [job = std::move(job)] { Run(job); })) return false;
    m_mode = mode;
    return true;
}

void COnlineInstaller::Run(const Job& job)
{
    if (job.mode == 3) RunDecoderPack(job.window, job.details, job.decoderHelper, job.stop);
    else RunSiblingInstall(job.window, job.mode, job.url, job.launcher, job.stop);
}

namespace {

class DecoderInstaller final : public IDecoderInstaller {
public:
    explicit DecoderInstaller(CMediaPlayerWnd& player) : m_installer(&player) {}
    // The result of Start is dropped, so a refused start does nothing visible.
    void Start(int mode) override { m_installer.Start(mode); }

private:
    COnlineInstaller m_installer;
};

}  // namespace

std::unique_ptr<IDecoderInstaller> MakeDecoderInstaller(CMediaPlayerWnd& player)
{
    return std::make_unique<DecoderInstaller>(player);
}
