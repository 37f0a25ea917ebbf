#include "export/files/export_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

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

// A folder reached below a root, held without the levels above it (which hold the root's
// record themselves): its own and its parent's descriptor.
struct ReachedFolder {
  std::string path;
  UniqueFd parent;
  std::string name;
  UniqueFd fd;
  dev_t device = 0;
  ino_t inode = 0;
  int mark = 0;
};

}  // namespace

// What one root records; shared by every folder reached from it, which may be checked from
// several threads.
struct ExportFolder::Moves {
  std::mutex lock;
  int mark = 0;
  std::set<std::string> noted;
  std::vector<MovedFolder> untaken;
  std::set<std::string> reachedPaths;
  std::vector<ReachedFolder> reached;

  // Holding the lock.
  void Note(const std::string& path, int fd, int folderMark) {
    if (!noted.insert(path).second) return;
    MovedFolder found{path, CurrentPath(fd), folderMark};
    WriteLogLine(L"[Export]:folder moved=%ls now=%ls", Utf8ToWide(found.path).c_str(), Utf8ToWide(found.now).c_str());
    untaken.push_back(std::move(found));
  }
};

// One open folder and, through parent, the open folders above it.
struct ExportFolder::Level {
  UniqueFd fd;
  dev_t device = 0;
  ino_t inode = 0;
  std::shared_ptr<const Level> parent;  // null for the root
  std::string name;                     // in the parent; the root's picked path
  std::string path;
  int mark = 0;
  std::shared_ptr<Moves> moves;

  static std::shared_ptr<Level> Held(UniqueFd fd, const struct stat& st, std::shared_ptr<const Level> parent,
                                     std::string name, std::string path, std::shared_ptr<Moves> moves) {
    auto level = std::make_shared<Level>();
    level->fd = std::move(fd);
    level->device = st.st_dev;
    level->inode = st.st_ino;
    level->parent = std::move(parent);
    level->name = std::move(name);
    level->path = std::move(path);
    level->moves = std::move(moves);
    return level;
  }

  bool Sits() const {
    struct stat st {};
    const int result = parent ? ::fstatat(parent->fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW)
                              : ::stat(name.c_str(), &st);
    return result == 0 && st.st_dev == device && st.st_ino == inode;
  }
};

ExportFolder ExportFolder::Open(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), kFolderFlags));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0) return ExportFolder(nullptr, path, errno);
  return ExportFolder(Level::Held(std::move(fd), st, nullptr, path, path, std::make_shared<Moves>()), path, 0);
}

ExportFolder ExportFolder::Reach(const std::string& path, bool make) const {
  std::string_view rest(path);
  if (rest.substr(0, path_.size()) != path_) return ExportFolder(nullptr, path, EINVAL);
  rest.remove_prefix(path_.size());
  if (!rest.empty() && rest.front() != '/' && !path_.empty() && path_.back() != '/')
    return ExportFolder(nullptr, path, EINVAL);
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
  const std::string path = PathOf(name);
  if (!Ok()) return ExportFolder(nullptr, path, error_);
  if (!IsPlainName(name)) return ExportFolder(nullptr, path, EINVAL);
  if (!InPlace()) return ExportFolder(nullptr, path, kFolderMoved);
  const std::string plain(name);
  UniqueFd fd(::openat(Fd(), plain.c_str(), kFolderFlags | O_NOFOLLOW));
  // Made by someone else meanwhile counts as made.
  if (!fd && errno == ENOENT && make && (::mkdirat(Fd(), plain.c_str(), 0755) == 0 || errno == EEXIST))
    fd = UniqueFd(::openat(Fd(), plain.c_str(), kFolderFlags | O_NOFOLLOW));
  struct stat st {};
  if (fd && ::fstat(fd.get(), &st) == 0) {
    auto level = Level::Held(std::move(fd), st, level_, plain, path, level_->moves);
    Remember(*level);
    return ExportFolder(std::move(level), path, 0);
  }
  int error = errno;
  if (IsLinkIn(Fd(), plain)) {
    error = ELOOP;
    WriteLogLine(L"[Export]:link refused=%ls", Utf8ToWide(path).c_str());
  }
  return ExportFolder(nullptr, path, error);
}

int ExportFolder::Fd() const { return level_ ? level_->fd.get() : -1; }

std::string ExportFolder::PathOf(std::string_view name) const { return Joined(path_, name); }

bool ExportFolder::InPlace() const {
  if (!level_) return false;
  // The topmost level that moved says the most: everything below it went with it.
  const Level* moved = nullptr;
  for (const Level* level = level_.get(); level != nullptr; level = level->parent.get())
    if (!level->Sits()) moved = level;
  if (moved == nullptr) return true;
  const std::lock_guard<std::mutex> hold(moved->moves->lock);
  moved->moves->Note(moved->path, moved->fd.get(), moved->mark);
  return false;
}

void ExportFolder::Remember(Level& level) {
  Moves& moves = *level.moves;
  const std::lock_guard<std::mutex> hold(moves.lock);
  level.mark = moves.mark;
  if (!moves.reachedPaths.insert(level.path).second) return;
  ReachedFolder& reached = moves.reached.emplace_back();
  reached.path = level.path;
  reached.parent = UniqueFd(::fcntl(level.parent->fd.get(), F_DUPFD_CLOEXEC, 0));
  reached.name = level.name;
  reached.fd = UniqueFd(::fcntl(level.fd.get(), F_DUPFD_CLOEXEC, 0));
  reached.device = level.device;
  reached.inode = level.inode;
  reached.mark = level.mark;
}

void ExportFolder::CheckReachedFolders() const {
  if (!level_) return;
  InPlace();
  Moves& moves = *level_->moves;
  const std::lock_guard<std::mutex> hold(moves.lock);
  // In the order reached: a folder before the ones below it.
  for (const ReachedFolder& folder : moves.reached) {
    struct stat st {};
    if (::fstatat(folder.parent.get(), folder.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        st.st_dev == folder.device && st.st_ino == folder.inode)
      continue;
    // A folder inside one already noted went with it.
    bool inside = false;
    for (const std::string& noted : moves.noted)
      inside = inside || folder.path.compare(0, noted.size() + 1, noted + "/") == 0;
    if (!inside) moves.Note(folder.path, folder.fd.get(), folder.mark);
  }
}

void ExportFolder::SetMark(int mark) const {
  if (!level_) return;
  const std::lock_guard<std::mutex> hold(level_->moves->lock);
  level_->moves->mark = mark;
}

std::vector<MovedFolder> ExportFolder::TakeMovedFolders() const {
  if (!level_) return {};
  const std::lock_guard<std::mutex> hold(level_->moves->lock);
  return std::exchange(level_->moves->untaken, {});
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
