/*
 * Picks the folder a device backup is written to. It lists the mounted drives this user can write
 * to, each with its free space and the whole disk it lies on. ChooseBackupDrive prefers a drive
 * whose work folder already holds the device's Status.plist, then the solid-state drive with the
 * most room above the need, then the drive with the most room. SystemBackupDrives reads the live
 * system through the BackupDrives interface, so the choosing functions can be given other lists.
 * FindTempBackupRoot finds the drive holding the device's manifest, and CreateBackupWorkFolder
 * makes the folder with mode 0700.
 */
#include "backup/runner/backup_drives.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "backup/runner/device_id.h"
#include "foundation/diagnostics/log.h"
#include "platform/drives/logical_drives.h"
#include "platform/drives/seek_penalty.h"
#include "platform/folders/create_folder.h"
#include "platform/folders/known_folders.h"
#include "platform/text/utf.h"

namespace {

bool FileExists(const std::string& path)
{
    struct stat status {};
    // Only a regular file counts, so a folder with the same name does not.
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// One "/" between the drive's root and the folder, also at the root of "/": a path that
// begins with "//" reads as a host name in a file URI.
std::string WorkFolderOf(const std::string& root)
{
    // For example, "/" gives "/" plus the name, and "/media/usb" gives "/media/usb/" plus the
    // name.
    return root.ends_with('/') ? root + kBackupWorkFolderName : root + "/" + kBackupWorkFolderName;
}

// The block device the drive's file system lives on: its device node when it has one,
// else the file system's own number.
dev_t BlockDeviceOf(const LogicalDrive& drive)
{
    struct stat node {};
    // A block device node's st_rdev is the major:minor number that sysfs knows. The file system's
    // st_dev is used when there is no such node.
    if (stat(drive.device.c_str(), &node) == 0 && S_ISBLK(node.st_mode)) return node.st_rdev;
    return drive.id;
}

// The whole disk holding the block device ("major:minor" of sysfs read as one number);
// 0 when sysfs does not say.
int PhysicalDiskNumber(dev_t device)
{
    const std::string folder = DiskFolderOfBlockDevice(SysfsRoot(), major(device), minor(device));
    if (folder.empty()) return 0;
    std::ifstream devFile(folder + "/dev");
    unsigned diskMajor = 0;
    unsigned diskMinor = 0;
    char colon = 0;
    if (!(devFile >> diskMajor >> colon >> diskMinor) || colon != ':') return 0;
    // For example, disk 8:0 gives (8 << 16) | 0 = 524288. The major is cut to 15 bits so that the
    // result stays a non-negative int.
    return static_cast<int>(((diskMajor & 0x7FFF) << 16) | (diskMinor & 0xFFFF));
}

std::optional<LogicalDrive> DriveHolding(const std::string& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return std::nullopt;
    // A drive matches when its id equals the st_dev of the file system holding the path.
    for (LogicalDrive& drive : ListLogicalDrives())
        if (drive.id == status.st_dev) return std::move(drive);
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<BackupDriveCandidate>> SystemBackupDrives::List() const
{
    const std::vector<LogicalDrive> logical = ListLogicalDrives();
    // When no drive is reported the result is nullopt, which sends ChooseBackupDrive to
    // FallbackRoot rather than to an empty choice.
    if (logical.empty()) return std::nullopt;
    std::vector<BackupDriveCandidate> drives;
    for (const LogicalDrive& drive : logical) {
        BackupDriveCandidate candidate;
        candidate.root = DriveWorkRoot(drive);
        if (candidate.root.empty()) continue;  // nowhere this user may write
        // The trailing slash is dropped, except from "/" itself, and WorkFolderOf adds it back
        // when joining.
        if (candidate.root.size() > 1 && candidate.root.back() == '/') candidate.root.pop_back();
        candidate.diskNumber = PhysicalDiskNumber(BlockDeviceOf(drive));
        // A drive whose space cannot be read stays in the list without freeBytes, and
        // ChooseBackupDrive skips it.
        if (const std::optional<DriveSpace> space = GetDriveSpace(candidate.root))
            candidate.freeBytes = space->freeBytes;
        drives.push_back(std::move(candidate));
    }
    return drives;
}

SeekPenalty SystemBackupDrives::DiskSeekPenalty(const BackupDriveCandidate& drive) const
{
    const std::optional<LogicalDrive> logical = DriveHolding(drive.root);
    return logical ? GetSeekPenalty(*logical) : SeekPenalty::Unknown;
}

std::string SystemBackupDrives::FallbackRoot() const
{
    const std::string home = UserProfileFolder();
    return home.empty() ? TempFolder() : home;
}

std::wstring ChooseBackupDrive(const BackupDrives& drives, const std::wstring& uniqueDeviceId, uint64_t neededBytes)
{
    // An invalid device id gives an empty result before any drive is looked at.
    if (!IsValidUniqueDeviceId(uniqueDeviceId)) return std::wstring();
    const std::optional<std::vector<BackupDriveCandidate>> listed = drives.List();
    if (!listed) return Utf8ToWide(WorkFolderOf(drives.FallbackRoot()));

    std::vector<BackupDriveInfo> records;
    bool havePrevious = false;
    int previousDisk = 0;
    uint8_t previousFlag = 0;
    for (const BackupDriveCandidate& drive : *listed) {
        if (!drive.freeBytes || drive.root.empty()) continue;
        BackupDriveInfo record{0, drive.diskNumber, *drive.freeBytes, Utf8ToWide(drive.root)};
        // One question per run of drives on the same disk.
        if (!havePrevious || drive.diskNumber != previousDisk)
            previousFlag = drives.DiskSeekPenalty(drive) == SeekPenalty::None ? 1 : 0;
        record.solidState = previousFlag;
        havePrevious = true;
        previousDisk = drive.diskNumber;
        WriteLogLine(L"[%ls] - %d - SSD=%d - Size=%llu", record.driveRoot.c_str(), record.diskNumber,
                     record.solidState, static_cast<unsigned long long>(record.freeBytes));
        records.push_back(std::move(record));
    }

    const std::string udid = WideToUtf8(uniqueDeviceId);
    for (const BackupDriveInfo& record : records) {
        const std::string folder = WorkFolderOf(WideToUtf8(record.driveRoot));
        // A drive holding this device's Status.plist is returned first, in listing order, before
        // free space is considered.
        if (FileExists(folder + "/" + udid + "/Status.plist")) return Utf8ToWide(folder);
    }
    if (records.empty()) return std::wstring();
    // stable_sort keeps the listing order among drives with equal free space.
    std::stable_sort(records.begin(), records.end(),
                     [](const BackupDriveInfo& a, const BackupDriveInfo& b) { return a.freeBytes > b.freeBytes; });
    // For example, with a 50 GB SSD and a 200 GB disk and 80 GB needed, the sorted order is disk
    // then SSD. 50 > 80 fails, so the 200 GB disk is chosen as the first entry.
    auto chosen = std::find_if(records.begin(), records.end(), [neededBytes](const BackupDriveInfo& record) {
        return record.solidState == 1 && record.freeBytes > neededBytes;
    });
    if (chosen == records.end()) chosen = records.begin();
    return Utf8ToWide(WorkFolderOf(WideToUtf8(chosen->driveRoot)));
}

std::wstring FindTempBackupRoot(const BackupDrives& drives, const std::wstring& uniqueDeviceId)
{
    if (!IsValidUniqueDeviceId(uniqueDeviceId)) return std::wstring();
    const std::optional<std::vector<BackupDriveCandidate>> listed = drives.List();
    if (!listed) return std::wstring();
    const std::string udid = WideToUtf8(uniqueDeviceId);
    for (const BackupDriveCandidate& drive : *listed) {
        if (drive.root.empty()) continue;
        const std::string folder = WorkFolderOf(drive.root);
        // Either manifest file name marks a backup folder for this device.
        if (FileExists(folder + "/" + udid + "/Manifest.db") || FileExists(folder + "/" + udid + "/Manifest.mbdb"))
            return Utf8ToWide(folder);
    }
    return std::wstring();
}

bool CreateBackupWorkFolder(const std::wstring& folder)
{
    const int error = CreateFolderPath(WideToUtf8(folder), 0700);
    struct stat status {};
    // EEXIST counts as success only when the path is a directory, so a file standing in its place
    // fails.
    return (error == 0 || error == EEXIST) && stat(WideToUtf8(folder).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}
