#include "export/files/staged_output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "foundation/diagnostics/log.h"
#include "platform/text/utf.h"

namespace {

// Tries before giving up on a free temporary name; a clash needs another file of the same
// random name in the folder.
constexpr int kNameAttempts = 32;
// Fewer, larger writes: each one costs a system call and a pass through the file system.
constexpr std::size_t kWriteBufferBytes = 64 * 1024;
// Renames before giving up on a name where files keep coming and going.
constexpr int kPlaceAttempts = 4;

// The temporary names: the prefix and eight of the digits. The next export tells a file it may
// remove by them.
constexpr std::string_view kTemporaryPrefix = ".partial-";
constexpr std::string_view kTemporaryDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::size_t kTemporaryDigitCount = 8;

// The temporary name does not grow with the target's name, so a target whose name is at the
// file system's limit can still be staged.
std::string TemporaryName(std::mt19937& random) {
  std::string name(kTemporaryPrefix);
  std::uniform_int_distribution<std::size_t> digit(0, kTemporaryDigits.size() - 1);
  for (std::size_t i = 0; i < kTemporaryDigitCount; ++i) name += kTemporaryDigits[digit(random)];
  return name;
}

bool IsTemporaryName(std::string_view name) {
  if (!name.starts_with(kTemporaryPrefix)) return false;
  name.remove_prefix(kTemporaryPrefix.size());
  return name.size() == kTemporaryDigitCount && name.find_first_not_of(kTemporaryDigits) == std::string_view::npos;
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// The names in the open folder that StagedOutputFile could have given.
std::vector<std::string> TemporaryNamesIn(int folderFd) {
  std::vector<std::string> names;
  const int fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
  if (!dir) {
    ::close(fd);
    return names;
  }
  while (const dirent* entry = ::readdir(dir.get()))
    if (IsTemporaryName(entry->d_name)) names.emplace_back(entry->d_name);
  return names;
}

// 0 when the target is missing or a regular file that may be replaced, else the reason;
// *present tells which.
int TargetReplaceable(int folderFd, const std::string& name, bool* present) {
  struct stat st {};
  *present = ::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!*present) return errno == ENOENT ? 0 : errno;
  if (S_ISREG(st.st_mode)) return 0;
  if (S_ISLNK(st.st_mode)) return ELOOP;
  return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
}

// What a new file may take the place of once written: a file, or a link put there meanwhile
// (replaced, never followed). 0, else the reason.
int GivesWay(int folderFd, const std::string& name) {
  struct stat st {};
  if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return 0;
  return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
}

// The folder part of a path ("." for a bare name) and its last name.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

StagedOutputFile::StagedOutputFile(const ExportFolder& folder, std::string name, ExportOutput& output)
    : targetPath_(folder.PathOf(name)), name_(std::move(name)), output_(output) {
  Stage(folder);
}

StagedOutputFile::StagedOutputFile(std::string targetPath, ExportOutput& output)
    : targetPath_(std::move(targetPath)), output_(output) {
  auto [folder, name] = SplitPath(targetPath_);
  name_ = std::move(name);
  Stage(ExportFolder::Open(folder));
}

void StagedOutputFile::Stage(const ExportFolder& folder) {
  if (name_.empty() || name_ == "." || name_ == "..") {
    error_ = EINVAL;
    return;
  }
  if (!folder.Ok()) {
    error_ = folder.Error();
    return;
  }
  // Checked here and once the file is in: a folder moved in between takes nothing more.
  if (!folder.InPlace()) {
    error_ = kFolderMoved;
    return;
  }
  if (int refused = TargetReplaceable(folder.Fd(), name_, &replacing_); refused != 0) {
    if (refused == ELOOP) WriteLogLine(L"[Export]:link refused=%ls", Utf8ToWide(targetPath_).c_str());
    error_ = refused;
    return;
  }
  folder_ = folder;
  std::mt19937 random(std::random_device{}());
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string candidate = TemporaryName(random);
    const int fd = ::openat(folder_.Fd(), candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      error_ = errno;
      return;
    }
    struct stat st {};
    ::fstat(fd, &st);
    // Held until the file is closed: a sweep of the folder leaves it alone meanwhile.
    ::flock(fd, LOCK_EX | LOCK_NB);
    fd_ = fd;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    tempName_ = std::move(candidate);
    buffer_ = std::make_unique_for_overwrite<char[]>(kWriteBufferBytes);
    return;
  }
  error_ = EEXIST;
}

StagedOutputFile::~StagedOutputFile() { Discard(); }

bool StagedOutputFile::Write(const void* bytes, std::size_t count) {
  if (fd_ < 0 || error_ != 0) return false;
  if (buffered_ + count <= kWriteBufferBytes) {
    if (count != 0) std::memcpy(buffer_.get() + buffered_, bytes, count);
    buffered_ += count;
    return true;
  }
  // A block larger than the room left goes out on its own after what is buffered.
  if (!Flush(true)) return false;
  if (count < kWriteBufferBytes) return Write(bytes, count);
  return WriteOut(bytes, count, true);
}

