// Order and filing facts of manifest records: the cheap order key must never disagree with a
// byte-by-byte comparison of the file ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "backup/manifest/manifest_record.h"

namespace {

ManifestRecord Made(const std::string& fileId, const std::string& devicePath = "/var/mobile/x")
{
    auto record = std::make_unique<BackupFileRecord>();
    record->fileId.Assign(fileId);
    record->devicePath.Assign(devicePath);
    return MakeManifestRecord(std::move(record));
}

TEST(ManifestRecordTest, FileIdOrderIsByteOrder)
{
    const std::string same8 = "0123abcd";
    // Ids that share their first bytes, differ only in letter case, or are cut short.
    const std::vector<std::string> ids = {
        same8 + std::string(32, 'f'),
        same8 + std::string(31, '0') + "1",
        same8 + std::string(32, '0'),
        "0123ABCD" + std::string(32, '0'),
        "0123abc",
        "",
        "0123abcd",
        std::string(40, 'f'),
        std::string("0123abc\0", 8) + "x",
    };
    for (const std::string& a : ids) {
        for (const std::string& b : ids) {
            EXPECT_EQ(FileIdBefore(Made(a), Made(b)), a < b) << "'" << a << "' '" << b << "'";
        }
    }
}

TEST(ManifestRecordTest, CategoryAndPathHashOfTheDevicePath)
{
    const ManifestRecord sms = Made(std::string(40, 'a'), "/var/mobile/Library/SMS/sms.db");
    EXPECT_EQ(sms.category.kind, BackupFileClass::Category);
    EXPECT_EQ(sms.category.category, 1u);
    EXPECT_EQ(sms.pathHash, DevicePathHash("/var/mobile/Library/SMS/sms.db"));
    EXPECT_EQ(sms.record->devicePath.View(), "/var/mobile/Library/SMS/sms.db");
}

}  // namespace
