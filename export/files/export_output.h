// Where the bytes of export files go: the seam between the export-file layer and the disk.
// The real one writes to the file; a test double (export/files/tests) fails after a number
// of bytes the way a full disk does, so a full disk can be tested without one, and another
// can move a folder at any step of a file's writing and commit.
#pragma once

#include <cstddef>

class ExportOutput {
 public:
  virtual ~ExportOutput() = default;
  // Writes every byte to the open file; 0, or the errno of the write that failed.
  virtual int Write(int fd, const void* bytes, std::size_t count);
  // Closes the file; 0, or the errno close reports (a write the file system had delayed).
  virtual int Close(int fd);
  // Renames the name from to the name to in the open folder, as renameat2 with its flags
  // (0, RENAME_NOREPLACE or RENAME_EXCHANGE); 0, or the errno (EINVAL: a file system
  // without the flags).
  virtual int Rename(int folderFd, const char* from, const char* to, unsigned flags);

  // The real files.
  static ExportOutput& Files();
};

// A full disk or an exhausted quota: the export stops, as every later file would fail too.
// Any other failure ends only the file at hand.
bool IsDiskFullError(int error);
