// The backups already on the computer: Apple's per-user backup folders and the own backup
// engine's work folders, one LocalBackupInfo per readable backup folder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "backup/local/local_backup_info.h"

// The roots searched, in order: the MobileSync folder under AppDataFolder, the one under
// the home folder, then every existing "qo-Tessalia Temp Backup" work folder of a drive.
std::vector<std::wstring> LocalBackupRoots();

class CLocalBackupList {
public:
    // Searches every root (Refresh). Runs on the UI thread.
    CLocalBackupList();
    CLocalBackupList(const CLocalBackupList&) = delete;
    CLocalBackupList& operator=(const CLocalBackupList&) = delete;

    // Drops every record and reads the backups anew: every root, in order (the MobileSync
    // folder under AppDataFolder, the one under the home folder, then the work folder on
    // each drive), then the folders picked by hand. Pointers to earlier records dangle.
    void Refresh();

    // Reads rootFolder/folderName; appends and returns the record when its Manifest.plist
    // was read, else returns null.
    LocalBackupInfo* AddBackup(const std::wstring& folderName, const std::wstring& rootFolder);
    // AddBackup for a folder the user picked; a readable one is read again by Refresh.
    LocalBackupInfo* AddPickedBackup(const std::wstring& folderName, const std::wstring& rootFolder);

    // Adds every backup folder of the root: a sub-folder named with 40 characters, or one
    // that directly holds a file "Manifest.mbdb" or "Manifest.db".
    void ScanRoot(const std::wstring& rootFolder);

    // The MobileSync folder under AppDataFolder, the first root searched.
    const std::wstring& MobileSyncFolder() const { return mobileSyncFolder_; }
    // The backups in the order they were found.
    const std::vector<std::unique_ptr<LocalBackupInfo>>& Backups() const { return backups_; }

private:
    struct PickedFolder {
        std::wstring folderName;
        std::wstring rootFolder;
    };

    std::wstring mobileSyncFolder_;
    std::vector<std::unique_ptr<LocalBackupInfo>> backups_;
    std::vector<PickedFolder> picked_;
};
