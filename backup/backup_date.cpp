/*
 * Gives a manifest file's time, preferring its birth time over its modification time, and renders
 * a time as local date and clock text.
 */
#include "backup/backup_date.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

bool ManifestFileTime(const std::string& path, std::time_t& time) {
  struct statx info {};
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0) return false;
  time = (info.stx_mask & STATX_BTIME) ? info.stx_btime.tv_sec : info.stx_mtime.tv_sec;
  return true;
}

std::string FormatBackupDate(std::time_t time) {
  std::tm local{};
  if (!localtime_r(&time, &local)) return {};
  char text[64];
  // No zero padding, so single-digit fields stay one digit wide; the year adds 1900 and the month
  // 1 to tm's bases.
  std::snprintf(text, sizeof text, "%d/%d/%d %d:%d:%d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}
