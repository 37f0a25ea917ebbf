/*
 * Finds the user's and the installation's special folders from environment variables, the password
 * database and a build-time prefix. Each variable is read through AbsoluteEnv, which drops values
 * that do not start with a slash and strips trailing slashes. The home folder backs every
 * subfolder fallback.
 */
#include "platform/folders/known_folders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

std::string WithoutTrailingSlashes(std::string path)
{
    // Stops at one character, so "/" stays the root instead of becoming empty, while "/srv/conf//"
    // becomes "/srv/conf".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The variable's value when it is an absolute path, else empty.
std::string AbsoluteEnv(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/')
        return {};
    return WithoutTrailingSlashes(value);
}

std::string HomeFromPasswordDatabase()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may report no limit (-1), and then 16384 bytes are used.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A failed lookup, a missing entry or a relative home all give empty.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] != '/')
        return {};
    return WithoutTrailingSlashes(found->pw_dir);
}

// The variable's folder, else the subfolder of the home; empty when neither is known.
std::string EnvOrHomeSubfolder(const char* name, const char* subfolder)
{
    std::string value = AbsoluteEnv(name);
    if (!value.empty())
        return value;
    const std::string home = UserProfileFolder();
    // An unknown home gives empty rather than a bare subfolder such as "/.config".
    return home.empty() ? std::string() : home + subfolder;
}

}  // namespace

std::string UserProfileFolder()
{
    std::string home = AbsoluteEnv("HOME");
    return home.empty() ? HomeFromPasswordDatabase() : home;
}

std::string RoamingAppDataFolder() { return EnvOrHomeSubfolder("XDG_CONFIG_HOME", "/.config"); }

std::string CommonProgramFilesFolder() { return WithoutTrailingSlashes(TESSALY_INSTALL_PREFIX); }

std::string TempFolder()
{
    std::string tmp = AbsoluteEnv("TMPDIR");
    return tmp.empty() ? "/tmp" : tmp;
}

std::string UserRuntimeFolder()
{
    std::string runtime = AbsoluteEnv("XDG_RUNTIME_DIR");
    // Without a usable runtime variable the cache folder is used, which in turn may fall back to
    // the home.
    return runtime.empty() ? EnvOrHomeSubfolder("XDG_CACHE_HOME", "/.cache") : runtime;
}
