/*
 * Creates a folder path one level at a time, then checks that a folder stands at the end.
 */
#include "platform/ini/folder_tree.h"

#include <cerrno>
#include <sys/stat.h>

bool CreateFolderTree(const std::string& path)
{
    if (path.empty()) return false;
    // Starting past the first character skips the root of an absolute path: /a/b tries /a, then
    // /a/b.
    for (std::size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
        const std::string folder = path.substr(0, pos);
        if (!folder.empty() && folder.back() != '/' && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        if (pos == std::string::npos) break;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
