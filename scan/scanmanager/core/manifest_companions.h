// What the manifest reader files in no category, read from the backup's own Manifest.db:
// the companions of a database that the reader names only by backup file name (the
// Reminders stores: which device file the name stands for, and which backup files hold
// that file's "-wal" and "-shm"), and the files of a container in no category (the Voice
// Memos app group).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "scan/scanmanager/core/backup_database.h"

struct ManifestFile {
    std::string relativePath;
    std::string backupFileName;
};

class ManifestCompanions {
public:
    // Opens a private copy of backupFolder + "Manifest.db"; without it, no companions.
    ManifestCompanions(const std::string& backupFolder, const DatabaseCopyFolder& scratch);
    ~ManifestCompanions();
    ManifestCompanions(const ManifestCompanions&) = delete;
    ManifestCompanions& operator=(const ManifestCompanions&) = delete;

    // The database of that backup file name with the companions the manifest lists.
    BackupDatabase Complete(const std::string& backupFileName);

    // The files (not folders) of the domain whose relative path begins with the folder,
    // by path, as listed: a file the backup folder lacks is the reader's to find missing and
    // to tell.
    std::vector<ManifestFile> FilesUnder(const std::string& domain, const std::string& folder);

private:
    std::string CompanionName(const std::string& domain, const std::string& relativePath);
    // "<2 chars>/<id>" (Manifest.db exists from iOS 10 on); empty for a malformed id.
    static std::string BackupName(std::string_view fileId);
    // That name when it is a file of the backup.
    std::string PresentName(std::string_view fileId) const;

    std::string backupFolder_;
    std::unique_ptr<ScanDatabase> manifest_;
};
