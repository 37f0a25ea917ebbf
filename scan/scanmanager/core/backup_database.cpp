#include "scan/scanmanager/core/backup_database.h"

#include <cctype>
#include <filesystem>

#include "scan/scanmanager/core/scan_limits.h"

namespace {

constexpr std::size_t kFileIdLength = 40;
// The manifest reader writes at most "xx/" and the 40-digit id; the buffer leaves room.
constexpr std::size_t kFileNameBuffer = 64;

bool IsHex(std::string_view text)
{
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

std::string LookUp(IFileParser& files, std::uint32_t category, const std::string& devicePath)
{
    char name[kFileNameBuffer] = {};
    if (!files.GetFilePath(category, devicePath.c_str(), name)) return {};
    name[kFileNameBuffer - 1] = '\0';
    return IsBackupFileName(name) ? std::string(name) : std::string();
}

ScanStatus CopyInto(const std::string& from, const std::string& to)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(from, error);
    if (error) return ScanStatus::Failure(ScanStatus::CopyFailed, from + ": " + error.message());
    if (size > scan_limits::kMaxDatabaseBytes) {
        return ScanStatus::Failure(ScanStatus::CopyFailed, from + ": " + std::to_string(size) + " bytes, more than " +
                                                               std::to_string(scan_limits::kMaxDatabaseBytes));
    }
    if (!std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error)) {
        return ScanStatus::Failure(ScanStatus::CopyFailed, from + ": " + error.message());
    }
    return ScanStatus::Success();
}

}  // namespace

std::string FindBackupFile(IFileParser& files, std::uint32_t category, const std::string& devicePath)
{
    return LookUp(files, category, devicePath);
}

bool IsBackupFileName(std::string_view name)
{
    if (name.size() == kFileIdLength) return IsHex(name);
    return name.size() == kFileIdLength + 3 && name[2] == '/' && name.substr(0, 2) == name.substr(3, 2) &&
           IsHex(name.substr(3));
}

std::string_view FileIdOf(std::string_view name)
{
    return name.size() < kFileIdLength ? name : name.substr(name.size() - kFileIdLength);
}

std::optional<BackupDatabase> FindBackupDatabase(IFileParser& files, std::uint32_t category,
                                                 const std::string& devicePath)
{
    BackupDatabase database{LookUp(files, category, devicePath), LookUp(files, category, devicePath + "-wal"),
                            LookUp(files, category, devicePath + "-shm")};
    if (database.file.empty()) return std::nullopt;
    return database;
}

ScanStatus OpenBackupDatabase(const std::string& backupFolder, const BackupDatabase& source,
                              const DatabaseCopyFolder& scratch, const std::string& name,
                              std::unique_ptr<ScanDatabase>& database)
{
    if (!scratch.ok()) return ScanStatus::Failure(ScanStatus::CopyFailed, "no scratch folder");
    const std::string copy = scratch.File(name);
    struct Part {
        const std::string& backupName;
        const char* suffix;
    };
    for (const Part part : {Part{source.file, ""}, Part{source.wal, "-wal"}, Part{source.shm, "-shm"}}) {
        if (part.backupName.empty()) continue;
        if (ScanStatus copied = CopyInto(backupFolder + part.backupName, copy + part.suffix); !copied.ok()) {
            return copied;
        }
    }
    return ScanDatabase::Open(copy, database);
}