bool StagedOutputFile::Commit() {
  if (fd_ < 0) return false;
  // The last batch needs no check of its own: the file takes its name only in a folder in place.
  const bool flushed = error_ == 0 && Flush(false);
  // Started on its way to the disk now, as the file system does for a file renamed over
  // another: what an exchange and a removal would otherwise leave dirty piles up and stalls
  // a recovery into the folder of an earlier one.
  if (flushed && replacing_) ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
  // Closing can report a write the file system had delayed: a full disk shows here at the
  // latest.
  const int closeError = output_.Close(fd_);
  fd_ = -1;
  if (flushed && closeError != 0) Fail(closeError);
  if (error_ == 0) {
    if (const int error = Place(); error != 0) Fail(error);
  }
  if (error_ != 0) {
    Discard();
    return false;
  }
  return true;
}

// A file found at the name is exchanged with the new one rather than replaced, and removed
// only once the folder is known to be in place: a folder moved at any moment of the commit gets
// its earlier file back at its name. A file that comes or goes at the name meanwhile turns one
// way into the other.
int StagedOutputFile::Place() {
  unsigned flags = replacing_ ? RENAME_EXCHANGE : RENAME_NOREPLACE;
  int error = 0;
  for (int attempt = 0; attempt < kPlaceAttempts; ++attempt) {
    error = output_.Rename(folder_.Fd(), tempName_.c_str(), name_.c_str(), flags);
    if (error == 0) return flags == RENAME_EXCHANGE ? SettleExchange() : SettleNew();
    if (error == EINVAL) return PlaceWithoutFlags();
    if (error == EEXIST && flags == RENAME_NOREPLACE) flags = RENAME_EXCHANGE;
    else if (error == ENOENT && flags == RENAME_EXCHANGE) flags = RENAME_NOREPLACE;
    else break;
  }
  return folder_.InPlace() ? error : kFolderMoved;  // a removed folder takes no new name
}

// The new file took a free name: it stays while the folder is in place, and is taken out
// again from a moved one.
int StagedOutputFile::SettleNew() {
  if (folder_.InPlace()) {
    folder_.NoteFileKept();
    tempName_.clear();
    return 0;
  }
  RemoveIfOurs(name_);
  tempName_.clear();
  return kFolderMoved;
}

// The new file and the earlier one swapped names: the earlier one goes once the folder is
// found in place, else it gets its name back. Something put at the name meanwhile that a file
// may not replace (a folder) gets its name back too.
int StagedOutputFile::SettleExchange() {
  const int refused = GivesWay(folder_.Fd(), tempName_);
  if (refused == 0 && folder_.InPlace()) {
    folder_.NoteFileKept();
    ::unlinkat(folder_.Fd(), tempName_.c_str(), 0);
    tempName_.clear();
    return 0;
  }
  if (output_.Rename(folder_.Fd(), tempName_.c_str(), name_.c_str(), RENAME_EXCHANGE) != 0) {
    // Whoever changed the names meanwhile: the earlier file is left as it now stands, and the
    // new one keeps the name.
    WriteLogLine(L"[Export]:earlier file kept as=%ls", Utf8ToWide(folder_.PathOf(tempName_)).c_str());
    folder_.NoteFileKept();
    tempName_.clear();
  }
  return refused != 0 ? refused : kFolderMoved;
}

// Without renameat2's flags (a network share, a FAT stick without exchange) the folder is
// checked right before a plain rename; the file then has its name, even in a folder moved
// just after the check, where the whole new file stays.
int StagedOutputFile::PlaceWithoutFlags() {
  if (!folder_.InPlace()) return kFolderMoved;
  if (const int error = output_.Rename(folder_.Fd(), tempName_.c_str(), name_.c_str(), 0); error != 0)
    return folder_.InPlace() ? error : kFolderMoved;
  folder_.NoteFileKept();
  tempName_.clear();
  return folder_.InPlace() ? 0 : kFolderMoved;
}

bool StagedOutputFile::Flush(bool checkPlace) {
  if (buffered_ == 0) return true;
  return WriteOut(buffer_.get(), std::exchange(buffered_, 0), checkPlace);
}

// A large file stops, and its partial file goes, once its folder has moved.
bool StagedOutputFile::WriteOut(const void* bytes, std::size_t count, bool checkPlace) {
  if (checkPlace && !folder_.InPlace()) return Fail(kFolderMoved);
  const int error = output_.Write(fd_, bytes, count);
  return error == 0 || Fail(error);
}

bool StagedOutputFile::Fail(int error) {
  if (error_ == 0) error_ = error;
  return false;
}

void StagedOutputFile::Discard() {
  if (fd_ >= 0) output_.Close(fd_);
  fd_ = -1;
  if (!tempName_.empty()) RemoveIfOurs(tempName_);
  tempName_.clear();
}

// Only the file this object made is ever removed, whatever stands at the name by then.
void StagedOutputFile::RemoveIfOurs(const std::string& name) {
  struct stat st {};
  if (::fstatat(folder_.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == device_ &&
      st.st_ino == inode_)
    ::unlinkat(folder_.Fd(), name.c_str(), 0);
}

int RemoveLeftoverStagedFiles(int folderFd) {
  int removed = 0;
  for (const std::string& name : TemporaryNamesIn(folderFd)) {
    // Opened without following a link and without waiting on a pipe.
    const UniqueFd file(::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (!file || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid())
      continue;
    // A live writer holds the lock.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
    // Removed only while the name still holds the file that was checked.
    struct stat named {};
    if (::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != opened.st_dev ||
        named.st_ino != opened.st_ino)
      continue;
    if (::unlinkat(folderFd, name.c_str(), 0) == 0) ++removed;
  }
  return removed;
}
