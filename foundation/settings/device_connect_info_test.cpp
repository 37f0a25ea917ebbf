/*
 * Checks that CopyFrom copies every other member in both modes but the two folder texts only when
 * asked, and that the three named references are the global record's own members.
 */
#include "foundation/settings/device_connect_info.h"

#include <gtest/gtest.h>

namespace {

DeviceConnectInfo SampleRecord()
{
    DeviceConnectInfo info;
    // Only a distinct non-null address: the tests compare it and never follow it.
    info.device = &info;
    info.result = -21;
    info.UniqueDeviceID = L"0123456789abcdef0123456789abcdef01234567";
    info.DeviceName = L"Ann's \"phone\"";
    info.ProductType = L"iPhone10,3";
    info.ProductVersion = L"13.2";
    info.SerialNumber = L"SN";
    info.usedSize = 1ull << 40;
    info.backupRoot = L"/b/";
    info.backupFolder = L"/b/0123/";
    info.encrypted = 1;
    return info;
}

TEST(DeviceConnectInfo, CopyFromTakesTheFoldersOnlyWhenAsked)
{
    const DeviceConnectInfo source = SampleRecord();
    // Each target starts with folders of its own, so the false case can show they were left
    // untouched while the rest was still copied.
    for (const bool copyFolders : {false, true}) {
        DeviceConnectInfo target;
        target.backupRoot = L"/old/";
        target.backupFolder = L"/old/x/";
        target.CopyFrom(source, copyFolders);
        EXPECT_EQ(target.device, source.device);
        EXPECT_EQ(target.result, -21);
        EXPECT_EQ(target.UniqueDeviceID, source.UniqueDeviceID);
        EXPECT_EQ(target.DeviceName, source.DeviceName);
        EXPECT_EQ(target.ProductType, source.ProductType);
        EXPECT_EQ(target.ProductVersion, source.ProductVersion);
        EXPECT_EQ(target.SerialNumber, source.SerialNumber);
        EXPECT_EQ(target.usedSize, source.usedSize);
        EXPECT_EQ(target.encrypted, 1);
        EXPECT_EQ(target.backupRoot, copyFolders ? L"/b/" : L"/old/");
        EXPECT_EQ(target.backupFolder, copyFolders ? L"/b/0123/" : L"/old/x/");
    }
}

TEST(DeviceConnectInfo, TheNamedTextsAreThoseOfTheCurrentDevice)
{
    theCurrentDevice.CopyFrom(SampleRecord(), true);
    EXPECT_EQ(theBackupRoot, L"/b/");
    EXPECT_EQ(theBackupFolder, L"/b/0123/");
    EXPECT_EQ(theDeviceVersion, L"13.2");
    // Assigning through the reference must show up in the global record, which proves it is an
    // alias and not a copy.
    theBackupFolder = L"/c/0123/";
    EXPECT_EQ(theCurrentDevice.backupFolder, L"/c/0123/");
    // Resets the global so later tests find a default record with empty texts.
    theCurrentDevice = DeviceConnectInfo{};
    EXPECT_TRUE(theBackupRoot.empty());
}

} // namespace
