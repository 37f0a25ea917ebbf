/*
 * Copies a log file in 64 KiB blocks into a staged file in a subfolder of the chosen folder and
 * commits it at the end; each failure returns its errno with the path involved.
 */
#include "ui/mainframe/log_copy.h"

#include <unistd.h>

#include <cerrno>
#include <memory>

#include "export/files/export_folder.h"
#include "export/files/staged_output_file.h"
#include "platform/files/regular_file.h"

namespace {

constexpr std::size_t kCopyBlockBytes = 64 * 1024;

}  // namespace

LogCopyResult CopyLogInto(const std::string& logPath, const std::string& chosen, const std::string& folderName,
                          const std::string& fileName, ExportOutput& output)
{
    // The child folder is opened or made below the chosen one, and its failure is returned with
    // the folder's path.
    const ExportFolder folder = ExportFolder::Open(chosen).Child(folderName, true);
    if (!folder.Ok()) return {folder.Error(), folder.Path()};
    UniqueFd log;
    // Any failure to open the log is reported as EIO against the log's path.
    if (!OpenRegularFile(logPath, log).ok()) return {EIO, logPath};
    StagedOutputFile copy(folder, fileName, output);
    const auto block = std::make_unique<char[]>(kCopyBlockBytes);
    // When staging failed the loop never runs and Commit gives the result; otherwise it ends at
    // end of file (got 0) or on a failed write.
    for (bool copying = copy.Ok(); copying;) {
        const ssize_t got = ::read(log.get(), block.get(), kCopyBlockBytes);
        // An interrupted read is retried.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return {errno, logPath};
        copying = got > 0 && copy.Write(block.get(), static_cast<std::size_t>(got));
    }
    if (!copy.Commit()) return {copy.Error(), copy.TargetPath()};
    return {0, copy.TargetPath()};
}
