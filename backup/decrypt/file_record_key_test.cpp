/*
 * Tests ReadFileRecordKey two ways. Well-formed archives come from FileRecordArchive with
 * SyntheticFile settings. Hand-written XML archives each break one part of the layout and must
 * read as kDamaged.
 */
#include "backup/decrypt/file_record_key.h"

#include <gtest/gtest.h>

#include <plist/plist.h>

#include <string>
#include <vector>

#include "backup/decrypt/tests/encrypted_backup_builder.h"

namespace {

using Kind = FileRecordKey::Kind;

// This is the wrapped key every encrypted case expects back unchanged. Its 40 bytes lie within the
// accepted range, since those cases read as kEncrypted.
const std::vector<std::uint8_t> kWrapped(40, 0x5A);

// The default size of 9 is the value checked in every encrypted case.
std::vector<std::uint8_t> Archive(SyntheticFile file, std::uint64_t size = 9)
{
    return FileRecordArchive(file, size, kWrapped);
}

std::vector<std::uint8_t> XmlArchive(const std::string& objects)
{
    // "$top"/"root" is UID 1 and "$objects"[0] is "$null". The first object passed in therefore
    // sits at index 1 and the second at index 2, which is the index the EncryptionKey UIDs below
    // name.
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
        "<key>$top</key><dict><key>root</key><dict><key>CF$UID</key><integer>1</integer></dict></dict>"
        "<key>$objects</key><array><string>$null</string>" +
        objects + "</array></dict></plist>";
    return {xml.begin(), xml.end()};
}

TEST(FileRecordKey, ReadsTheKindsOfRecords)
{
    struct Case {
        const char* name;
        SyntheticFile file;
        Kind kind;
        std::uint32_t protectionClass;
    };
    SyntheticFile byReference{.fileId = "", .keyByReference = true};
    SyntheticFile noClass{.fileId = "", .protectionClass = std::nullopt};  // key prefix says 3
    SyntheticFile classSix{.fileId = "", .protectionClass = 6};
    // Every case except classSix expects class 3: either the builder's default "ProtectionClass"
    // or the key's prefix.
    const Case cases[] = {
        {"inline key", SyntheticFile{}, Kind::kEncrypted, 3},
        {"key by reference", byReference, Kind::kEncrypted, 3},
        {"class from the key prefix", noClass, Kind::kEncrypted, 3},
        {"class from ProtectionClass", classSix, Kind::kEncrypted, 6},
        {"directory", SyntheticFile{.kind = SyntheticFile::Kind::kDirectory}, Kind::kDirectory, 0},
        {"link", SyntheticFile{.kind = SyntheticFile::Kind::kLink}, Kind::kNoData, 0},
        {"no key", SyntheticFile{.kind = SyntheticFile::Kind::kNoKey}, Kind::kNoData, 0},
    };
    for (const auto& c : cases) {
        const FileRecordKey record = ReadFileRecordKey(Archive(c.file));
        EXPECT_EQ(record.kind, c.kind) << c.name;
        // Class, key and size are only filled for kEncrypted, so the other kinds are checked by
        // kind alone.
        if (c.kind != Kind::kEncrypted)
            continue;
        EXPECT_EQ(record.protectionClass, c.protectionClass) << c.name;
        EXPECT_EQ(record.wrappedKey, kWrapped) << c.name;
        EXPECT_EQ(record.size, 9u) << c.name;
    }
}

TEST(FileRecordKey, DamagedRecords)
{
    // The UID 2 points at the second object after the root dictionary.
    const std::string key = "<key>EncryptionKey</key><dict><key>CF$UID</key><integer>2</integer></dict>";
    const std::string size = "<key>Size</key><integer>9</integer>";
    const std::string goodData = "<data>AwAAAFpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWlo=</data>";
    struct Case {
        const char* name;
        std::vector<std::uint8_t> archive;
    };
    // "root out of range" has only "$null" at index 0, so UID 1 falls past the end. "key object
    // out of range" has no object at index 2. In "NS.data reference to itself", the single hop
    // lands back on the same dictionary, which holds no data bytes. "EncryptionKey not a UID" has
    // the key present, so the record is not kNoData, but the UID read fails.
    const Case cases[] = {
        {"not a property list", {'j', 'u', 'n', 'k'}},
        {"empty", {}},
        {"binary prefix only", {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0}},
        {"root out of range", XmlArchive("")},
        {"root not a dictionary", XmlArchive("<string>x</string>")},
        {"no Size", XmlArchive("<dict>" + key + "</dict><dict><key>NS.data</key>" + goodData + "</dict>")},
        {"key object out of range", XmlArchive("<dict>" + key + size + "</dict>")},
        {"NS.data missing", XmlArchive("<dict>" + key + size + "</dict><dict/>")},
        {"NS.data reference to itself",
         XmlArchive("<dict>" + key + size +
                    "</dict><dict><key>NS.data</key><dict><key>CF$UID</key><integer>2</integer></dict></dict>")},
        {"key too short", XmlArchive("<dict>" + key + size + "</dict><dict><key>NS.data</key><data>AwAAAFpa</data></dict>")},
        {"EncryptionKey not a UID", XmlArchive("<dict><key>EncryptionKey</key><integer>2</integer>" + size + "</dict>")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadFileRecordKey(c.archive).kind, Kind::kDamaged) << c.name;

    // The same layout with every part in place reads.
    const auto good = XmlArchive("<dict>" + key + size + "</dict><dict><key>NS.data</key>" + goodData + "</dict>");
    EXPECT_EQ(ReadFileRecordKey(good).kind, Kind::kEncrypted);
}

}  // namespace
