// The real encrypted backup of the fixtures: 10,000,000 PBKDF2-HMAC-SHA256 rounds, so one
// test only.
#include <crypto++/hex.h>
#include <crypto++/sha.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "backup/decrypt/backup_decryptor.h"
#include "backup/decrypt/tests/encrypted_backup_builder.h"
#include "platform/testing/scoped_temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Hashes the bytes with SHA-256 and returns the digest as lowercase hex. The false argument to
// HexEncoder turns uppercase off, so the digest matches the expected lowercase string.
std::string Sha256Hex(const std::string& bytes)
{
    std::string digest;
    CryptoPP::SHA256 hash;
    CryptoPP::StringSource(bytes, true,
                           new CryptoPP::HashFilter(hash, new CryptoPP::HexEncoder(
                                                              new CryptoPP::StringSink(digest), false)));
    return digest;
}

TEST(EncryptedFixture, DecryptsTheWholeBackup)
{
    const ScopedTempFolder temp;
    const std::string output = temp.Path();
    const std::string id = "4f076a9c9ceb8d154775677575a1615d587d29ee";

    // The four ASCII bytes are passed without a terminator.
    SecretBytes password(reinterpret_cast<const std::uint8_t*>("0000"), 4);
    bool accepted = false;
    CBackupDecryptor decryptor;
    // The major iOS version 14 is passed directly, as IosMajorVersion would give it for "14.x".
    const bool decrypted = decryptor.Decrypt(TESSALY_TESTDATA_DIR "/encrypted-backup/" + id + "/",
                                             output, password, 14, accepted);
    EXPECT_TRUE(decrypted);
    EXPECT_TRUE(accepted);

    const std::string db = ReadFileText(output + "/Manifest.db");
    // Manifest.db is binary, so it is compared by its size and SHA-256 digest rather than by its
    // text.
    EXPECT_EQ(db.size(), 8192u);
    EXPECT_EQ(Sha256Hex(db), "905647be84ba9e377499a6bbecfeb61e6a949b0188f36bcba4ed2fccde58efd7");
    EXPECT_EQ(ReadFileText(output + "/57/5727bd1c5fa1055e15d8b4a75a74793c84b5ffdc"), "Test data");
    // Exactly one payload file is decrypted and none fails.
    EXPECT_EQ(decryptor.Statistics().filesDecrypted, 1u);
    EXPECT_EQ(decryptor.Statistics().filesFailed, 0u);
    EXPECT_TRUE(fs::exists(output + "/Manifest.plist"));
}

}  // namespace
