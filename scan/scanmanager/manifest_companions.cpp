/*
 * Finds the -wal and -shm companions of a backup database through a copy of the backup's
 * Manifest.db. The constructor copies and opens that copy once in the scratch folder. Complete
 * looks up a file's domain and relative path by its id, then asks CompanionName for the files at
 * the same path with each suffix. Without a usable manifest, Complete returns the name alone.
 */
#include "scan/scanmanager/manifest_companions.h"

#include <filesystem>

#include "foundation/diagnostics/log.h"

ManifestCompanions::ManifestCompanions(const std::string& backupFolder, const DatabaseCopyFolder& scratch)
    : backupFolder_(backupFolder)
{
    // The manifest is opened from a copy in the scratch folder. Any failure is only logged and
    // leaves manifest_ empty, and Complete checks for that.
    const std::string copy = scratch.File("Manifest.db");
    ScanStatus status = CopyBackupFile(backupFolder, "Manifest.db", copy);
    if (status.ok()) status = ScanDatabase::Open(copy, manifest_);
    if (!status.ok()) WriteLogLineA("[Scan] Manifest.db: %s", status.message.c_str());
}

ManifestCompanions::~ManifestCompanions() = default;

BackupDatabase ManifestCompanions::Complete(const std::string& backupFileName)
{
    BackupDatabase database{backupFileName, {}, {}};
    if (!manifest_ || !IsBackupFileName(backupFileName)) return database;
    Statement file(*manifest_, "SELECT domain, relativePath FROM Files WHERE fileID = ?1");
    file.Bind(1, FileIdOf(backupFileName));
    if (!file.Step()) return database;
    const std::string domain(file.Text(0));
    const std::string relativePath(file.Text(1));
    database.wal = CompanionName(domain, relativePath + "-wal");
    database.shm = CompanionName(domain, relativePath + "-shm");
    return database;
}

// The backup file name of the manifest's file ("<2 chars>/<id>": Manifest.db exists from
// iOS 10 on); empty when the manifest lacks the file, its id is malformed or it is absent.
std::string ManifestCompanions::CompanionName(const std::string& domain, const std::string& relativePath)
{
    Statement file(*manifest_, "SELECT fileID FROM Files WHERE domain = ?1 AND relativePath = ?2");
    file.Bind(1, domain);
    file.Bind(2, relativePath);
    if (!file.Step()) return {};
    const std::string id(file.Text(0));
    // An id "ab…" becomes "ab/ab…". A shorter id stays as it is, and IsBackupFileName then
    // decides.
    const std::string name = id.size() >= 2 ? id.substr(0, 2) + "/" + id : id;
    if (!IsBackupFileName(name)) return {};
    std::error_code error;
    // A companion the manifest lists but the folder lacks is treated as absent, and so is one
    // whose check fails with an error.
    return std::filesystem::exists(backupFolder_ + name, error) ? name : std::string();
}
