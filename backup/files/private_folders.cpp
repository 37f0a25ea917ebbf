#include "backup/files/private_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/folders/create_folder.h"

bool CreatePrivateFolders(const std::string& path)
{
    const int created = CreateFolderPath(path, S_IRWXU);
    if (created != 0 && created != EEXIST)
        return false;
    // A folder that was there already may be a link planted by someone else, or open to
    // others: only a real folder of this user is used, and it is closed to everyone else.
    struct stat info {};
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid())
        return false;
    return chmod(folder.c_str(), S_IRWXU) == 0;
}
