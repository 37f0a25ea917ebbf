/*
 * Starts the backup client with its output sent to a file, waits for it, then reads that file
 * back. A failed start returns at once with only startError set.
 */
#include "device/tests/fakedevice/idevicebackup2_run.h"

#include <fstream>
#include <sstream>

#include "platform/process/child_process.h"

namespace {

// Debian's own program, never whatever else comes first on the PATH.
constexpr const char* kIdeviceBackup2 = "/usr/bin/idevicebackup2";

}  // namespace

IdeviceBackup2Run RunIdeviceBackup2(const std::string& udid, const std::string& root, const std::string& outputPath)
{
    IdeviceBackup2Run run;
    SpawnResult started = ChildProcess::StartWithOutput({kIdeviceBackup2, "-u", udid, "backup", root}, outputPath);
    run.startError = started.error;
    if (!started.ok()) return run;
    // exitCode stays -1 unless Wait reports a normal exit, so a child ended any other way never
    // counts as Succeeded.
    if (started.child.Wait() == ChildProcess::WaitResult::Exited) run.exitCode = started.child.ExitCode();
    std::ifstream in(outputPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    run.output = text.str();
    return run;
}
