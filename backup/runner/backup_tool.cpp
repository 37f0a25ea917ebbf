/*
 * Finds the external backup tool and builds its argument list. One lookup takes the folder of the
 * library path stored in the machine registry; the other walks the absolute PATH folders in order.
 * Both accept a candidate only when it is a regular file this process may execute. Paths are
 * handled as UTF-8 and returned wide, with empty meaning not found, and BackupToolArguments turns
 * them back into UTF-8 argv elements.
 */
#include "backup/runner/backup_tool.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/registry/registry.h"
#include "platform/text/utf.h"

namespace {

constexpr std::string_view kSupportKey = "SOFTWARE\\Apple Inc.\\Apple Mobile Device Support\\Shared";
constexpr std::string_view kLibraryValue = "MobileDeviceDLL";
// The registry read of the original takes at most 520 bytes.
constexpr std::size_t kMaxLibraryPathBytes = 520;

// stat follows symbolic links, and S_ISREG rejects directories, which would otherwise pass the
// X_OK test.
bool IsExecutableFile(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::wstring GetAppleBackupToolPath()
{
    const std::optional<std::string> library =
        RegistryGetString(RegistryRoot::LocalMachine, kSupportKey, kLibraryValue);
    // A missing value and an over-long value are both treated as no tool.
    if (!library || library->size() > kMaxLibraryPathBytes) return std::wstring();
    const std::size_t slash = library->rfind('/');
    // With no '/', no folder can be taken, so nothing relative to the current folder is tried;
    // "/usr/lib/x.so" yields "/usr/lib/" plus the tool name.
    if (slash == std::string::npos) return std::wstring();
    const std::string tool = library->substr(0, slash) + "/" + kBackupToolName;
    return IsExecutableFile(tool) ? Utf8ToWide(tool) : std::wstring();
}

std::wstring FindBackupToolOnPath()
{
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    // For PATH "bin::/usr/bin", "bin" and the empty entry are skipped and only "/usr/bin" is
    // checked.
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        // The last entry has no colon, so rest becomes empty and the loop ends after it.
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        // A relative entry would depend on the current folder.
        if (folder.empty() || folder.front() != '/') continue;
        const std::string tool = std::string(folder) + "/" + kBackupToolName;
        if (IsExecutableFile(tool)) return Utf8ToWide(tool);
    }
    return std::wstring();
}

std::vector<std::string> BackupToolArguments(const std::wstring& toolPath, const std::wstring& uniqueDeviceId,
                                             const std::wstring& folder)
{
    // Each value is a separate argv element, so spaces in the tool path or folder are never split.
    return {WideToUtf8(toolPath), "-u", WideToUtf8(uniqueDeviceId), "backup", WideToUtf8(folder)};
}
