// What the installers of the sibling products and the install guide share: the private
// folder a downloaded installer goes to, its file name, the verified download and the run
// of a verified installer.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "foundation/net/url_downloader.h"

// The file name of an address without a "/" (or whose last part is empty, "." or "..").
inline constexpr wchar_t kDefaultInstallerName[] = L"downloadinstall.exe";
// The longest path a downloaded installer gets, in characters.
inline constexpr std::size_t kMaxInstallerPath = 259;

// The name of a private download folder begins with this.
inline constexpr char kPrivateFolderPrefix[] = "tessaly-install-";

// A folder for the user alone (mode 0700) made anew in the system's temporary folder ($TMPDIR), so
// that no other account can plant or swap the file between its check and its run. It goes,
// with everything in it, when the object goes.
class PrivateDownloadFolder {
public:
    PrivateDownloadFolder();
    ~PrivateDownloadFolder();
    PrivateDownloadFolder(const PrivateDownloadFolder&) = delete;
    PrivateDownloadFolder& operator=(const PrivateDownloadFolder&) = delete;

    bool ok() const { return !m_path.empty(); }
    // With a trailing "/"; empty when the folder could not be made.
    const std::wstring& path() const { return m_path; }

private:
    std::wstring m_path;
};

// The installer's file in the folder (which ends with "/"): the part of the address after
// its last "/", or kDefaultInstallerName; a longer name is cut so that the whole path holds
// at most kMaxInstallerPath characters.
std::wstring InstallerFilePath(const std::wstring& folder, const std::wstring& url);

// Fetches the address into the file through the verified download (https, a detached
// signature). True only when the file verifies and is a program of this system; a file that
// fails is deleted with its signature.
bool FetchInstaller(const std::wstring& url, const std::wstring& path, IDownLoadCallBack* callback,
                    const std::atomic<bool>* stop);

// How the installers start programs; tests replace each part.
struct InstallLauncher {
    // Starts the program with the arguments (never through a shell, never elevated) and
    // waits for it without a limit; false when it could not be started.
    std::function<bool(const std::wstring& program, const std::vector<std::wstring>& arguments)> runAndWait;
    // Starts an installed product without waiting.
    std::function<void(const std::wstring& program)> open;
    // The installed program of the desktop (1) or Android (2) product; empty when none is.
    std::function<std::wstring(int kind)> productPath;
};

InstallLauncher DefaultInstallLauncher();

// Checks the fetched installer once more, makes it runnable by the user and runs it with
// the switches (split like shell words) until it ends. False when it no longer verifies
// (it is then deleted) or could not be started.
bool RunFetchedInstaller(const InstallLauncher& launcher, const std::wstring& path, const std::wstring& switches);
