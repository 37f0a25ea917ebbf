// The folders of an export, reached without following a link.
//
// The folder the user picks is taken as it stands (a link there is the user's choice). Every
// folder and file the export makes or reuses below it is reached from an open descriptor of
// the folder above, one name at a time, with O_NOFOLLOW: a link planted where a folder of the
// export goes (in a shared folder, on a stick) is refused, named in the log and left alone,
// so nothing the export writes can land outside the picked folder.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/unique_fd.h"

class ExportFolder {
 public:
  // Not open: Error() EBADF.
  ExportFolder() = default;
  ExportFolder(ExportFolder&&) noexcept = default;
  ExportFolder& operator=(ExportFolder&&) noexcept = default;

  // The folder at path as it stands, a link there followed.
  static ExportFolder Open(const std::string& path);
  // The folder at path below root: root as it stands, every level below it reached without
  // following a link and, when make is set, made (mode 0755 less the umask) when missing,
  // root with its missing parents too.
  // A path outside root, or holding "." or "..", is EINVAL.
  static ExportFolder Reach(const std::string& root, const std::string& path, bool make);

  // The folder name in this one, reached and made the same way. A link there is ELOOP (and
  // logged with its path), anything else that is not a folder ENOTDIR.
  ExportFolder Child(std::string_view name, bool make) const;

  bool Ok() const { return static_cast<bool>(fd_); }
  int Fd() const { return fd_.get(); }
  // 0 while open, else the errno of the level that failed.
  int Error() const { return error_; }
  // The folder's path: where it is, or the level that failed.
  const std::string& Path() const { return path_; }
  // path + "/" + name.
  std::string PathOf(std::string_view name) const;

 private:
  ExportFolder(UniqueFd fd, std::string path, int error) : fd_(std::move(fd)), path_(std::move(path)), error_(error) {}

  UniqueFd fd_;
  std::string path_;
  int error_ = EBADF;
};

// True when the name is a link in the open folder (refused as a file of the export too).
bool IsLinkIn(int folderFd, const std::string& name);

// The links below the folder, found without following any, as paths: where an export found
// a link in its way and left it alone. At most limit of them, in no set order.
std::vector<std::string> FindLinksBelow(const std::string& folder, std::size_t limit);
