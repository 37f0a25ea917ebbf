// The installer that the new-version dialog downloaded, waiting in the per-user data folder.
#include "update/update.h"
#include "update/usable_installer.h"

#include "foundation/diagnostics/log.h"
#include "foundation/language/message_keys.h"
#include "foundation/net/verified_download.h"
#include "foundation/settings/app_settings.h"
#include "foundation/settings/data_folders.h"
#include "foundation/text/time_version.h"
#include "foundation/ui/message_dlg.h"
#include "platform/text/utf.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool FileExists(const std::wstring& path)
{
    struct stat info;
    return !path.empty() && ::stat(WideToUtf8(path).c_str(), &info) == 0;
}

} // namespace

bool IsWindowsProgram(int fd)
{
    char magic[2] = {};
    return ::pread(fd, magic, sizeof(magic), 0) == 2 && magic[0] == 'M' && magic[1] == 'Z';
}

FileDescriptor OpenUsableInstaller(const std::wstring& path)
{
    FileDescriptor file = OpenVerifiedFile(path);
    if (file.ok() && IsWindowsProgram(file.get())) return {};
    return file;
}

void CUpdate::DiscardInstaller()
{
    DeleteDownloadedFile(GetDataFilePath(kInstallerFileName));
    theSettings.WriteInt("main", "HasNewInstaller", 0);
}

bool CUpdate::HasDownloadedInstaller()
{
    if (theSettings.UserFile().GetInt("main", "HasNewInstaller", 0) == 0) return false;
    if (!FileExists(GetDataFilePath(kInstallerFileName))) return false;
    // Once the running program is as new as the installer, it has nothing left to offer.
    const std::wstring downloaded = GetDownloadedVersion();
    if (downloaded.empty() || CompareVersion(downloaded, GetVersion()) <= 0) {
        DiscardInstaller();
        return false;
    }
    return true;
}

bool CUpdate::OfferDownloadedInstaller(HWND owner)
{
    const std::wstring path = GetDataFilePath(kInstallerFileName);
    if (!FileExists(path)) return false;
    if (!OpenUsableInstaller(path).ok()) {
        WriteLogLine(L"[update] The downloaded installer does not verify; deleted.");
        DiscardInstaller();
        return false;
    }
    if (m_environment.messageBox(std::string(EncodedHasUpdate), owner, kMessageYesNo) != kAnswerYes) return false;
    // Verified again right before it runs: the file may have changed while the box was open.
    const FileDescriptor file = OpenUsableInstaller(path);
    if (!file.ok()) {
        DiscardInstaller();
        return false;
    }
    ::fchmod(file.get(), 0700);
    return m_environment.startProgram(path);
}

bool RunDownloadedInstaller(HWND owner) { return theUpdate.OfferDownloadedInstaller(owner); }
