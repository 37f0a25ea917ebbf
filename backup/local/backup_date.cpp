#include "backup/local/backup_date.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "foundation/text/time_version.h"

bool ManifestFileTime(const std::string& path, std::time_t& time)
{
    struct statx info {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0) return false;
    time = (info.stx_mask & STATX_BTIME) ? info.stx_btime.tv_sec : info.stx_mtime.tv_sec;
    return true;
}

std::string FormatBackupDate(std::time_t time)
{
    // "%d/%d/%d %d:%d:%d": glibc's "-" flag drops the leading zeros.
    char text[kLocalTimeBufferSize];
    FormatLocalTime(time, "%Y/%-m/%-d %-H:%-M:%-S", text);
    return text;
}
