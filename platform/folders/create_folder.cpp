#include "platform/folders/create_folder.h"

#include <cerrno>
#include <sys/stat.h>

namespace {

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir that counts a folder made meanwhile by someone else as success and reports
// anything else standing in the way as "not a folder".
int MakeOne(const std::string& path, mode_t mode)
{
    if (mkdir(path.c_str(), mode) == 0)
        return 0;
    int err = errno;
    if (err != EEXIST)
        return err;
    return IsFolder(path) ? 0 : ENOTDIR;
}

}  // namespace

int CreateFolderPath(const std::string& path, mode_t mode)
{
    if (path.empty())
        return ENOENT;
    if (IsFolder(path))
        return EEXIST;
    // Each prefix ending before a slash is a parent; the path itself comes last.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (path[slash - 1] == '/')
            continue;
        const std::string parent = path.substr(0, slash);
        if (IsFolder(parent))
            continue;
        if (int err = MakeOne(parent, mode))
            return err;
    }
    if (path.back() == '/')  // the loop has made the folder itself already
        return 0;
    return MakeOne(path, mode);
}
