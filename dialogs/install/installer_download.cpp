/*
 * Makes a mkdtemp folder that is removed recursively with its object, and derives the installer's
 * file name inside it from the address. FetchInstaller downloads through the verified download and
 * keeps the file only if it opens as a usable installer. RunFetchedInstaller, called for the same
 * path afterwards, checks it again, marks it executable and runs it through the launcher with
 * shell-split switches. Both delete the file when it fails its check.
 */
#include "dialogs/install/installer_download.h"

#include <glib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "foundation/diagnostics/log.h"
#include "foundation/net/verified_download.h"
#include "foundation/settings/ad_id.h"
#include "foundation/system/run_process.h"
#include "platform/process/child_process.h"
#include "platform/text/utf.h"
#include "update/usable_installer.h"

PrivateDownloadFolder::PrivateDownloadFolder()
{
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    // A failed lookup of the temporary folder falls back to /tmp; mkdtemp replaces the six X's in
    // place, so pattern holds the made path afterwards.
    std::string pattern = (error ? std::filesystem::path("/tmp") : base).string() + "/" + kPrivateFolderPrefix + "XXXXXX";
    // mkdtemp makes the folder with mode 0700.
    if (::mkdtemp(pattern.data()) != nullptr) m_path = Utf8ToWide(pattern) + L"/";
    else WriteLogLineA("[install] No private download folder: %s", pattern.c_str());
}

PrivateDownloadFolder::~PrivateDownloadFolder()
{
    if (m_path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(WideToUtf8(m_path), ignored);
}

std::wstring InstallerFilePath(const std::wstring& folder, const std::wstring& url)
{
    const std::size_t slash = url.rfind(L'/');
    std::wstring name = slash == std::wstring::npos ? std::wstring() : url.substr(slash + 1);
    if (name.empty() || name == L"." || name == L"..") name = kDefaultInstallerName;
    // Example: a 28-character folder leaves 259 − 28 = 231 characters for the name; a folder of
    // 259 characters or more still leaves room for one.
    const std::size_t room = kMaxInstallerPath > folder.size() ? kMaxInstallerPath - folder.size() : 1;
    if (name.size() > room) name.resize(room);
    return folder + name;
}

bool FetchInstaller(const std::wstring& url, const std::wstring& path, IDownLoadCallBack* callback,
                    const std::atomic<bool>* stop)
{
    const CUrlDownloader downloader{0, callback};
    const HRESULT result = DownloadVerifiedFile(downloader, url, path, kMaxInstallerBytes, stop);
    if (result == S_OK && OpenUsableInstaller(path).ok()) return true;
    // A verified file that is no program of this system (a Windows "MZ" one) is not kept.
    if (result == S_OK) WriteLogLine(L"[install] %ls is no program for this system; deleted.", url.c_str());
    // Reached for a failed download, a stopped one and an unusable file alike.
    DeleteDownloadedFile(path);
    return false;
}

InstallLauncher DefaultInstallLauncher()
{
    InstallLauncher launcher;
    launcher.runAndWait = [](const std::wstring& program, const std::vector<std::wstring>& arguments) {
        return RunProcessAndWait(program, arguments) != 0;
    };
    launcher.open = [](const std::wstring& program) { StartDetachedProgram({WideToUtf8(program)}); };
    launcher.productPath = GetSiblingProductPath;
    return launcher;
}

namespace {

// The switches split like shell words; nothing is interpreted.
std::vector<std::wstring> SplitSwitches(const std::wstring& switches)
{
    std::vector<std::wstring> arguments;
    int count = 0;
    gchar** words = nullptr;
    // A parse failure, such as an unmatched quote or an empty string, gives no arguments rather
    // than a partial list; " /S" yields just "/S".
    if (!g_shell_parse_argv(WideToUtf8(switches).c_str(), &count, &words, nullptr)) return arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(Utf8ToWide(words[i]));
    g_strfreev(words);
    return arguments;
}

}  // namespace

bool RunFetchedInstaller(const InstallLauncher& launcher, const std::wstring& path, const std::wstring& switches)
{
    const FileDescriptor file = OpenUsableInstaller(path);
    if (!file.ok()) {
        WriteLogLine(L"[install] The installer %ls does not verify; deleted.", path.c_str());
        DeleteDownloadedFile(path);
        return false;
    }
    ::fchmod(file.get(), 0700);
    return launcher.runAndWait(path, SplitSwitches(switches));
}
