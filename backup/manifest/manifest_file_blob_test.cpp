// The keyed-archive "file" blobs of Manifest.db: a real one from an iOS 14 backup and ones
// written by libplist the way iOS archives them.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <memory>
#include <random>
#include <string>

#include "backup/manifest/manifest_file_blob.h"
#include "backup/manifest/tests/backup_builder.h"
#include "backup/manifest/tests/parse_run.h"

namespace {

using namespace backup_builder;

// The fixture backup's Manifest.db, decrypted: AES-256-CBC with the all-zero key its
// ManifestKey unwraps to and a zero IV, no padding.
std::string DecryptedFixtureManifestDb()
{
    const std::string cipher = ReadFile(std::string(TESSALY_TESTDATA_DIR) +
                                        "/encrypted-backup/4f076a9c9ceb8d154775677575a1615d587d29ee/Manifest.db");
    const unsigned char key[32] = {};
    const unsigned char iv[16] = {};
    // The unique_ptr frees the cipher context on every return.
    std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> context(EVP_CIPHER_CTX_new(),
                                                                       EVP_CIPHER_CTX_free);
    std::string plain(cipher.size(), '\0');
    int written = 0;
    EVP_DecryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key, iv);
    // Padding is off, so every block decrypts as data and none is stripped as padding.
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &written,
                      reinterpret_cast<const unsigned char*>(cipher.data()), static_cast<int>(cipher.size()));
    // Output stops at the last whole block, so plain is trimmed to what was written.
    plain.resize(static_cast<std::size_t>(written));
    return plain;
}

std::string FirstFileBlob(const fs::path& database)
{
    sqlite3* raw = nullptr;
    sqlite3_open_v2(database.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    sqlite3_stmt* statement = nullptr;
    // Only the first row's blob is read; a table with no row gives an empty string.
    sqlite3_prepare_v2(db.get(), "select file from Files", -1, &statement, nullptr);
    std::string blob;
    if (sqlite3_step(statement) == SQLITE_ROW) {
        // The blob is copied before finalize, which would free SQLite's buffer.
        blob.assign(static_cast<const char*>(sqlite3_column_blob(statement, 0)),
                    static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
    }
    sqlite3_finalize(statement);
    return blob;
}

class ManifestFileBlobTest : public ::testing::Test {
protected:
    // Before the fixture's reader makes its keys through the library.
    static void SetUpTestSuite() { ASSERT_TRUE(LoadAppleLibraryFrom(TESSALY_PROGRAM_DIR)); }

    ManifestFileFacts Read(const std::string& blob) const
    {
        ManifestFileFacts facts;
        // A nonzero start shows that Read resets the facts instead of leaving old values.
        facts.size = 99;  // whatever was there before is replaced
        reader_.Read(blob.data(), blob.size(), facts);
        return facts;
    }

    const ManifestFileBlobReader reader_;
};

TEST_F(ManifestFileBlobTest, RealBlobOfAnIosBackup)
{
    ScopedTempFolder folder;
    WriteFile(folder.File("Manifest.db"), DecryptedFixtureManifestDb());
    const std::string blob = FirstFileBlob(folder.File("Manifest.db"));
    // Checks that the fixture decrypted to the expected row before its facts are checked.
    ASSERT_EQ(blob.size(), 502u);
    const ManifestFileFacts facts = Read(blob);
    EXPECT_EQ(facts.size, 9u);
    EXPECT_EQ(facts.birth, 1627974948u);
    EXPECT_EQ(facts.lastModified, 1628082463u);
    EXPECT_EQ(facts.lastStatusChange, 1628082509u);
}

TEST_F(ManifestFileBlobTest, SizesAboveFourGibibytesKeepTheirHighBits)
{
    // The sizes straddle the 31- and 32-bit edges: 0x80000000 needs bit 31 and 0x1'0000'0000 needs
    // bit 32, so a 32-bit read would lose them.
    const uint64_t sizes[] = {1, 0x7FFFFFFF, 0x80000000, 0x1'0000'0000, 0x1'2345'6789};
    for (const uint64_t size : sizes) {
        FileFacts written;
        written.relativePath = "Media/DCIM/100APPLE/IMG_0001.MOV";
        written.size = size;
        written.lastModified = 1700000000;
        const ManifestFileFacts facts = Read(KeyedArchiveFileBlob(written));
        EXPECT_EQ(facts.size, size);
        EXPECT_EQ(facts.lastModified, 1700000000u);
        // birth is left at FileFacts' default and must read back unchanged.
        EXPECT_EQ(facts.birth, written.birth);
    }
}

TEST_F(ManifestFileBlobTest, BlobsWithoutTheFileElementReadAsZero)
{
    // A valid blob, cut in half below to make a truncated case.
    const std::string good = KeyedArchiveFileBlob({"a", 5});
    const std::string cases[] = {
        "",
        "not a property list",
        good.substr(0, good.size() / 2),
        // A list whose top is an array, not the archive dictionary.
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><integer>5</integer></array></plist>",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>$objects</key><array>"
        "<string>$null</string></array></dict></plist>",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>$objects</key><array>"
        "<string>$null</string><string>not a dictionary</string></array></dict></plist>",
    };
    // Empty input, text, a truncated list, an array top, a one-element "$objects" and a
    // non-dictionary element 1 must all leave every fact 0.
    for (const std::string& blob : cases) {
        const ManifestFileFacts facts = Read(blob);
        EXPECT_EQ(facts.size, 0u);
        EXPECT_EQ(facts.birth, 0u);
    }
}

TEST_F(ManifestFileBlobTest, RandomDamageToARealBlob)
{
    ScopedTempFolder folder;
    WriteFile(folder.File("Manifest.db"), DecryptedFixtureManifestDb());
    const std::string clean = FirstFileBlob(folder.File("Manifest.db"));
    ASSERT_FALSE(clean.empty());
    // The fixed seed makes each run damage the same bytes.
    std::mt19937 random(7);
    for (int round = 0; round < 500; ++round) {
        std::string blob = clean;
        // Four random bytes are overwritten in each of the 500 rounds.
        for (int i = 0; i < 4; ++i) blob[random() % blob.size()] = static_cast<char>(random());
        // The result is ignored: the round passes as long as Read returns.
        Read(blob);  // any result, never a fault
    }
}

}  // namespace
