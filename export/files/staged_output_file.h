// An output file that appears whole or not at all.
//
// The bytes go to a hidden temporary file in the target's folder; Commit renames it over
// the target once everything is written and flushed, and a file never committed is removed.
// So a failed conversion, a full disk or a cancelled export never leaves a partial file
// that looks complete, and nothing is ever written anywhere but in the target's folder.
// Exporters make every file they write through this.
//
// No fsync before the rename: an export writes thousands of files that can all be made again
// from the backup, and the rename already keeps a reader from seeing a half-written one.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

class StagedOutputFile {
 public:
  // Creates the temporary file (mode 0666 less the umask, like any new file). Ok() is false
  // when it cannot be made: the folder is missing or not writable, or the target exists and
  // is neither a regular file nor a link (a folder, a device), which is never replaced.
  explicit StagedOutputFile(std::string targetPath);
  // Removes the temporary file unless it was committed.
  ~StagedOutputFile();
  StagedOutputFile(const StagedOutputFile&) = delete;
  StagedOutputFile& operator=(const StagedOutputFile&) = delete;

  bool Ok() const { return file_ != nullptr; }
  const std::string& TargetPath() const { return targetPath_; }

  // Appends the bytes; false when they could not all be written (then Commit fails too).
  bool Write(const void* bytes, std::size_t count);
  // Flushes and closes the temporary file and renames it over the target. False when a write,
  // the flush or the rename failed; the temporary file is gone then and the target untouched.
  bool Commit();

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  void Discard();

  std::string targetPath_;
  std::string tempPath_;
  std::unique_ptr<char[]> buffer_;  // the stream's, so it outlives the stream
  std::unique_ptr<std::FILE, FileCloser> file_;
  bool failed_ = false;
};
