// The folders of an export, reached without following a link and held open.
//
// The folder the user picks is opened once, as it stands (a link there is the user's
// choice). Every folder and file the export makes or reuses below it is reached from the
// open descriptor of the folder above, one name at a time, with O_NOFOLLOW: a link planted
// where a folder of the export goes (in a shared folder, on a stick) is refused, named in the
// log and left alone, so nothing the export writes can land outside the picked folder.
//
// The folders reached below one picked folder are one record, shared by every ExportFolder
// reached from it. A folder is opened once and held for the whole export: its path reached
// again is that same folder (the same device and inode) while it still sits at its name, and
// is refused (kFolderMoved) once it does not, never a folder made or put there since.
// Someone who can write in the picked folder may rename a folder of the export away, or put
// a link or another folder at its name, while the export runs: InPlace tells whether a folder
// and every one above it still sit at their names, so that no file is written into one that
// moved, and TakeMovedFolders tells the export's end which folders moved, where they are and
// whether a file of the export went with them.
//
// A folder below the picked one, when the export first reaches it, loses the temporary files
// that a killed export left in it (RemoveLeftoverStagedFiles); the picked folder itself, where
// an export writes nothing but its own folder, is left as it is.
#pragma once

#include <cerrno>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The error of a folder or file refused because its folder is no longer where the export
// made it.
inline constexpr int kFolderMoved = ESTALE;

// A folder of the export found elsewhere than where it was made.
struct MovedFolder {
  std::string path;  // where the export made or opened it
  std::string now;   // where it is now, as the system names it (" (deleted)" when removed)
  int mark = 0;      // the root's mark when the folder was first reached (SetMark)
  // A file of the export kept its name in it, or in a folder inside it that went with it.
  bool holdsFiles = false;
};

class ExportFolder {
 public:
  // Not open: Error() EBADF.
  ExportFolder() = default;

  // The folder at path as it stands, a link there followed: the root of an export, with a
  // record of its own.
  static ExportFolder Open(const std::string& path);

  // The folder name in this one. Reached before: that folder, or kFolderMoved when it no
  // longer sits at its name. Else opened without following a link and, when make is set,
  // made (mode 0755 less the umask) when missing. A link there is ELOOP (and logged with its
  // path), anything else that is not a folder ENOTDIR, and nothing is reached from a folder
  // that has moved (kFolderMoved).
  ExportFolder Child(std::string_view name, bool make) const;
  // The folder at path: this folder's Path() or a path below it, reached level by level as
  // Child does. A path outside, or holding "." or "..", is EINVAL.
  ExportFolder Reach(const std::string& path, bool make) const;

  bool Ok() const { return folder_ != nullptr; }
  int Fd() const;
  // 0 while open, else the errno of the level that failed.
  int Error() const { return error_; }
  // The folder's path: where it was reached, or the level that failed.
  const std::string& Path() const { return path_; }
  // path + "/" + name.
  std::string PathOf(std::string_view name) const;

  // True while this folder and every one above it still sit at their names (the root at its
  // picked path). Changes nothing.
  bool InPlace() const;
  // The folders of the record found moved, each told once: the topmost of those that moved
  // together, in the order of their paths.
  std::vector<MovedFolder> TakeMovedFolders() const;
  // Tags the folders first reached from now on (the export: by data type).
  void SetMark(int mark) const;
  // A file of the export took its name in this folder and stays there, wherever the folder goes.
  void NoteFileKept() const;

 private:
  struct Held;
  struct Record;
  ExportFolder(std::shared_ptr<Record> record, const Held* folder, std::string path, int error)
      : record_(std::move(record)), folder_(folder), path_(std::move(path)), error_(error) {}
  static ExportFolder Refused(std::string path, int error) { return ExportFolder(nullptr, nullptr, std::move(path), error); }

  std::shared_ptr<Record> record_;
  const Held* folder_ = nullptr;  // in record_; null when not open
  std::string path_;
  int error_ = EBADF;
};

// True when the name is a link in the open folder (refused as a file of the export too).
bool IsLinkIn(int folderFd, const std::string& name);

// The links below the open folder, found without following any, as paths below its Path():
// where an export found a link in its way and left it alone. At most limit of them, in no
// set order.
std::vector<std::string> FindLinksBelow(const ExportFolder& folder, std::size_t limit);
