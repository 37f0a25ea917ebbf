// The mount table as the kernel lists it in /proc/self/mounts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct MountEntry {
    std::string device;      // the mounted source, "/dev/sda1" for a block device
    std::string mountPoint;  // where it is mounted
    std::string fsType;      // "ext4", "vfat", "nfs4"...
};

// Parses the table text line by line; the kernel's octal escapes ("\040" for a blank) are
// decoded. Lines with fewer than three fields are skipped.
std::vector<MountEntry> ParseMountTable(std::string_view text);

// True for a file system on a local block device: its source is a device node and its
// type is neither a network nor a pseudo file system.
bool IsLocalBlockFileSystem(const MountEntry& entry);
