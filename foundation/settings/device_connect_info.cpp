/*
 * Defines the one process-wide device record and three references bound to its members, so reading
 * or assigning theBackupRoot, theBackupFolder or theDeviceVersion acts on theCurrentDevice itself.
 */
#include "foundation/settings/device_connect_info.h"

DeviceConnectInfo theCurrentDevice;
std::wstring& theBackupRoot = theCurrentDevice.backupRoot;
std::wstring& theBackupFolder = theCurrentDevice.backupFolder;
std::wstring& theDeviceVersion = theCurrentDevice.ProductVersion;

// Copies member by member; with copyFolders false the target keeps its own two folder texts,
// whatever the source holds.
void DeviceConnectInfo::CopyFrom(const DeviceConnectInfo& source, bool copyFolders)
{
    device = source.device;
    result = source.result;
    UniqueDeviceID = source.UniqueDeviceID;
    DeviceName = source.DeviceName;
    ProductType = source.ProductType;
    ProductVersion = source.ProductVersion;
    SerialNumber = source.SerialNumber;
    encrypted = source.encrypted;
    usedSize = source.usedSize;
    if (copyFolders) {
        backupRoot = source.backupRoot;
        backupFolder = source.backupFolder;
    }
}
