#include "export/files/staged_output_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tries before giving up on a free temporary name; a clash needs another file of the same
// random name in the folder.
constexpr int kNameAttempts = 32;
// Fewer, larger writes: each one costs a system call and a pass through the file system.
constexpr std::size_t kWriteBufferBytes = 64 * 1024;

std::string FolderPrefix(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The temporary name does not grow with the target's name, so a target whose name is at the
// file system's limit can still be staged.
std::string TemporaryName(std::mt19937& random) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string name = ".partial-";
  std::uniform_int_distribution<int> digit(0, 35);
  for (int i = 0; i < 8; ++i) name += kDigits[digit(random)];
  return name;
}

// 0 when the target is missing or a file or link that may be replaced, else the reason.
int TargetReplaceable(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return 0;
  return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
}

}  // namespace

StagedOutputFile::StagedOutputFile(std::string targetPath, ExportOutput& output)
    : targetPath_(std::move(targetPath)), output_(output) {
  if (targetPath_.empty() || targetPath_.back() == '/') {
    error_ = EINVAL;
    return;
  }
  if (int refused = TargetReplaceable(targetPath_); refused != 0) {
    error_ = refused;
    return;
  }
  const std::string folder = FolderPrefix(targetPath_);
  std::mt19937 random(std::random_device{}());
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string candidate = folder + TemporaryName(random);
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      error_ = errno;
      return;
    }
    fd_ = fd;
    tempPath_ = std::move(candidate);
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
  if (error_ == 0 && ::rename(tempPath_.c_str(), targetPath_.c_str()) != 0) Fail(errno);
  if (error_ != 0) {
    Discard();
    return false;
  }
  tempPath_.clear();
  return true;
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
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
  tempPath_.clear();
}
