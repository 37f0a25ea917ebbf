/*
 * Writes export files through StagedOutputFile, which must open, take every byte and then commit;
 * each failure returns its errno before Commit, and a manifest's time can be set on a written
 * file.
 */
#include "export/files/export_copy.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "backup/files/file_parser.h"
#include "export/files/staged_output_file.h"

namespace {

constexpr std::size_t kCopyBlockBytes = 1024 * 1024;

}  // namespace

int CopyIntoExportFile(int sourceFd, const ExportFolder& folder, const std::string& name, ExportOutput& output) {
  StagedOutputFile file(folder, name, output);
  if (!file.Ok()) return file.Error();
  // One 1 MiB block, uninitialised since each read fills what is then written.
  const auto block = std::make_unique_for_overwrite<char[]>(kCopyBlockBytes);
  for (;;) {
    const ssize_t got = ::read(sourceFd, block.get(), kCopyBlockBytes);
    if (got < 0) {
      // A read interrupted by a signal is retried, not reported.
      if (errno == EINTR) continue;
      return errno;
    }
    // A zero-byte read is end of file; only then is the file committed.
    if (got == 0) break;
    if (!file.Write(block.get(), static_cast<std::size_t>(got))) return file.Error();
  }
  return file.Commit() ? 0 : file.Error();
}

int WriteExportFile(std::span<const std::uint8_t> bytes, const ExportFolder& folder, const std::string& name,
                    ExportOutput& output) {
  StagedOutputFile file(folder, name, output);
  if (!file.Ok()) return file.Error();
  if (!file.Write(bytes.data(), bytes.size())) return file.Error();
  return file.Commit() ? 0 : file.Error();
}

int KeepManifestTime(IFileParser* manifest, std::string_view backupName, const ExportFolder& folder,
                     const std::string& name) {
  const BackupFileRecord* facts = manifest != nullptr ? manifest->FindBackupFile(backupName) : nullptr;
  // A recorded time of 0 counts as none.
  if (facts == nullptr || facts->lastModified == 0) return 0;
  // UTIME_OMIT keeps the access time; the modification time gets the manifest's whole seconds.
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(facts->lastModified), 0}};
  return ::utimensat(folder.Fd(), name.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}
