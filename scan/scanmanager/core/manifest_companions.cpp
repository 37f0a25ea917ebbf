/*
 * Copies the backup's Manifest.db into the scan's scratch folder, opens the copy and answers
 * lookups against its Files table. For a database's backup file name, it finds the rows of the
 * same domain at its path plus "-wal" and "-shm". For a domain and folder prefix, it lists the
 * files under it. Without an opened copy, each lookup returns its empty result. File ids become
 * backup names as their first two characters, a slash and the id. A companion counts only when
 * that file exists in the backup folder.
 */
#include "scan/scanmanager/core/manifest_companions.h"

#include <filesystem>

#include "foundation/diagnostics/log.h"

ManifestCompanions::ManifestCompanions(const std::string& backupFolder, const DatabaseCopyFolder& scratch)
    : backupFolder_(backupFolder)
{
    const std::string copy = scratch.File("Manifest.db");
    ScanStatus status = CopyBackupFile(backupFolder, "Manifest.db", copy);
    if (status.ok()) status = ScanDatabase::Open(copy, manifest_);
    // A failure is only logged: manifest_ stays null and every lookup gives its empty answer.
    if (!status.ok()) WriteLogLineA("[Scan] Manifest.db: %s", status.message.c_str());
}

ManifestCompanions::~ManifestCompanions() = default;

BackupDatabase ManifestCompanions::Complete(const std::string& backupFileName)
{
    BackupDatabase database{backupFileName, {}, {}};
    // With no manifest, or a name not in backup-file-name form, the database comes back without
    // companions.
    if (!manifest_ || !IsBackupFileName(backupFileName)) return database;
    Statement file(*manifest_, "SELECT domain, relativePath FROM Files WHERE fileID = ?1");
    file.Bind(1, FileIdOf(backupFileName));
    if (!file.Step()) return database;
    const std::string domain(file.Text(0));
    const std::string relativePath(file.Text(1));
    // For relativePath "Library/x.sqlite", the companions are looked up at "Library/x.sqlite-wal"
    // and "Library/x.sqlite-shm" in the same domain.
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
    return file.Step() ? PresentName(file.Text(0)) : std::string();
}

std::string ManifestCompanions::BackupName(std::string_view fileId)
{
    const std::string id(fileId);
    // An id "ab12…" becomes "ab/ab12…". A shorter id is kept whole for IsBackupFileName to judge.
    std::string name = id.size() >= 2 ? id.substr(0, 2) + "/" + id : id;
    return IsBackupFileName(name) ? name : std::string();
}

std::string ManifestCompanions::PresentName(std::string_view fileId) const
{
    const std::string name = BackupName(fileId);
    if (name.empty()) return {};
    std::error_code error;
    // A failed existence check counts as absent.
    return std::filesystem::exists(backupFolder_ + name, error) ? name : std::string();
}

std::vector<ManifestFile> ManifestCompanions::FilesUnder(const std::string& domain, const std::string& folder)
{
    std::vector<ManifestFile> files;
    if (!manifest_) return files;
    // substr over folder.size() characters compares a plain prefix. Only rows with flags 1 or no
    // flags are kept, and the ORDER BY gives the path order.
    Statement rows(*manifest_, "SELECT fileID, relativePath FROM Files WHERE domain = ?1"
                               " AND substr(relativePath, 1, ?2) = ?3 AND COALESCE(flags, 1) = 1 ORDER BY relativePath");
    rows.Bind(1, domain);
    rows.Bind(2, static_cast<std::int64_t>(folder.size()));
    rows.Bind(3, folder);
    while (rows.Step()) {
        std::string name = BackupName(rows.Text(0));
        // Ids that form no backup name are dropped. Unlike companions, presence in the backup
        // folder is not checked here.
        if (!name.empty()) files.push_back({std::string(rows.Text(1)), std::move(name)});
    }
    return files;
}
