// One backup folder found on the computer, with the facts of its "Manifest.plist".
#pragma once

#include <cstdint>
#include <string>

struct LocalBackupInfo {
    // An empty record, for reading a Manifest.plist alone.
    LocalBackupInfo() = default;
    // Reads the backup folder rootFolder/folderName: its date and its Manifest.plist.
    LocalBackupInfo(const std::wstring& rootFolder, const std::wstring& folderName);

    // Fills the encrypted flag, the four device facts and the WeChat version from the
    // property list at the path; true when it parsed and holds the "Lockdown" dictionary.
    // Reads through the Apple-library session's CoreFoundation entries: false while they
    // are not loaded.
    bool ReadManifestPlist(const std::string& path);

    std::string rootFolder;    // the root the backup was found in, ending with "/"
    std::string backupFolder;  // the backup's own folder: the root and the folder name
    std::string folderName;    // normally the device's UniqueDeviceID
    std::string deviceName;    // "Lockdown" facts of Manifest.plist, UTF-8, empty when missing
    std::string productType;
    std::string productVersion;
    std::string serialNumber;
    std::string backupDate;     // FormatBackupDate of the backup's date; empty when it has none
    std::string wechatVersion;  // "CFBundleVersion" of Applications/com.tencent.xin
    uint8_t isEncrypted = 0;    // 1 when "IsEncrypted" is true
    uint8_t readOk = 0;         // 1 when ReadManifestPlist succeeded
};
