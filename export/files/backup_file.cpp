/*
 * Checks backup file names and opens backup files beneath the backup folder, setting errno from
 * the opener's failure.
 */
#include "export/files/backup_file.h"

#include <cerrno>

#include "backup/files/backup_file_names.h"
#include "platform/files/beneath_folder.h"

namespace {

// The errno a caller reports for a refused or missing backup file.
int ErrnoOf(FileError error) {
  // Non-regular files and paths leaving the folder both give EINVAL; unlisted failures give EIO.
  switch (error) {
    case FileError::kMissing: return ENOENT;
    case FileError::kAccessDenied: return EACCES;
    case FileError::kLink: return ELOOP;
    case FileError::kNotRegular:
    case FileError::kOutside: return EINVAL;
    default: return EIO;
  }
}

}  // namespace

bool IsBackupSourceName(std::string_view name) {
  if (name.size() == kBackupFileIdLength) return IsBackupFileId(name);
  // Example: "3f/3f" plus 38 more digits is 43 characters, with the folder repeating the id's
  // first two.
  return name.size() == kBackupFileIdLength + 3 && name[2] == '/' && name.substr(0, 2) == name.substr(3, 2) &&
         IsBackupFileId(name.substr(3));
}

UniqueFd OpenBackupFile(const std::string& backupFolder, std::string_view relativePath) {
  UniqueFd file;
  const FileResult opened = OpenFileBeneath(backupFolder, relativePath, file);
  // errno is left as it was on success.
  if (!opened.ok()) errno = ErrnoOf(opened.code);
  return file;
}

std::string OpenFilePath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }
