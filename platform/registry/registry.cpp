/*
 * Stores registry values as prefixed strings in the INI files named by the RegistryFiles that
 * SetRegistryFiles records under a mutex. Reads under CurrentUser use the per-user file; reads
 * under LocalMachine look in the overlay first and then in the machine file. Writes and deletes go
 * to one file per root: the per-user file or the overlay.
 */
#include "platform/registry/registry.h"

#include "platform/folders/create_folder.h"
#include "platform/ini/ini_file.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <mutex>

namespace {

constexpr std::string_view kStringPrefix = "sz:";
constexpr std::string_view kDwordPrefix = "dword:";

std::mutex g_filesMutex;
RegistryFiles g_files;

RegistryFiles CurrentFiles()
{
    std::lock_guard lock(g_filesMutex);
    // A copy is returned, so no lock is held while the files are read or written.
    return g_files;
}

// The file that takes writes of the root.
IniFile WritableFile(RegistryRoot root)
{
    const RegistryFiles files = CurrentFiles();
    return IniFile(root == RegistryRoot::CurrentUser ? files.currentUser : files.localMachineOverlay);
}

std::optional<std::string> FindRaw(RegistryRoot root, std::string_view key, std::string_view name)
{
    const RegistryFiles files = CurrentFiles();
    if (root == RegistryRoot::CurrentUser) return IniFile(files.currentUser).Find(key, name);
    return LayeredIniFile(IniFile(files.localMachineOverlay), IniFile(files.localMachine)).Find(key, name);
}

bool EnsureFolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    // With no slash, or only a leading one, there is no folder to create; a folder that already
    // exists counts as success.
    if (slash == std::string::npos || slash == 0) return true;
    const int rc = CreateFolderPath(path.substr(0, slash), 0700);
    return rc == 0 || rc == EEXIST;
}

bool WriteRaw(RegistryRoot root, std::string_view key, std::string_view name, const std::string& raw)
{
    IniFile file = WritableFile(root);
    // An empty path means the files were never set, so the write fails.
    if (file.Path().empty() || !EnsureFolderOf(file.Path())) return false;
    return file.WriteString(key, name, raw);
}

} // namespace

void SetRegistryFiles(const RegistryFiles& files)
{
    std::lock_guard lock(g_filesMutex);
    g_files = files;
}

std::optional<std::string> RegistryGetString(RegistryRoot root, std::string_view key, std::string_view name)
{
    std::optional<std::string> raw = FindRaw(root, key, name);
    if (!raw || !raw->starts_with(kStringPrefix)) return std::nullopt;
    return raw->substr(kStringPrefix.size());
}

std::optional<std::uint32_t> RegistryGetDword(RegistryRoot root, std::string_view key, std::string_view name)
{
    const std::optional<std::string> raw = FindRaw(root, key, name);
    if (!raw || !raw->starts_with(kDwordPrefix)) return std::nullopt;
    const std::string_view digits = std::string_view(*raw).substr(kDwordPrefix.size());
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // All the text after the prefix must be hex digits that fit in 32 bits: "dword:0000001f" gives
    // 31, while "dword:" or a value above 0xffffffff gives nothing.
    if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    return value;
}

bool RegistrySetString(RegistryRoot root, std::string_view key, std::string_view name, std::string_view value)
{
    std::string raw(kStringPrefix);
    raw.append(value);
    return WriteRaw(root, key, name, raw);
}

bool RegistrySetDword(RegistryRoot root, std::string_view key, std::string_view name, std::uint32_t value)
{
    // Eight hex digits plus the terminating zero; 31 is written as "0000001f".
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", value);
    std::string raw(kDwordPrefix);
    raw.append(digits);
    return WriteRaw(root, key, name, raw);
}

bool RegistryDeleteValue(RegistryRoot root, std::string_view key, std::string_view name)
{
    // Only the writable file is touched, so a LocalMachine delete leaves the machine file as it
    // is.
    return WritableFile(root).DeleteKey(key, name);
}
