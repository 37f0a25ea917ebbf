// The "logical drives" of the system: every mounted local block-device file system, once.
#pragma once

#include "platform/drives/seek_penalty.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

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

// Seek penalty of the disk under the drive.
SeekPenalty GetSeekPenalty(const LogicalDrive& drive);

// Where work folders go on the drive: its root when this user may write there, else the
// user's home when the home lies on this file system, else empty (not usable).
std::string DriveWorkRoot(const LogicalDrive& drive);
