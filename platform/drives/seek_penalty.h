// Whether a block device pays a seek penalty (a spinning disk), from sysfs.
#pragma once

#include <string>

enum class SeekPenalty { Unknown, None, Present };

// Reads <sysRoot>/dev/block/<major>:<minor>; a partition is resolved to the disk that holds
// it, whose queue/rotational says "1" (penalty) or "0" (none). Anything missing or
// unreadable is Unknown.
SeekPenalty SeekPenaltyOfBlockDevice(const std::string& sysRoot, unsigned major, unsigned minor);
