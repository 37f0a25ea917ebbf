// The backup one scan reads: its folder, the manifest reader's answers about it, the
// private copies its databases are opened from and, for what the manifest reader files in
// no category, the backup's own Manifest.db. Names of backup files only ever come from the
// manifest and are checked before they become paths.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backup/files/file_parser.h"
#include "platform/files/file_result.h"
#include "platform/files/unique_fd.h"
#include "scan/scanmanager/core/backup_database.h"
#include "scan/scanmanager/core/database_copy_folder.h"
#include "scan/scanmanager/core/manifest_companions.h"

class ScanBackup {
public:
    // folder ends with "/"; iosMajorVersion decides the form of backup file names; stop,
    // when given, interrupts the queries over the databases opened here.
    ScanBackup(IFileParser& files, std::string folder, int iosMajorVersion,
               const std::atomic<bool>* stop = nullptr);
    ~ScanBackup();
    ScanBackup(const ScanBackup&) = delete;
    ScanBackup& operator=(const ScanBackup&) = delete;

    IFileParser& Files() const { return files_; }
    const std::string& Folder() const { return folder_; }

    // The backup file name of a manifest record: its id, or from iOS 10 on "xx/" and the id;
    // empty when the id is malformed.
    std::string FileNameOf(const BackupFileRecord& record) const;
    // The backup file name of the device path in the category; empty when the backup lacks it.
    std::string FindFile(std::uint32_t category, const std::string& devicePath) const;
    std::optional<BackupDatabase> FindDatabase(std::uint32_t category, const std::string& devicePath) const;

    // Copies the database with its companions into the scratch folder and opens the copy.
    ScanStatus Open(const BackupDatabase& source, std::unique_ptr<ScanDatabase>& database);
    // Finds and opens; NotInBackup when the category holds no such file, MissingFromFolder
    // when the manifest lists it but the folder lacks it.
    ScanStatus Open(std::uint32_t category, const std::string& devicePath, std::unique_ptr<ScanDatabase>& database);

    // Opens a checked backup file name beneath the backup folder: a regular file with no
    // link anywhere on its path below the folder.
    FileResult OpenFile(const std::string& backupFileName, UniqueFd& fd) const;
    // The whole file; nullopt when it cannot be opened that way or holds more than maxBytes.
    std::optional<std::vector<std::uint8_t>> ReadFile(const std::string& backupFileName, std::size_t maxBytes) const;
    // The size of a backup file; nullopt when it is no regular file of the backup folder,
    // with why in *error when given.
    std::optional<std::uint64_t> FileSize(const std::string& backupFileName, FileError* error = nullptr) const;

    // The backup's Manifest.db (opened on first use; without one it knows no files).
    ManifestCompanions& Manifest();

private:
    IFileParser& files_;
    std::string folder_;
    int iosMajorVersion_;
    const std::atomic<bool>* stop_;
    DatabaseCopyFolder scratch_;
    int copies_ = 0;
    std::unique_ptr<ManifestCompanions> manifest_;
};
