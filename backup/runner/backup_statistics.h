// The statistics report of a device backup: once per device model, system version and
// outcome, the signed query of the statistics endpoint with the outcome, the device's
// model, system version and used size, the WeChat version of the new backup and who sends
// it. Nothing that names the device or its owner (identifier, serial number, device name)
// and no password is part of it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The product number of the statistics service.
inline constexpr int kBackupStatsProductId = 21;

// Hands the signed https address to the network (the program's HTTP text fetch; a recorder
// in tests). The answer is not used.
using BackupStatsSender = std::function<void(const std::wstring& url)>;

// The program's sender: the HTTP text fetch of the network client.
BackupStatsSender NetworkBackupStatsSender();

// The device facts the report is made of, taken when the backup started.
struct BackupStatsDevice {
    std::wstring productType;
    std::wstring productVersion;
    uint64_t usedSize = 0;       // bytes
    std::wstring backupFolder;   // the device's backup folder, ending with "/"
};

// Records the combination (AddBackupInfo) and, only when it is new and written, sends the
// request: "backup_size", "device_model", "device_version", "error_code", "os",
// "product_id", "state", "uid", "version" and "wx_version", escaped and signed. A
// statistics endpoint that is not https records and sends nothing.
void SendBackupStatistics(int state, int errorCode, const BackupStatsDevice& device, const std::string& uid,
                          const BackupStatsSender& send);
