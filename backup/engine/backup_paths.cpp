/*
 * Confines device-named paths to root/udid by checking them one component at a time, and carries
 * out the folder chores with the non-throwing error_code overloads of std::filesystem, so each
 * returns 0 or an errno-style number instead of throwing.
 */
#include "backup/engine/backup_paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

namespace fs = std::filesystem;

bool JoinBackupPath(const std::string& root, const std::string& udid, std::string_view relative,
                    std::string& joined)
{
    // A NUL inside would cut the C string given to lstat short.
    if (udid.empty() || relative.find('\0') != std::string_view::npos) return false;
    if (!relative.empty() && (relative.front() == '/' || relative.front() == '\\')) return false;
    std::string path = root;
    bool inDeviceFolder = false;
    size_t start = 0;
    // The <= lets the text after the last separator count as a component: "udid//Snapshot/./x"
    // skips the empty and "." parts and yields root/udid/Snapshot/x.
    while (start <= relative.size()) {
        size_t end = relative.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = relative.size();
        const std::string_view component = relative.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".") continue;
        // ".." is refused rather than resolved, and the first kept component must be the udid.
        if (component == ".." || (!inDeviceFolder && component != udid)) return false;
        inDeviceFolder = true;
        path += '/';
        path.append(component);
        // A link could lead anywhere; the device never makes links itself.
        struct stat status;
        // Each prefix is checked, so a link at any depth refuses; parts that do not exist yet fail
        // lstat and pass.
        if (lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) return false;
    }
    // Nothing but separators and "." components.
    if (!inDeviceFolder) return false;
    joined = std::move(path);
    return true;
}

int MakeDirectoryWithParents(const std::string& path)
{
    std::error_code error;
    fs::create_directories(path, error);
    if (!error) return 0;
    struct stat status;
    // An error while the folder nonetheless exists still counts as success.
    if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return 0;
    // EIO stands in when the error carries no number, so a failure never returns 0.
    return error.value() ? error.value() : EIO;
}

int RemoveFolderTree(const std::string& path)
{
    struct stat status;
    // lstat, so a link to a folder gives ENOTDIR rather than being followed.
    if (lstat(path.c_str(), &status) != 0) return errno;
    if (!S_ISDIR(status.st_mode)) return ENOTDIR;
    std::error_code error;
    fs::remove_all(path, error);  // removes links themselves, never their targets
    return error.value();
}

int RemoveBackupItem(const std::string& path)
{
    struct stat status;
    // Nothing at path already meets the promise of nothing left.
    if (lstat(path.c_str(), &status) != 0) return errno == ENOENT ? 0 : errno;
    if (S_ISDIR(status.st_mode)) return RemoveFolderTree(path);
    return std::remove(path.c_str()) == 0 ? 0 : errno;
}

int CountSubfolders(const std::string& path)
{
    int count = 0;
    std::error_code error;
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error))
        if (it->is_directory(error) && !it->is_symlink(error)) ++count;
    return count;
}

void AddFolderSize(const std::string& path, uint64_t& total)
{
    std::error_code error;
    for (fs::recursive_directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
        std::error_code sizeError;
        if (it->is_regular_file(sizeError) && !it->is_symlink(sizeError)) {
            const uintmax_t size = it->file_size(sizeError);
            if (!sizeError) total += size;
        }
    }
}
