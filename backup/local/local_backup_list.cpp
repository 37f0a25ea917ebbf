#include "backup/local/local_backup_list.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "foundation/settings/process_values.h"
#include "platform/text/utf.h"
#include "platform/drives/logical_drives.h"
#include "platform/folders/known_folders.h"

namespace {

namespace fs = std::filesystem;

// The own backup engine's work folder on each drive.
constexpr char kWorkFolderName[] = "qo-Tessalia Temp Backup";
// A backup folder named after a device identifier is taken without looking inside.
constexpr std::size_t kDeviceIdLength = 40;

// Names of the sub-folders of a folder, in byte order so that the listing does not depend
// on the file system's order; empty when the folder cannot be enumerated.
std::vector<std::string> SubfolderNames(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_directory(error)) names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// True when the folder directly holds a file (not a folder) named exactly as a manifest.
bool HoldsManifestFile(const fs::path& folder)
{
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if ((name == "Manifest.mbdb" || name == "Manifest.db") && !it->is_directory(error)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<std::wstring> LocalBackupRoots()
{
    std::vector<std::wstring> roots = {AppDataFolder + L"/Apple Computer/MobileSync/backup"};
    // The Windows user-profile folder is the home folder here.
    if (const std::string home = UserProfileFolder(); !home.empty()) {
        roots.push_back(Utf8ToWide(home) + L"/Apple/MobileSync/backup");
    }
    // A drive's work folders lie where the backup runner puts them: at its root when this
    // user may write there, else in the home folder on that drive.
    for (const LogicalDrive& drive : ListLogicalDrives()) {
        const std::string workRoot = DriveWorkRoot(drive);
        if (workRoot.empty()) continue;
        const fs::path workFolder = fs::path(workRoot) / kWorkFolderName;
        std::error_code error;
        if (fs::is_directory(workFolder, error)) roots.push_back(Utf8ToWide(workFolder.string()));
    }
    return roots;
}

CLocalBackupList::CLocalBackupList() { Refresh(); }

void CLocalBackupList::Refresh()
{
    backups_.clear();
    const std::vector<std::wstring> roots = LocalBackupRoots();
    mobileSyncFolder_ = roots.front();
    for (const std::wstring& root : roots) ScanRoot(root);
    for (const PickedFolder& folder : picked_) {
        const std::string path = WideToUtf8(folder.rootFolder) + "/" + WideToUtf8(folder.folderName);
        const bool listed = std::any_of(backups_.begin(), backups_.end(), [&](const auto& backup) {
            return fs::path(backup->backupFolder).lexically_normal() == fs::path(path).lexically_normal();
        });
        if (!listed) AddBackup(folder.folderName, folder.rootFolder);
    }
}

LocalBackupInfo* CLocalBackupList::AddBackup(const std::wstring& folderName,
                                             const std::wstring& rootFolder)
{
    auto info = std::make_unique<LocalBackupInfo>(rootFolder, folderName);
    if (!info->readOk) return nullptr;
    backups_.push_back(std::move(info));
    return backups_.back().get();
}

LocalBackupInfo* CLocalBackupList::AddPickedBackup(const std::wstring& folderName, const std::wstring& rootFolder)
{
    LocalBackupInfo* backup = AddBackup(folderName, rootFolder);
    const bool known = std::any_of(picked_.begin(), picked_.end(), [&](const PickedFolder& folder) {
        return folder.folderName == folderName && folder.rootFolder == rootFolder;
    });
    if (backup != nullptr && !known) picked_.push_back({folderName, rootFolder});
    return backup;
}

void CLocalBackupList::ScanRoot(const std::wstring& rootFolder)
{
    const fs::path root(WideToUtf8(rootFolder));
    for (const std::string& name : SubfolderNames(root)) {
        const std::wstring wideName = Utf8ToWide(name);
        if (Utf16Length(wideName) == kDeviceIdLength || HoldsManifestFile(root / name)) {
            AddBackup(wideName, rootFolder);
        }
    }
}
