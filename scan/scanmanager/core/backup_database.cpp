/*
 * Turns device paths into backup file names through the manifest reader and copies those files out
 * from beneath the backup folder. LookUp accepts only names in the two hexadecimal forms.
 * CopyBackupFile maps each file error to a scan status. OpenBackupDatabase copies the main file
 * and any companions side by side into the scratch folder and opens the copy.
 */
#include "scan/scanmanager/core/backup_database.h"

#include <cctype>

#include "platform/files/beneath_folder.h"
#include "platform/files/regular_file.h"
#include "scan/scanmanager/core/scan_limits.h"
#include "scan/scanmanager/core/wal_extent.h"

namespace {

constexpr std::size_t kFileIdLength = 40;
// The manifest reader writes at most "xx/" and the 40-digit id; the buffer leaves room.
constexpr std::size_t kFileNameBuffer = 64;

// Returns true on empty text; callers check the length first.
bool IsHex(std::string_view text)
{
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

std::string LookUp(IFileParser& files, std::uint32_t category, const std::string& devicePath)
{
    // The buffer is zeroed and then cut at its last byte, so the name read from it ends within the
    // buffer.
    char name[kFileNameBuffer] = {};
    if (!files.GetFilePath(category, devicePath.c_str(), name)) return {};
    name[kFileNameBuffer - 1] = '\0';
    return IsBackupFileName(name) ? std::string(name) : std::string();
}

// Links, special files, files outside the folder and files that are too large map to Refused; any
// code not listed falls to Unreadable.
ScanStatus::Code StatusOf(FileError error)
{
    switch (error) {
    case FileError::kOk: return ScanStatus::Ok;
    case FileError::kMissing: return ScanStatus::MissingFromFolder;
    case FileError::kAccessDenied:
    case FileError::kFailed: return ScanStatus::Unreadable;
    case FileError::kLink:
    case FileError::kNotRegular:
    case FileError::kOutside:
    case FileError::kTooLarge: return ScanStatus::Refused;
    case FileError::kWriteFailed: return ScanStatus::CopyFailed;
    }
    return ScanStatus::Unreadable;
}

}  // namespace

std::string FindBackupFile(IFileParser& files, std::uint32_t category, const std::string& devicePath)
{
    return LookUp(files, category, devicePath);
}

ScanStatus CopyBackupFile(const std::string& backupFolder, const std::string& name, const std::string& to,
                          bool writeAheadLog)
{
    UniqueFd source;
    FileResult result = OpenFileBeneath(backupFolder, name, source);
    // a -wal only up to its last frame: what follows is no part of the log
    const std::uint64_t head = result.ok() && writeAheadLog ? WalLogBytes(source.get()) : UINT64_MAX;
    if (result.ok()) result = CopyOpenFile(source.get(), to, scan_limits::kMaxDatabaseBytes, backupFolder + name, head);
    if (result.ok()) return ScanStatus::Success();
    return ScanStatus::Failure(StatusOf(result.code), result.message);
}

bool IsBackupFileName(std::string_view name)
{
    if (name.size() == kFileIdLength) return IsHex(name);
    // For example, "ab/ab" followed by 38 more hex digits passes, while a prefix that differs from
    // the id's first two digits fails.
    return name.size() == kFileIdLength + 3 && name[2] == '/' && name.substr(0, 2) == name.substr(3, 2) &&
           IsHex(name.substr(3));
}

std::string_view FileIdOf(std::string_view name)
{
    // Names shorter than 40 characters come back whole.
    return name.size() < kFileIdLength ? name : name.substr(name.size() - kFileIdLength);
}

std::optional<BackupDatabase> FindBackupDatabase(IFileParser& files, std::uint32_t category,
                                                 const std::string& devicePath)
{
    // Companions the backup lacks stay empty and are skipped when the database is opened.
    BackupDatabase database{LookUp(files, category, devicePath), LookUp(files, category, devicePath + "-wal"),
                            LookUp(files, category, devicePath + "-shm")};
    if (database.file.empty()) return std::nullopt;
    return database;
}

ScanStatus OpenBackupDatabase(const std::string& backupFolder, const BackupDatabase& source,
                              const DatabaseCopyFolder& scratch, const std::string& name,
                              std::unique_ptr<ScanDatabase>& database, const std::atomic<bool>* stop)
{
    if (!scratch.ok()) return ScanStatus::Failure(ScanStatus::CopyFailed, "no scratch folder");
    const std::string copy = scratch.File(name);
    struct Part {
        const std::string& backupName;
        const char* suffix;
    };
    // The main file comes first, and each part lands at the copy's name plus its suffix so SQLite
    // finds the companions beside it; the first failed copy is returned.
    for (const Part part : {Part{source.file, ""}, Part{source.wal, "-wal"}, Part{source.shm, "-shm"}}) {
        if (part.backupName.empty()) continue;
        const bool log = std::string_view(part.suffix) == "-wal";
        if (ScanStatus copied = CopyBackupFile(backupFolder, part.backupName, copy + part.suffix, log); !copied.ok()) {
            return copied;
        }
    }
    return ScanDatabase::Open(copy, database, stop);
}
