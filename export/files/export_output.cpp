/*
 * Passes an export's writes, closes and renames straight to the POSIX calls, returning 0 or the
 * errno, and gives one shared instance for the real files.
 */
#include "export/files/export_output.h"

#include <cerrno>
#include <fcntl.h>
#include <cstdio>
#include <unistd.h>

int ExportOutput::Write(int fd, const void* bytes, std::size_t count) {
  const auto* next = static_cast<const char*>(bytes);
  // A short write is no failure: the loop goes on from the first unwritten byte until count
  // reaches zero.
  while (count > 0) {
    const ssize_t written = ::write(fd, next, count);
    if (written < 0) {
      // A signal that interrupted the call before any byte was written retries the same write.
      if (errno == EINTR) continue;
      return errno;
    }
    next += written;
    count -= static_cast<std::size_t>(written);
  }
  return 0;
}

int ExportOutput::Close(int fd) {
  // Linux closes the descriptor even when close fails, so it is never retried.
  return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
}

int ExportOutput::Rename(int folderFd, const char* from, const char* to, unsigned flags) {
  return ::renameat2(folderFd, from, folderFd, to, flags) == 0 ? 0 : errno;
}

ExportOutput& ExportOutput::Files() {
  static ExportOutput files;
  return files;
}

bool IsDiskFullError(int error) { return error == ENOSPC || error == EDQUOT; }
