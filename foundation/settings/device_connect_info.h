// The record of one connected device or opened backup, and the process-wide record of the
// one the program works on now.
#pragma once

#include <cstdint>
#include <string>

struct DeviceConnectInfo {
    // Copies device, result, the five texts, encrypted and usedSize; backupRoot and
    // backupFolder only when copyFolders is set.
    void CopyFrom(const DeviceConnectInfo& source, bool copyFolders);

    void* device = nullptr;      // the device reference of the notification layer
    std::int32_t result = 0;     // 0 read; -21 lockdown handshake failed; -2 failed, id not 40 long
    std::wstring UniqueDeviceID;
    std::wstring DeviceName;     // typographic double quotes already made straight
    std::wstring ProductType;
    std::wstring ProductVersion; // dotted; its leading integer is the system's major version
    std::wstring SerialNumber;
    std::uint64_t usedSize = 0;  // bytes of user data on the device; 0 when not read
    std::wstring backupRoot;     // the folder of device backups, trailing slash
    std::wstring backupFolder;   // backupRoot + UniqueDeviceID + "/"
    std::int32_t encrypted = 0;  // the opened backup is encrypted (the main window's flag)
};

// Written on the UI thread before a backup or parse starts and by the backup runner when it
// picks the backup folder; read by the workers that start after that.
extern DeviceConnectInfo theCurrentDevice;
// Names of three of its texts.
extern std::wstring& theBackupRoot;
extern std::wstring& theBackupFolder;
extern std::wstring& theDeviceVersion;
