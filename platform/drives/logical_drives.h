// The "logical drives" of the system: every mounted local block-device file system, once.
//
// What the kernel tells of them is read from two places that tests replace with their own
// (platform/testing/scoped_drive_table.h), so that no drive of the machine they run on is
// listed, read or written: the mount table named by $TESSALY_MOUNT_TABLE (else
// /proc/self/mounts; a table that cannot be read lists no drive) and the sysfs folder named by
// $TESSALY_SYSFS_ROOT (else /sys).
#pragma once

#include "platform/drives/seek_penalty.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

inline constexpr char kMountTableVariable[] = "TESSALY_MOUNT_TABLE";
inline constexpr char kSysfsRootVariable[] = "TESSALY_SYSFS_ROOT";

struct LogicalDrive {
    std::string root;    // the mount point, the drive's root folder
    std::string device;  // the mounted device node
    std::string fsType;
    dev_t id = 0;        // st_dev of the root: the file system's identity
};

// The drives in mount order, each file system once (later bind mounts of it are left out),
// only those whose root is a folder.
std::vector<LogicalDrive> ListLogicalDrives();

struct DriveSpace {
    std::uint64_t freeBytes = 0;   // free to this user
    std::uint64_t totalBytes = 0;
};

// Free and total bytes of the file system holding the path; nothing when it cannot be asked.
std::optional<DriveSpace> GetDriveSpace(const std::string& path);

// The sysfs folder to read: $TESSALY_SYSFS_ROOT when set, else "/sys".
std::string SysfsRoot();

// Seek penalty of the disk under the drive.
SeekPenalty GetSeekPenalty(const LogicalDrive& drive);

// Where work folders go on the drive: its root when this user may write there, else the
// user's home when the home lies on this file system, else empty (not usable).
std::string DriveWorkRoot(const LogicalDrive& drive);
