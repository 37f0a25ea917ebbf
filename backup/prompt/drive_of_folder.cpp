#include "backup/prompt/drive_of_folder.h"

#include <sys/stat.h>

#include <filesystem>

#include "platform/text/utf.h"

namespace {

bool DeviceOf(const std::filesystem::path& path, dev_t& device)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return false;
    device = status.st_dev;
    return true;
}

}  // namespace

std::wstring DriveOfFolder(const std::wstring& folder)
{
    std::filesystem::path path = std::filesystem::path(WideToUtf8(folder)).lexically_normal();
    if (path.empty() || !path.is_absolute()) return std::wstring();
    if (!path.has_filename()) path = path.parent_path();  // a trailing slash
    dev_t device = 0;
    while (!DeviceOf(path, device) && path.has_relative_path()) path = path.parent_path();
    // Climb while the parent is on the same file system: the last folder there is its root.
    for (dev_t parent = 0; path.has_relative_path() && DeviceOf(path.parent_path(), parent) && parent == device;)
        path = path.parent_path();
    return Utf8ToWide(path.string());
}
