// Finding a database of the backup through the manifest reader, and opening it: the file
// and its "-wal" and "-shm" companions are copied into the scan's scratch folder and the
// copy is opened read-only, so nothing inside the backup is ever opened by SQLite. The
// backup's files are opened beneath the backup folder with no link on the way and only
// when they are regular files (platform/files): a link to a database elsewhere is refused.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "backup/files/file_parser.h"
#include "scan/scanmanager/core/scan_database.h"
#include "scan/scanmanager/core/database_copy_folder.h"

// Backup file names of a database and its companions (empty when the backup has none).
struct BackupDatabase {
    std::string file;
    std::string wal;
    std::string shm;
};

// True for the two forms of backup file names: 40 hexadecimal digits, or their first two,
// a slash and the 40. Nothing else from the manifest becomes a path.
bool IsBackupFileName(std::string_view name);
// The file id of a backup file name (its last 40 characters).
std::string_view FileIdOf(std::string_view name);

// The backup file name of the device path in the category; empty when the backup lacks it.
std::string FindBackupFile(IFileParser& files, std::uint32_t category, const std::string& devicePath);

// The database with that device path in the category; nullopt when the backup lacks it.
std::optional<BackupDatabase> FindBackupDatabase(IFileParser& files, std::uint32_t category,
                                                 const std::string& devicePath);

// Copies one backup file (a backup file name beneath backupFolder, which ends with "/") to
// `to`: MissingFromFolder when the folder lacks it, Refused for a link, FIFO or other special file or
// one too large, Unreadable when it cannot be read, CopyFailed when the copy cannot be
// written. A writeAheadLog is copied up to its last frame (see wal_extent.h).
ScanStatus CopyBackupFile(const std::string& backupFolder, const std::string& name, const std::string& to,
                          bool writeAheadLog = false);

// Copies the database (with its companions) into the scratch folder under the name and
// opens the copy. backupFolder ends with "/". `stop`, when given, interrupts the
// database's statements once set.
ScanStatus OpenBackupDatabase(const std::string& backupFolder, const BackupDatabase& source,
                              const DatabaseCopyFolder& scratch, const std::string& name,
                              std::unique_ptr<ScanDatabase>& database, const std::atomic<bool>* stop = nullptr);
