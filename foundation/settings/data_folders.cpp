/*
 * Finds and creates the program's folders: the executable's folder from /proc/self/exe, the
 * per-user data folder under the roaming app-data folder, and a private work folder under the
 * user's runtime folder. InitDataFolders fills AppDataFolder, UserDataFolder and TempWorkFolder.
 * GetDataFilePath and GetProgramFilePath build paths from UserDataFolder and ProgramFolder, so
 * they give real paths only once those values are set.
 */
#include "foundation/settings/data_folders.h"

#include "foundation/settings/process_values.h"
#include "platform/text/utf.h"
#include "platform/folders/create_folder.h"
#include "platform/folders/known_folders.h"

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kPrivateFolderMode = 0700;

bool CreateFolderTree(const std::string& path, mode_t mode)
{
    const int rc = CreateFolderPath(path, mode);
    // EEXIST counts as success, so an existing folder is accepted.
    return rc == 0 || rc == EEXIST;
}

// A real folder (not a link) owned by this user and closed to everybody else.
bool MakePrivateFolder(const std::string& path)
{
    // An existing link to a folder counts as created, so check the result with lstat.
    if (!CreateFolderTree(path, kPrivateFolderMode)) return false;
    struct stat st {};
    // lstat does not follow links, so a link fails S_ISDIR; the folder must also belong to the
    // effective user.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    // Any group or other permission bit triggers a chmod to 0700, so 0755 becomes 0700; if chmod
    // fails, the folder is rejected.
    return (st.st_mode & 077) == 0 || ::chmod(path.c_str(), kPrivateFolderMode) == 0;
}

} // namespace

std::wstring FindExecutableFolder()
{
    char buffer[PATH_MAX];
    // readlink does not add a terminator, so the string is built from the returned length; zero or
    // a negative result means the path is unknown.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    const std::string path(buffer, static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    // For an executable directly under the root, such as "/tool", the slash is at position 0 and
    // the folder is "/".
    return Utf8ToWide(slash == 0 ? std::string("/") : path.substr(0, slash));
}

std::wstring FindAppDataFolder() { return Utf8ToWide(RoamingAppDataFolder()); }

std::wstring FindUserDataFolder()
{
    const std::wstring appData = FindAppDataFolder();
    // An empty app-data folder gives an empty result rather than a path at the root.
    return appData.empty() ? std::wstring() : JoinPath(appData, kProductFolderName);
}

void InitDataFolders()
{
    AppDataFolder = FindAppDataFolder();
    UserDataFolder = FindUserDataFolder();
    // The creation result is ignored, so UserDataFolder stays set even when the folder could not
    // be made.
    if (!UserDataFolder.empty()) CreateFolderTree(WideToUtf8(UserDataFolder), kPrivateFolderMode);

    // Cleared first, so any failure below leaves it empty instead of holding an earlier value.
    TempWorkFolder.clear();
    const std::string base = UserRuntimeFolder();
    if (base.empty()) return;
    const std::string work = base + "/" + WideToUtf8(kProductFolderName);
    // Set only when the folder passed the private-folder checks.
    if (MakePrivateFolder(work)) TempWorkFolder = Utf8ToWide(work);
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) { return folder + L"/" + name; }

std::wstring GetProgramFilePath(const std::wstring& name) { return JoinPath(ProgramFolder, name); }

std::wstring GetDataFilePath(const std::wstring& name)
{
    // Empty when there is no data folder, rather than a name under the root.
    return UserDataFolder.empty() ? std::wstring() : JoinPath(UserDataFolder, name);
}
