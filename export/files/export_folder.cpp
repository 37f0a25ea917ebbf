#include "export/files/export_folder.h"

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

#include "foundation/diagnostics/log.h"
#include "platform/folders/create_folder.h"
#include "platform/text/utf.h"

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

std::string Joined(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

}  // namespace

ExportFolder ExportFolder::Open(const std::string& path) {
  const int fd = ::open(path.c_str(), kFolderFlags);
  return ExportFolder(UniqueFd(fd), path, fd < 0 ? errno : 0);
}

ExportFolder ExportFolder::Reach(const std::string& root, const std::string& path, bool make) {
  ExportFolder folder = Open(root);
  // The root is the user's: made as it stands when missing.
  if (make && folder.Error() == ENOENT && CreateFolderPath(root) == 0) folder = Open(root);
  std::string_view rest(path);
  if (rest.substr(0, root.size()) != root) return ExportFolder(UniqueFd(), path, EINVAL);
  rest.remove_prefix(root.size());
  if (!rest.empty() && rest.front() != '/' && !root.empty() && root.back() != '/')
    return ExportFolder(UniqueFd(), path, EINVAL);
  while (folder.Ok() && !rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view name = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (name.empty()) continue;  // a doubled or final "/"
    folder = folder.Child(name, make);
  }
  return folder;
}

ExportFolder ExportFolder::Child(std::string_view name, bool make) const {
  const std::string path = PathOf(name);
  if (!Ok()) return ExportFolder(UniqueFd(), path, error_);
  if (!IsPlainName(name)) return ExportFolder(UniqueFd(), path, EINVAL);
  const std::string plain(name);
  int fd = ::openat(Fd(), plain.c_str(), kFolderFlags | O_NOFOLLOW);
  // Made by someone else meanwhile counts as made.
  if (fd < 0 && errno == ENOENT && make && (::mkdirat(Fd(), plain.c_str(), 0755) == 0 || errno == EEXIST))
    fd = ::openat(Fd(), plain.c_str(), kFolderFlags | O_NOFOLLOW);
  if (fd >= 0) return ExportFolder(UniqueFd(fd), path, 0);
  int error = errno;
  if (IsLinkIn(Fd(), plain)) {
    error = ELOOP;
    WriteLogLine(L"[Export]:link refused=%ls", Utf8ToWide(path).c_str());
  }
  return ExportFolder(UniqueFd(), path, error);
}

std::string ExportFolder::PathOf(std::string_view name) const { return Joined(path_, name); }

bool IsLinkIn(int folderFd, const std::string& name) {
  struct stat st {};
  return ::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

std::vector<std::string> FindLinksBelow(const std::string& folder, std::size_t limit) {
  std::vector<std::string> links;
  std::error_code error;
  // The iterator follows no link into its target.
  for (auto it = std::filesystem::recursive_directory_iterator(
           folder, std::filesystem::directory_options::skip_permission_denied, error);
       !error && it != std::filesystem::recursive_directory_iterator() && links.size() < limit; it.increment(error)) {
    if (it->is_symlink(error)) links.push_back(it->path().string());
  }
  return links;
}
