/*
 * Turns mounted local file systems into a list of drives, one per device number. The mount table
 * comes from /proc/self/mounts or from the file named by kMountTableVariable, and sysfs lives
 * under /sys or kSysfsRootVariable. For a drive, the other functions report free and total space,
 * a seek penalty found by the disk's major and minor numbers, and a writable folder to work in.
 */
#include "platform/drives/logical_drives.h"

#include "platform/drives/mount_table.h"
#include "platform/folders/known_folders.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

std::optional<struct stat> StatOf(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return st;
}

// The variable's value when it is set and not empty.
const char* EnvValue(const char* name)
{
    const char* value = std::getenv(name);
    // An empty value counts as unset, so the default path is used.
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

std::string ReadMountTable()
{
    const char* table = EnvValue(kMountTableVariable);
    // A table that cannot be opened reads as empty text, which gives an empty drive list.
    std::ifstream in(table != nullptr ? table : "/proc/self/mounts");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::vector<LogicalDrive> ListLogicalDrives()
{
    std::vector<LogicalDrive> drives;
    for (MountEntry& entry : ParseMountTable(ReadMountTable())) {
        if (!IsLocalBlockFileSystem(entry))
            continue;
        const std::optional<struct stat> root = StatOf(entry.mountPoint);
        if (!root || !S_ISDIR(root->st_mode))
            continue;
        // Only the first mount of a device number is kept, so a bind mount of an already listed
        // file system does not become a second drive.
        const bool known = std::any_of(drives.begin(), drives.end(),
                                       [&](const LogicalDrive& d) { return d.id == root->st_dev; });
        if (!known)
            drives.push_back({std::move(entry.mountPoint), std::move(entry.device), std::move(entry.fsType), root->st_dev});
    }
    return drives;
}

std::string SysfsRoot()
{
    const char* root = EnvValue(kSysfsRootVariable);
    return root != nullptr ? root : "/sys";
}

std::optional<DriveSpace> GetDriveSpace(const std::string& path)
{
    struct statvfs fs {};
    if (statvfs(path.c_str(), &fs) != 0)
        return std::nullopt;
    // Both block counts are widened to 64 bits before multiplying. For example, 1000 available
    // blocks with a 4096-byte fragment size gives 4,096,000 bytes free.
    return DriveSpace{static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize,
                      static_cast<std::uint64_t>(fs.f_blocks) * fs.f_frsize};
}

SeekPenalty GetSeekPenalty(const LogicalDrive& drive)
{
    // The device node names the disk best; without it (a container, "/dev/root") the file
    // system's own device number is the one left.
    const std::optional<struct stat> node = StatOf(drive.device);
    // For a block device node, st_rdev is the disk's own number; st_dev of the mount point is used
    // only as a fallback.
    const dev_t device = node && S_ISBLK(node->st_mode) ? node->st_rdev : drive.id;
    return SeekPenaltyOfBlockDevice(SysfsRoot(), major(device), minor(device));
}

std::string DriveWorkRoot(const LogicalDrive& drive)
{
    // The root is used when writable. Otherwise the home folder is used if it lies on the same
    // device, and the empty string means neither works.
    if (access(drive.root.c_str(), W_OK) == 0)
        return drive.root;
    const std::string home = UserProfileFolder();
    const std::optional<struct stat> homeStat = StatOf(home);
    return homeStat && homeStat->st_dev == drive.id ? home : std::string();
}
