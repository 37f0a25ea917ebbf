/*
 * Finds and formats a backup's date. The first source is the property-list date in Info.plist,
 * moved to Unix seconds. The fallback is the manifest file's birth time, or its modification time.
 * The result is formatted as local-time text.
 */
#include "backup/local/backup_date.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <vector>

#include "foundation/text/time_version.h"
#include "platform/files/regular_file.h"
#include "platform/plist/cf_limits.h"
#include "platform/plist/plist_lookup.h"
#include "platform/plist/property_list.h"

namespace {

// Seconds from 1970-01-01 to 2001-01-01, where property-list dates count from.
constexpr double kPlistEpoch = 978307200.0;
// Dates past the year 9999 are no backup's.
constexpr double kLatestDate = 253402300799.0;

}  // namespace

bool LastBackupDate(const std::string& infoPlistPath, std::time_t& time)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(infoPlistPath, kMaxPropertyListBytes, bytes).ok()) return false;
    const CfRef list = CfParsePropertyList(bytes);
    const auto* date = AsKind<const CfDate>(CfLookUp(list.Get(), "Last Backup Date"), CfKind::Date);
    if (date == nullptr) return false;
    // The shift from the 2001 epoch also drops fractions: -86400, a day before 2001, becomes
    // 978220800.
    const double seconds = std::floor(date->time + kPlistEpoch);
    // NaN, dates before 1970 and dates past 9999 are refused before the cast to time_t.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > kLatestDate) return false;
    time = static_cast<std::time_t>(seconds);
    return true;
}

bool ManifestFileTime(const std::string& path, std::time_t& time)
{
    struct statx info {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0) return false;
    // stx_mask tells whether the file system filled in the birth time; otherwise the modification
    // time stands in.
    time = (info.stx_mask & STATX_BTIME) ? info.stx_btime.tv_sec : info.stx_mtime.tv_sec;
    return true;
}

std::string FormatBackupDate(std::time_t time)
{
    // glibc's "-" flag drops the date's leading zeros; the time keeps its two digits.
    char text[kLocalTimeBufferSize];
    FormatLocalTime(time, "%Y/%-m/%-d %H:%M:%S", text);
    return text;
}
