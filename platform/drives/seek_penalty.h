// What sysfs tells of the disk under a block device: where its folder is and whether it pays
// a seek penalty (a spinning disk).
#pragma once

#include <string>

// The folder of the whole disk holding the block device: <sysRoot>/dev/block/<major>:<minor>
// resolved, a partition's folder resolved to its disk's; empty when sysfs does not know it.
std::string DiskFolderOfBlockDevice(const std::string& sysRoot, unsigned major, unsigned minor);

enum class SeekPenalty { Unknown, None, Present };

// The disk's queue/rotational says "1" (penalty) or "0" (none). Anything missing or
// unreadable is Unknown.
SeekPenalty SeekPenaltyOfBlockDevice(const std::string& sysRoot, unsigned major, unsigned minor);
