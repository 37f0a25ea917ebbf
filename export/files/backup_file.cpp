#include "export/files/backup_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "backup/files/backup_file_names.h"

namespace {

// One step below the folder: no link is followed, no "." or "..".
UniqueFd OpenStep(int folder, const std::string& name, int flags) {
  if (name.empty() || name == "." || name == "..") {
    errno = EINVAL;
    return UniqueFd();
  }
  return UniqueFd(::openat(folder, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
}

}  // namespace

bool IsBackupSourceName(std::string_view name) {
  if (name.size() == kBackupFileIdLength) return IsBackupFileId(name);
  return name.size() == kBackupFileIdLength + 3 && name[2] == '/' && name.substr(0, 2) == name.substr(3, 2) &&
         IsBackupFileId(name.substr(3));
}

UniqueFd OpenBackupFile(const std::string& backupFolder, std::string_view relativePath) {
  // The backup folder itself may be reached through links (a backup root on another disk).
  UniqueFd folder(::open(backupFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return UniqueFd();
  for (std::size_t slash; (slash = relativePath.find('/')) != std::string_view::npos;) {
    folder = OpenStep(folder.get(), std::string(relativePath.substr(0, slash)), O_RDONLY | O_DIRECTORY);
    if (!folder) return UniqueFd();
    relativePath.remove_prefix(slash + 1);
  }
  UniqueFd file = OpenStep(folder.get(), std::string(relativePath), O_RDONLY | O_NONBLOCK);
  if (!file) return UniqueFd();
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return UniqueFd();
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return UniqueFd();
  }
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return UniqueFd();
  return file;
}

std::string OpenFilePath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }
