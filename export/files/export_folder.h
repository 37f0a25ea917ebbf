// The folders of an export, reached without following a link and held open.
//
// The folder the user picks is opened once, as it stands (a link there is the user's
// choice). Every folder and file the export makes or reuses below it is reached from the
// open descriptor of the folder above, one name at a time, with O_NOFOLLOW: a link planted
// where a folder of the export goes (in a shared folder, on a stick) is refused, named in the
// log and left alone, so nothing the export writes can land outside the picked folder.
//
// Each open folder keeps the folders above it open and can tell whether it still sits at its
// name under them (InPlace): someone who can write in the picked folder may rename a folder
// of the export away, or put a link or another folder at its name, while the export runs.
// Files are then no longer written there (kFolderMoved), and the first folder found moved is
// noted once for the export's end (TakeMovedFolders) with where it is now. Every folder
// reached below a root is remembered, so that the end can also tell one that moved after its
// last file (CheckReachedFolders).
#pragma once

#include <cerrno>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The error of a file refused because its folder is no longer where the export made it.
inline constexpr int kFolderMoved = ESTALE;

// A folder of the export found elsewhere than where it was made.
struct MovedFolder {
  std::string path;  // where the export made or opened it
  std::string now;   // where it is now, as the system names it (" (deleted)" when removed)
  int mark = 0;      // the root's mark when the folder was first reached (SetMark)
};

class ExportFolder {
 public:
  // Not open: Error() EBADF.
  ExportFolder() = default;

  // The folder at path as it stands, a link there followed: the root of an export.
  static ExportFolder Open(const std::string& path);

  // The folder name in this one, reached without following a link and, when make is set,
  // made (mode 0755 less the umask) when missing. A link there is ELOOP (and logged with its
  // path), anything else that is not a folder ENOTDIR, and nothing is reached from a folder
  // that has moved (kFolderMoved).
  ExportFolder Child(std::string_view name, bool make) const;
  // The folder at path: this folder's Path() or a path below it, reached level by level as
  // Child does. A path outside, or holding "." or "..", is EINVAL.
  ExportFolder Reach(const std::string& path, bool make) const;

  bool Ok() const { return static_cast<bool>(level_); }
  int Fd() const;
  // 0 while open, else the errno of the level that failed.
  int Error() const { return error_; }
  // The folder's path: where it was reached, or the level that failed.
  const std::string& Path() const { return path_; }
  // path + "/" + name.
  std::string PathOf(std::string_view name) const;

  // True while this folder and every one above it still sit at their names (the root at its
  // picked path). Else false, and the topmost folder that moved is noted once for the root.
  bool InPlace() const;
  // The folders found moved below this folder's root since the last call, each once.
  std::vector<MovedFolder> TakeMovedFolders() const;
  // Checks every folder reached below this folder's root so far, noting the moved ones.
  void CheckReachedFolders() const;
  // Tags the folders reached below this folder's root from now on (the export: by data type).
  void SetMark(int mark) const;

 private:
  struct Level;
  struct Moves;
  static void Remember(Level& level);
  ExportFolder(std::shared_ptr<const Level> level, std::string path, int error)
      : level_(std::move(level)), path_(std::move(path)), error_(error) {}

  std::shared_ptr<const Level> level_;
  std::string path_;
  int error_ = EBADF;
};

// True when the name is a link in the open folder (refused as a file of the export too).
bool IsLinkIn(int folderFd, const std::string& name);

// The links below the open folder, found without following any, as paths below its Path():
// where an export found a link in its way and left it alone. At most limit of them, in no
// set order.
std::vector<std::string> FindLinksBelow(const ExportFolder& folder, std::size_t limit);
