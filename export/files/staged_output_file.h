// An output file that appears whole or not at all: the export-file layer.
//
// The bytes go to a hidden temporary file in the target's folder; Commit gives it the
// target's name once everything is written and the file closed, and a file never committed is
// removed. So a failed conversion, a full disk or a cancelled export never leaves a partial
// file that looks complete, and nothing is ever written anywhere but in the target's folder.
// A file already at the name (an earlier export's) is never lost to a folder that moves
// while the new one is written: either it stays, or the whole new file takes its place in a
// folder still in place (on a file system without renameat2's flags: in place right before
// the rename).
// Every write and the close are checked; Error() tells why a file failed, and a full disk
// (ENOSPC, EDQUOT: IsDiskFullError) apart from everything else. Exporters make every file
// they write through this.
//
// No fsync before the rename: an export writes thousands of files that can all be made again
// from the backup, and the rename already keeps a reader from seeing a half-written one.
//
// The temporary file is locked (flock) while it is written, so that a process killed
// mid-write leaves one that the next export can tell from a live one and remove
// (RemoveLeftoverStagedFiles).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <sys/types.h>

#include "export/files/export_folder.h"
#include "export/files/export_output.h"
#include "platform/files/unique_fd.h"

class StagedOutputFile {
 public:
  // Creates the temporary file (mode 0666 less the umask, like any new file) in the open
  // folder, under which the target is name. Ok() is false when it cannot be made: the folder
  // is not open or not writable, or the target exists and is not a regular file (a link is
  // ELOOP, logged with its path, and never written through or replaced; a folder EISDIR), or
  // the folder is no longer where the export made it (kFolderMoved).
  StagedOutputFile(const ExportFolder& folder, std::string name, ExportOutput& output = ExportOutput::Files());
  // The same for the file at targetPath, its folder taken as it stands.
  explicit StagedOutputFile(std::string targetPath, ExportOutput& output = ExportOutput::Files());
  // Removes the temporary file unless it was committed.
  ~StagedOutputFile();
  StagedOutputFile(const StagedOutputFile&) = delete;
  StagedOutputFile& operator=(const StagedOutputFile&) = delete;

  bool Ok() const { return fd_ >= 0; }
  const std::string& TargetPath() const { return targetPath_; }

  // Appends the bytes; false when they could not all be written (then Commit fails too), or
  // the folder was found moved before a batch of them went to the disk (kFolderMoved).
  bool Write(const void* bytes, std::size_t count);
  // Writes what is buffered, closes the temporary file and puts it at the target's name. False
  // when a write, the close or the rename failed, or the folder was found moved once the file
  // had the name (kFolderMoved: the file is taken out again, and a file it was exchanged with
  // has its name back); the temporary file is gone then.
  bool Commit();
  // The errno of the first failure (making, writing, closing or renaming); 0 while none.
  int Error() const { return error_; }

 private:
  bool Flush(bool checkPlace);
  bool WriteOut(const void* bytes, std::size_t count, bool checkPlace);
  bool Fail(int error);
  void Discard();
  void RemoveIfOurs(const std::string& name);

  void Stage(const ExportFolder& folder);
  // 0, or the errno that kept the file from its name.
  int Place();
  int SettleNew();
  int SettleExchange();
  int PlaceWithoutFlags();

  std::string targetPath_;
  std::string name_;
  ExportOutput& output_;
  ExportFolder folder_;
  std::string tempName_;  // while the file is ours to remove
  bool replacing_ = false;  // a file stood at the name when this one was staged
  dev_t device_ = 0;        // of the temporary file
  ino_t inode_ = 0;
  int fd_ = -1;
  std::unique_ptr<char[]> buffer_;
  std::size_t buffered_ = 0;
  int error_ = 0;
};

// Removes from the open folder the temporary files that a killed export left: regular files of
// this user named as StagedOutputFile names them and locked by no live writer, never through a
// link. Returns how many went.
int RemoveLeftoverStagedFiles(int folderFd);
