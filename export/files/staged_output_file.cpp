#include "export/files/staged_output_file.h"

#include <cerrno>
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

bool TargetMayBeReplaced(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode);
}

}  // namespace

StagedOutputFile::StagedOutputFile(std::string targetPath) : targetPath_(std::move(targetPath)) {
  if (targetPath_.empty() || targetPath_.back() == '/' || !TargetMayBeReplaced(targetPath_)) {
    return;
  }
  const std::string folder = FolderPrefix(targetPath_);
  std::mt19937 random(std::random_device{}());
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string candidate = folder + TemporaryName(random);
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return;
    }
    file_.reset(::fdopen(fd, "wb"));
    if (!file_) {
      ::close(fd);
      ::unlink(candidate.c_str());
      return;
    }
    buffer_ = std::make_unique_for_overwrite<char[]>(kWriteBufferBytes);
    std::setvbuf(file_.get(), buffer_.get(), _IOFBF, kWriteBufferBytes);
    tempPath_ = std::move(candidate);
    return;
  }
}

StagedOutputFile::~StagedOutputFile() { Discard(); }

bool StagedOutputFile::Write(const void* bytes, std::size_t count) {
  if (!file_ || failed_) return false;
  if (count != 0 && std::fwrite(bytes, 1, count, file_.get()) != count) failed_ = true;
  return !failed_;
}

bool StagedOutputFile::Commit() {
  if (!file_) return false;
  // Closing flushes: a full disk shows here at the latest.
  const bool closed = std::fclose(file_.release()) == 0;
  if (failed_ || !closed || ::rename(tempPath_.c_str(), targetPath_.c_str()) != 0) {
    ::unlink(tempPath_.c_str());
    tempPath_.clear();
    return false;
  }
  tempPath_.clear();
  return true;
}

void StagedOutputFile::Discard() {
  file_.reset();
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
  tempPath_.clear();
}
