// The backup date shown for a local backup: the "Last Backup Date" of its "Info.plist", or
// when its "Manifest.plist" came into being where that date is missing.
#pragma once

#include <ctime>
#include <string>

// "Last Backup Date" of the Info.plist at the path; false when the file cannot be read,
// is no property list, or holds no date there that a clock can show.
bool LastBackupDate(const std::string& infoPlistPath, std::time_t& time);

// The file's birth time, or its modification time where the file system keeps no birth
// time; false when the file cannot be examined.
bool ManifestFileTime(const std::string& path, std::time_t& time);

// "%d/%d/%d %02d:%02d:%02d" (year, month, day without leading zeros; the time with two
// digits each) in the computer's local time zone.
std::string FormatBackupDate(std::time_t time);
