#include "foundation/data_folders.h"

#include "foundation/process_values.h"
#include "foundation/utf.h"
#include "platform/ini/folder_tree.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kPrivateFolderMode = 0700;

// An environment variable that holds an absolute path, else empty.
std::string AbsolutePathFromEnv(const char* name)
{
    const char* value = std::getenv(name);
    return (value != nullptr && value[0] == '/') ? std::string(value) : std::string();
}

// A real folder (not a link) owned by this user and closed to everybody else.
bool MakePrivateFolder(const std::string& path)
{
    // The last step of CreateFolderTree follows a link, so check the result with lstat.
    if (!CreateFolderTree(path)) return false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    return (st.st_mode & 077) == 0 || ::chmod(path.c_str(), kPrivateFolderMode) == 0;
}

// The base of the temporary work folder: the runtime folder when the session has one that
// is this user's, else the cache folder.
std::string TempBaseFolder()
{
    const std::string runtime = AbsolutePathFromEnv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (!runtime.empty() && ::stat(runtime.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) {
        return runtime;
    }
    const std::string cache = AbsolutePathFromEnv("XDG_CACHE_HOME");
    if (!cache.empty()) return cache;
    const std::string home = AbsolutePathFromEnv("HOME");
    return home.empty() ? std::string() : home + "/.cache";
}

} // namespace

std::wstring FindExecutableFolder()
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    const std::string path(buffer, static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    return Utf8ToWide(slash == 0 ? std::string("/") : path.substr(0, slash));
}

std::wstring FindAppDataFolder()
{
    const std::string config = AbsolutePathFromEnv("XDG_CONFIG_HOME");
    if (!config.empty()) return Utf8ToWide(config);
    const std::string home = AbsolutePathFromEnv("HOME");
    return home.empty() ? std::wstring() : Utf8ToWide(home + "/.config");
}

std::wstring FindUserDataFolder()
{
    const std::wstring appData = FindAppDataFolder();
    return appData.empty() ? std::wstring() : JoinPath(appData, kProductFolderName);
}

void InitDataFolders()
{
    AppDataFolder = FindAppDataFolder();
    UserDataFolder = FindUserDataFolder();
    if (!UserDataFolder.empty()) CreateFolderTree(WideToUtf8(UserDataFolder));

    TempWorkFolder.clear();
    const std::string base = TempBaseFolder();
    if (base.empty()) return;
    const std::string work = base + "/" + WideToUtf8(kProductFolderName);
    if (MakePrivateFolder(work)) TempWorkFolder = Utf8ToWide(work);
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) { return folder + L"/" + name; }

std::wstring GetProgramFilePath(const std::wstring& name) { return JoinPath(ProgramFolder, name); }

std::wstring GetDataFilePath(const std::wstring& name)
{
    return UserDataFolder.empty() ? std::wstring() : JoinPath(UserDataFolder, name);
}
