// COnlineInstaller: installs a product of the maker on request without further questions.
// Modes 1 (the desktop product) and 2 (the Android product) fetch the product's installer
// into a private folder through the verified download, showing the percent on the main
// window's "InstallProgress1" or "InstallProgress2", run it with " /S" and start the
// installed product; the promotion button comes back afterwards, and a failed download
// says "DownloadErr". Mode 3 installs the plug-ins that the media player missed (see
// decoder_pack.h): on success the pack counts as installed and the player closes to show
// the file again; on failure the player shows its failure page and "DownloadDecodeFailed".
//
// The worker reaches windows only by posted tasks and messages (message boxes wait on the
// UI thread), and everything it uses is shared with it, so the installer may go first.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/install/decoder_pack.h"
#include "dialogs/install/install_worker.h"
#include "dialogs/install/installer_download.h"
#include "dialogs/media/media_player_wnd.h"

class COnlineInstaller {
public:
    // The main window's installer (modes 1 and 2).
    explicit COnlineInstaller(HWND owner, InstallLauncher launcher = DefaultInstallLauncher());
    // The player's installer (mode 3).
    explicit COnlineInstaller(CMediaPlayerWnd* player, DecoderPackHelper helper = InstallMissingPlugins);
    // Stops a running download and waits at most 15 s for the worker.
    ~COnlineInstaller();
    COnlineInstaller(const COnlineInstaller&) = delete;
    COnlineInstaller& operator=(const COnlineInstaller&) = delete;

    // False for mode 0 or any unknown one, for modes 1 and 2 without an owner, for mode 3
    // without a player, and while the last job still runs; else starts the job.
    bool Start(int mode);
    int Mode() const { return m_mode; }

    // The address each product's installer comes from.
    static std::wstring DownloadAddress(int mode);

private:
    // What one job needs, copied for its worker.
    struct Job {
        int mode = 0;
        HWND window = nullptr;  // the main window (modes 1 and 2) or the player (mode 3)
        std::wstring url;
        std::vector<std::string> details;
        InstallLauncher launcher;
        DecoderPackHelper decoderHelper;
        std::shared_ptr<std::atomic<bool>> stop;
    };
    // The worker: download, install and report as the job's mode says.
    static void Run(const Job& job);

    HWND m_owner = nullptr;
    CMediaPlayerWnd* m_player = nullptr;
    int m_mode = 0;
    InstallLauncher m_launcher;
    DecoderPackHelper m_decoderHelper;
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
    // Last member: its thread is stopped before the members above go.
    InstallWorker m_worker;
};

// The player's decoder installer behind the player's interface.
std::unique_ptr<IDecoderInstaller> MakeDecoderInstaller(CMediaPlayerWnd& player);
