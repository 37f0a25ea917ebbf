#include "export/files/staged_output_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "foundation/diagnostics/log.h"
#include "platform/text/utf.h"

namespace {

// Tries before giving up on a free temporary name; a clash needs another file of the same
// random name in the folder.
constexpr int kNameAttempts = 32;
// Fewer, larger writes: each one costs a system call and a pass through the file system.
constexpr std::size_t kWriteBufferBytes = 64 * 1024;

// The temporary name does not grow with the target's name, so a target whose name is at the
// file system's limit can still be staged.
std::string TemporaryName(std::mt19937& random) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string name = ".partial-";
  std::uniform_int_distribution<int> digit(0, 35);
  for (int i = 0; i < 8; ++i) name += kDigits[digit(random)];
  return name;
}

// 0 when the target is missing or a regular file that may be replaced, else the reason.
int TargetReplaceable(int folderFd, const std::string& name) {
  struct stat st {};
  if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISREG(st.st_mode)) return 0;
  if (S_ISLNK(st.st_mode)) return ELOOP;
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
  if (int refused = TargetReplaceable(folder.Fd(), name_); refused != 0) {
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
    fd_ = fd;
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
  if (!Flush()) return false;
  if (count < kWriteBufferBytes) return Write(bytes, count);
  const int error = output_.Write(fd_, bytes, count);
  return error == 0 || Fail(error);
}

bool StagedOutputFile::Commit() {
  if (fd_ < 0) return false;
  const bool flushed = error_ == 0 && Flush();
  // Closing can report a write the file system had delayed: a full disk shows here at the
  // latest.
  const int closeError = output_.Close(fd_);
  fd_ = -1;
  if (flushed && closeError != 0) Fail(closeError);
  // A link put in the target's place meanwhile is replaced, never followed.
  if (error_ == 0) {
    if (const int error = output_.Rename(folder_.Fd(), tempName_.c_str(), name_.c_str(), 0); error != 0)
      Fail(folder_.InPlace() ? error : kFolderMoved);  // a removed folder takes no new name
  }
  if (error_ != 0) {
    Discard();
    return false;
  }
  tempName_.clear();
  if (folder_.InPlace()) return true;
  ::unlinkat(folder_.Fd(), name_.c_str(), 0);
  return Fail(kFolderMoved);
}

bool StagedOutputFile::Flush() {
  if (buffered_ == 0) return true;
  const int error = output_.Write(fd_, buffer_.get(), buffered_);
  buffered_ = 0;
  return error == 0 || Fail(error);
}

bool StagedOutputFile::Fail(int error) {
  if (error_ == 0) error_ = error;
  return false;
}

void StagedOutputFile::Discard() {
  if (fd_ >= 0) output_.Close(fd_);
  fd_ = -1;
  if (!tempName_.empty()) ::unlinkat(folder_.Fd(), tempName_.c_str(), 0);
  tempName_.clear();
}
