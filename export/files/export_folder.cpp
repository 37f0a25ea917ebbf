#include "export/files/export_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "export/files/staged_output_file.h"
#include "foundation/diagnostics/log.h"
#include "platform/files/unique_fd.h"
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

// Where the open folder is now; the kernel adds " (deleted)" to one removed.
std::string CurrentPath(int fd) {
  char target[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
  return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace

// One folder of the record, open for as long as the record lives.
struct ExportFolder::Held {
  UniqueFd fd;
  dev_t device = 0;
  ino_t inode = 0;
  const Held* parent = nullptr;  // null for the root
  std::string name;              // in the parent; the root's picked path
  int mark = 0;

  bool Sits() const {
    struct stat st {};
    const int result = parent != nullptr ? ::fstatat(parent->fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW)
                                         : ::stat(name.c_str(), &st);
    return result == 0 && st.st_dev == device && st.st_ino == inode;
  }
};

// The folders reached below one root. A folder is added once and never changes or goes while
// the record lives, so it is read without the lock; the lock guards what is added and told,
// as folders may be reached and checked from several threads.
struct ExportFolder::Record {
  std::mutex lock;
  int mark = 0;
  // By path: a folder sorts before the ones below it (its path is theirs' beginning).
  std::map<std::string, Held> folders;
  std::set<const Held*> told;
  std::set<const Held*> holding;  // a file of the export was kept in them

  // Holding the lock.
  const Held& Add(const std::string& path, UniqueFd fd, const struct stat& st, const Held* parent, std::string name) {
    Held& folder = folders[path];
    folder.fd = std::move(fd);
    folder.device = st.st_dev;
    folder.inode = st.st_ino;
    folder.parent = parent;
    folder.name = std::move(name);
    folder.mark = mark;
    return folder;
  }

  // Holding the lock: the folder or one above it was told as moved.
  bool Told(const Held& folder) const {
    for (const Held* level = &folder; level != nullptr; level = level->parent)
      if (told.contains(level)) return true;
    return false;
  }

  // Holding the lock: a file was kept in the folder, or in one inside it that still is.
  bool HoldsFiles(const Held& folder) const {
    for (const Held* kept : holding) {
      const Held* level = kept;
      while (level != nullptr && level != &folder && level->Sits()) level = level->parent;
      if (level == &folder) return true;
    }
    return false;
  }
};

ExportFolder ExportFolder::Open(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), kFolderFlags));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0) return Refused(path, errno);
  auto record = std::make_shared<Record>();
  const Held& root = record->Add(path, std::move(fd), st, nullptr, path);
  return ExportFolder(std::move(record), &root, path, 0);
}

ExportFolder ExportFolder::Reach(const std::string& path, bool make) const {
  std::string_view rest(path);
  if (rest.substr(0, path_.size()) != path_) return Refused(path, EINVAL);
  rest.remove_prefix(path_.size());
  if (!rest.empty() && rest.front() != '/' && !path_.empty() && path_.back() != '/') return Refused(path, EINVAL);
  ExportFolder folder = *this;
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
  std::string path = PathOf(name);
  if (!Ok()) return Refused(std::move(path), error_);
  if (!IsPlainName(name)) return Refused(std::move(path), EINVAL);
  if (!InPlace()) return Refused(std::move(path), kFolderMoved);
  const std::lock_guard<std::mutex> hold(record_->lock);
  if (const auto reached = record_->folders.find(path); reached != record_->folders.end()) {
    if (!reached->second.Sits()) return Refused(std::move(path), kFolderMoved);
    return ExportFolder(record_, &reached->second, std::move(path), 0);
  }
  const std::string plain(name);
  UniqueFd fd(::openat(Fd(), plain.c_str(), kFolderFlags | O_NOFOLLOW));
  // Made by someone else meanwhile counts as made.
  if (!fd && errno == ENOENT && make && (::mkdirat(Fd(), plain.c_str(), 0755) == 0 || errno == EEXIST))
    fd = UniqueFd(::openat(Fd(), plain.c_str(), kFolderFlags | O_NOFOLLOW));
  struct stat st {};
  if (fd && ::fstat(fd.get(), &st) == 0) {
    if (const int removed = RemoveLeftoverStagedFiles(fd.get()); removed > 0)
      WriteLogLine(L"[Export]:leftover partial files removed=%d in %ls", removed, Utf8ToWide(path).c_str());
    const Held& child = record_->Add(path, std::move(fd), st, folder_, plain);
    return ExportFolder(record_, &child, std::move(path), 0);
  }
  int error = errno;
  if (IsLinkIn(Fd(), plain)) {
    error = ELOOP;
    WriteLogLine(L"[Export]:link refused=%ls", Utf8ToWide(path).c_str());
  }
  return Refused(std::move(path), error);
}

int ExportFolder::Fd() const { return folder_ != nullptr ? folder_->fd.get() : -1; }

std::string ExportFolder::PathOf(std::string_view name) const { return Joined(path_, name); }

bool ExportFolder::InPlace() const {
  if (folder_ == nullptr) return false;
  for (const Held* level = folder_; level != nullptr; level = level->parent)
    if (!level->Sits()) return false;
  return true;
}

std::vector<MovedFolder> ExportFolder::TakeMovedFolders() const {
  std::vector<MovedFolder> moved;
  if (!record_) return moved;
  const std::lock_guard<std::mutex> hold(record_->lock);
  // A folder inside one told went with it.
  for (const auto& [path, folder] : record_->folders) {
    if (record_->Told(folder) || folder.Sits()) continue;
    record_->told.insert(&folder);
    MovedFolder found{path, CurrentPath(folder.fd.get()), folder.mark, record_->HoldsFiles(folder)};
    WriteLogLine(L"[Export]:folder moved=%ls now=%ls", Utf8ToWide(found.path).c_str(), Utf8ToWide(found.now).c_str());
    moved.push_back(std::move(found));
  }
  return moved;
}

void ExportFolder::SetMark(int mark) const {
  if (!record_) return;
  const std::lock_guard<std::mutex> hold(record_->lock);
  record_->mark = mark;
}

void ExportFolder::NoteFileKept() const {
  if (folder_ == nullptr) return;
  const std::lock_guard<std::mutex> hold(record_->lock);
  record_->holding.insert(folder_);
}

bool IsLinkIn(int folderFd, const std::string& name) {
  struct stat st {};
  return ::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

void CollectLinks(int folderFd, const std::string& path, std::size_t limit, std::vector<std::string>& links) {
  const int fd = ::openat(folderFd, ".", kFolderFlags);
  if (fd < 0) return;
  const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
  if (!dir) {
    ::close(fd);
    return;
  }
  while (links.size() < limit) {
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) break;
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir.get()), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      links.push_back(Joined(path, name));
    } else if (S_ISDIR(st.st_mode)) {
      const UniqueFd child(::openat(::dirfd(dir.get()), name.c_str(), kFolderFlags | O_NOFOLLOW));
      if (child) CollectLinks(child.get(), Joined(path, name), limit, links);
    }
  }
}

}  // namespace

std::vector<std::string> FindLinksBelow(const ExportFolder& folder, std::size_t limit) {
  std::vector<std::string> links;
  if (folder.Ok()) CollectLinks(folder.Fd(), folder.Path(), limit, links);
  return links;
}
