/*
 * Checks and installs Debian packages by running outside programs. dpkg-query reports a package's
 * status, and the installer command is read from the program's settings and split at whitespace.
 * InstallDebianPackage runs that command with the package name added as the last argument, waits
 * for it, and logs a failed start or a non-zero exit.
 */
#include "device/driver_packages.h"

#include <sstream>

#include "foundation/diagnostics/log.h"
#include "foundation/settings/app_settings.h"
#include "foundation/system/run_process.h"
#include "platform/process/child_process.h"

namespace {

constexpr char kDefaultInstallCommand[] = "pkexec apt-get install --yes";
// Caps the dpkg-query output that is captured; the one status line the check expects is 21 bytes.
constexpr std::size_t kMaxStatusBytes = 256;

}  // namespace

bool IsDebianPackageInstalled(const std::string& package)
{
    const std::optional<std::string> status =
        ReadProcessOutput({"dpkg-query", "-W", "-f=${Status}", "--", package}, kMaxStatusBytes);
    // A missing package, a failed query or any other status text answers false.
    return status && *status == "install ok installed";
}

std::vector<std::string> ConfiguredInstallCommand()
{
    const std::string text =
        theSettings.ProgramConfigFile().Find("Driver", "InstallCommand").value_or(kDefaultInstallCommand);
    std::vector<std::string> command;
    std::istringstream words(text);
    // operator>> skips runs of whitespace, so an argument with spaces in it cannot survive. A
    // blank value gives an empty vector, which InstallDebianPackage refuses.
    for (std::string word; words >> word;) command.push_back(word);
    return command;
}

bool InstallDebianPackage(const std::vector<std::string>& command, const std::string& package)
{
    if (command.empty()) return false;
    std::vector<std::string> argv = command;
    argv.push_back(package);
    SpawnResult started = ChildProcess::Start(argv);
    if (!started.ok()) {
        WriteLogLineA("Installer could not be started for %s: %d", package.c_str(), started.error);
        return false;
    }
    // A child that ended without exiting normally counts as a failure, whatever ExitCode then
    // reads.
    const bool exited = started.child.Wait() == ChildProcess::WaitResult::Exited;
    const int code = started.child.ExitCode();
    if (!exited || code != 0) WriteLogLineA("Installing %s failed (exit %d)", package.c_str(), code);
    return exited && code == 0;
}
