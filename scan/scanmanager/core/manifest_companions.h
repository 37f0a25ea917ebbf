// Companions of a database that the manifest reader names only by backup file name (the
// Reminders stores): the backup's own Manifest.db says which device file the name stands
// for, and which backup files hold that file's "-wal" and "-shm".
#pragma once

#include <memory>
#include <string>

#include "scan/scanmanager/core/backup_database.h"

class ManifestCompanions {
public:
    // Opens a private copy of backupFolder + "Manifest.db"; without it, no companions.
    ManifestCompanions(const std::string& backupFolder, const DatabaseCopyFolder& scratch);
    ~ManifestCompanions();
    ManifestCompanions(const ManifestCompanions&) = delete;
    ManifestCompanions& operator=(const ManifestCompanions&) = delete;

    // The database of that backup file name with the companions the manifest lists.
    BackupDatabase Complete(const std::string& backupFileName);

private:
    std::string CompanionName(const std::string& domain, const std::string& relativePath);

    std::string backupFolder_;
    std::unique_ptr<ScanDatabase> manifest_;
};
