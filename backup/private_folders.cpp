/*
 * Creates a folder path one parent at a time, then checks that the last folder is a real directory
 * owned by the effective user and narrows its mode to owner only.
 */
#include "backup/private_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool MakeFolder(const std::string& path)
{
    if (mkdir(path.c_str(), S_IRWXU) == 0)
        return true;
    struct stat info {};
    return errno == EEXIST && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

bool CreatePrivateFolders(const std::string& path)
{
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder.empty())
        return false;
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        if (!MakeFolder(folder.substr(0, slash)))
            return false;
    }
    if (!MakeFolder(folder))
        return false;
    struct stat info {};
    // lstat does not follow links, so a symbolic link at the final path fails this check.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid())
        return false;
    return chmod(folder.c_str(), S_IRWXU) == 0;
}
