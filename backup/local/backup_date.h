// The backup date shown for a local backup: when its "Manifest.plist" came into being.
#pragma once

#include <ctime>
#include <string>

// The file's birth time, or its modification time where the file system keeps no birth
// time; false when the file cannot be examined.
bool ManifestFileTime(const std::string& path, std::time_t& time);

// "%d/%d/%d %d:%d:%d" (year, month, day, hour, minute, second, no leading zeros) in the
// computer's local time zone.
std::string FormatBackupDate(std::time_t time);
