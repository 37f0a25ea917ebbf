// Where device backups go: the work folder "qo-Tessalia Temp Backup" at the root of a
// local drive (the drive's mount point, or the user's home on that drive when the mount
// point is not writable), chosen by the device's earlier backup, then by speed and room.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/drives/seek_penalty.h"

inline constexpr char kBackupWorkFolderName[] = "qo-Tessalia Temp Backup";

// One drive as the system lists it.
struct BackupDriveCandidate {
    std::string root;                   // where work folders go, no trailing slash
    int diskNumber = 0;                 // the physical disk under it; 0 when unknown
    std::optional<uint64_t> freeBytes;  // free to this user; nothing when unreadable
};

// One drive that may take the backup.
struct BackupDriveInfo {
    uint8_t solidState = 0;  // 1 when the disk pays no seek penalty
    int diskNumber = 0;
    uint64_t freeBytes = 0;
    std::wstring driveRoot;
};

class BackupDrives {
public:
    virtual ~BackupDrives() = default;
    // The drives in the system's order; nothing when the list cannot be read.
    virtual std::optional<std::vector<BackupDriveCandidate>> List() const = 0;
    virtual SeekPenalty DiskSeekPenalty(const BackupDriveCandidate& drive) const = 0;
    // Where the work folder goes when there is no drive list: the user's home.
    virtual std::string FallbackRoot() const = 0;
};

// The mounted local drives of the system; a system that lists none (a container whose
// root is no block device) counts as one whose list cannot be read.
class SystemBackupDrives final : public BackupDrives {
public:
    std::optional<std::vector<BackupDriveCandidate>> List() const override;
    SeekPenalty DiskSeekPenalty(const BackupDriveCandidate& drive) const override;
    std::string FallbackRoot() const override;
};

// The work folder for the device's backup (a drive root + "/" + kBackupWorkFolderName):
// the one that already holds the device's "Status.plist"; else, by free bytes largest
// first, the first solid-state drive with strictly more free bytes than needed; else the
// drive with the most free bytes. The fallback root's folder when there is no drive list;
// empty when no drive's free space can be read or the device id is not one.
std::wstring ChooseBackupDrive(const BackupDrives& drives, const std::wstring& uniqueDeviceId, uint64_t neededBytes);

// The first drive's work folder whose folder of the device holds "Manifest.db" or
// "Manifest.mbdb": an earlier backup of the device. Empty when there is none.
std::wstring FindTempBackupRoot(const BackupDrives& drives, const std::wstring& uniqueDeviceId);

// Creates the work folder (and missing parents), readable by this user only: it holds the
// user's data in the clear. True when the folder exists afterwards.
bool CreateBackupWorkFolder(const std::wstring& folder);
