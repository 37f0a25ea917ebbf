/*
 * Drives CBackupDecryptor::Decrypt end to end over backups that EncryptedBackupBuilder makes in a
 * temporary folder. The tests cover exact plaintext lengths and file modes, per-file failure and
 * missing counts, and the flat layout before version 10. They also cover each refusal, with its
 * passwordAccepted flag, Damage() and FileListDamaged(). Each test builds with Build, then calls
 * Run, which also checks that the caller's password buffer comes back empty.
 */
#include "backup/decrypt/backup_decryptor.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "backup/decrypt/tests/encrypted_backup_builder.h"
#include "platform/plist/plist_lookup.h"
#include "platform/plist/property_list.h"
#include "platform/testing/scoped_temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Damage = SyntheticFile::Damage;
using FileKind = SyntheticFile::Kind;

// A 40-character id: first, then 39 copies of fill. For example, Id('a', '3') is "a" followed by
// 39 "3"s, and its prefix folder is "a3".
std::string Id(char first, char fill = '0')
{
    std::string id(40, fill);
    id[0] = first;
    return id;
}

class BackupDecryptorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The backup sits in a folder named by a 40-character id. The output folder exists before
        // each run, as Decrypt requires.
        backup_ = root_ + "/backup/" + Id('d', 'e');
        output_ = root_ + "/work/out";
        fs::create_directories(output_);
    }

    void Build(const SyntheticBackupOptions& options, const std::vector<SyntheticFile>& files)
    {
        EncryptedBackupBuilder builder(backup_, options);
        for (const auto& file : files)
            builder.AddFile(file);
        builder.Finish();
    }

    bool Run(const std::string& password, int iosMajorVersion, bool& accepted)
    {
        SecretBytes secret(reinterpret_cast<const std::uint8_t*>(password.data()), password.size());
        // Decrypt wants the backup folder with a trailing slash.
        const bool result = decryptor_.Decrypt(backup_ + "/", output_, secret, iosMajorVersion, accepted);
        EXPECT_EQ(secret.size(), 0u) << "the caller's password is taken and wiped";
        return result;
    }

    std::string Out(const std::string& relative) const { return output_ + "/" + relative; }
    // Mirrors the layout from version 10 on, with its two-character prefix folder.
    std::string OutFile(const std::string& id) const { return Out(id.substr(0, 2) + "/" + id); }

    CBackupDecryptor decryptor_;
    // Members initialize in declaration order, so temp_ exists before root_ reads its path.
    ScopedTempFolder temp_;
    const std::string root_ = temp_.Path();
    std::string backup_;
    std::string output_;
};

// Exact plaintext lengths around the block size and across the streaming buffer, keys
// inline and by reference, the class from the key prefix, and rows with nothing to decrypt.
TEST_F(BackupDecryptorTest, DecryptsEveryFileToItsRealLength)
{
    // 0 and 1 byte, the three lengths around one 16-byte block, 100, and 2^20 + 5 = 1048581 bytes.
    const std::vector<std::size_t> sizes = {0, 1, 15, 16, 17, 100, (1u << 20) + 5};
    std::vector<SyntheticFile> files;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        std::string content(sizes[i], '\0');
        // Bytes are b * 7 + i, cut to char, so each file differs from its neighbours.
        for (std::size_t b = 0; b < content.size(); ++b)
            content[b] = static_cast<char>(b * 7 + i);
        // Fill '0' + i gives prefix folders a0 to a6. Even i names class 3 and odd i none, and i =
        // 0, 3 and 6 store the key by reference.
        files.push_back({.fileId = Id('a', static_cast<char>('0' + i)), .content = content,
                         .protectionClass = i % 2 ? std::optional<std::uint32_t>{} : std::optional<std::uint32_t>{3},
                         .keyByReference = i % 3 == 0});
    }
    // Three rows with nothing to decrypt; they must leave no file and stay out of the counts.
    files.push_back({.fileId = Id('b'), .kind = FileKind::kDirectory});
    files.push_back({.fileId = Id('c'), .kind = FileKind::kLink});
    files.push_back({.fileId = Id('e'), .kind = FileKind::kNoKey});
    Build({}, files);

    bool accepted = false;
    // Version 14 selects the prefix-folder layout.
    ASSERT_TRUE(Run("secret", 14, accepted));
    EXPECT_TRUE(accepted);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(ReadFileText(OutFile(files[i].fileId)), files[i].content) << sizes[i];
        struct stat info {};
        ASSERT_EQ(stat(OutFile(files[i].fileId).c_str(), &info), 0);
        // Payload files are owner read/write only.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    // A directory row gets its two-character folder and no file.
    EXPECT_TRUE(fs::is_directory(Out("b0")));
    EXPECT_FALSE(fs::exists(OutFile(Id('b'))));
    EXPECT_FALSE(fs::exists(OutFile(Id('c'))));
    struct stat folder {};
    ASSERT_EQ(stat(Out("a0").c_str(), &folder), 0);
    // Prefix folders are owner-only as well.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    const DecryptStatistics& stats = decryptor_.Statistics();
    // Seven files decrypt; the three rows with nothing to decrypt add nothing.
    EXPECT_EQ(stats.filesDecrypted, sizes.size());
    EXPECT_EQ(stats.filesFailed, 0u);
    std::uint64_t payload = 0;
    for (const auto size : sizes)
        payload += size;
    // The payload sum is 0 + 1 + 15 + 16 + 17 + 100 + 1048581 = 1048730, plus the decrypted
    // database.
    EXPECT_EQ(stats.bytesWritten, payload + fs::file_size(Out("Manifest.db")));

    // The copy reads like an unencrypted backup: a whole database and a binary plist.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(Out("Manifest.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* check = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(db);
    // The page cut leaves a multiple of 4096 bytes here.
    EXPECT_EQ(fs::file_size(Out("Manifest.db")) % 4096, 0u);

    const std::string plist = ReadFileText(Out("Manifest.plist"));
    // rfind at position 0 is a prefix test: the file starts with the binary plist magic.
    ASSERT_EQ(plist.rfind("bplist00", 0), 0u);
    const CfRef manifest = CfParsePropertyList({reinterpret_cast<const std::uint8_t*>(plist.data()), plist.size()});
    EXPECT_EQ(CfBooleanValue(manifest.Get(), "IsEncrypted"), false);
    EXPECT_FALSE(CfDataValue(manifest.Get(), "BackupKeyBag").empty());
    // Nested data of the original survive the rewrite.
    EXPECT_EQ(CfStringValue(CfDictionaryValue(manifest.Get(), "Lockdown"), "ProductVersion"), "14.1");
    // Decrypt writes no Info.plist.
    EXPECT_FALSE(fs::exists(Out("Info.plist")));
}

// Failed files are counted and leave no output, the rest still decrypts, and a hostile
// file id never becomes a path. A listed file that the folder lacks is counted apart, as
// missing, even when it has no usable key either: nothing failed to decrypt.
TEST_F(BackupDecryptorTest, CountsFailedFilesAndStaysInTheOutputFolder)
{
    // 19 characters of path steps plus 21 letters make 40, the length IsFileId wants, so only its
    // hex test refuses this id.
    const std::string hostile = "../../../../escaped" + std::string(21, 'a');
    Build({}, {{.fileId = Id('1'), .content = "kept"},
               {.fileId = Id('2'), .content = "missing", .damage = Damage::kMissing},
               {.fileId = Id('6'), .content = "missing, class 12 has no key", .damage = Damage::kMissing,
                .protectionClass = 12},
               {.fileId = Id('3'), .content = "shortened by a block", .damage = Damage::kShortened},
               {.fileId = Id('4'), .content = "wrong key", .damage = Damage::kWrongKey},
               {.fileId = Id('5'), .content = "class 9 has no key", .protectionClass = 12},
               {.fileId = hostile, .content = "outside"},
               {.fileId = "abc", .content = "short id"}});
    bool accepted = false;
    ASSERT_TRUE(Run("secret", 14, accepted));
    EXPECT_EQ(ReadFileText(OutFile(Id('1'))), "kept");
    for (const char first : {'2', '3', '4', '5', '6'})
        EXPECT_FALSE(fs::exists(OutFile(Id(first)))) << first;
    // One file decrypts. Five fail: 3 shortened, 4 with the wrong key, 5 with class 12 and no key,
    // plus the hostile id and the short id. Files 2 and 6 are missing.
    EXPECT_EQ(decryptor_.Statistics().filesDecrypted, 1u);
    EXPECT_EQ(decryptor_.Statistics().filesFailed, 5u);
    EXPECT_EQ(decryptor_.Statistics().filesMissing, 2u);
    EXPECT_FALSE(fs::exists(root_ + "/escaped" + std::string(21, 'a')));
    // Every path the run created under the work folder lies inside the output folder.
    for (const auto& entry : fs::recursive_directory_iterator(root_ + "/work"))
        EXPECT_EQ(entry.path().string().rfind(output_, 0), 0u) << entry.path();
}

TEST_F(BackupDecryptorTest, LayoutBeforeIos10HasNoPrefixFolders)
{
    SyntheticBackupOptions options;
    options.iosMajorVersion = 9;
    Build(options, {{.fileId = Id('7'), .content = "old layout"}});
    bool accepted = false;
    ASSERT_TRUE(Run("secret", 9, accepted));
    // Before version 10, the file sits directly in the output folder.
    EXPECT_EQ(ReadFileText(Out(Id('7'))), "old layout");
    EXPECT_FALSE(fs::exists(Out("70")));
}

// One refusal: the builder options it varies, the password tried, and the expected flag and
// damage.
struct RefusalCase {
    const char* name;
    const char* password;
    bool withManifestKey;
    std::uint32_t dpic;
    std::uint32_t iter;
    std::uint32_t manifestClass;
    bool accepted;
    KeyDataDamage damage;
};

// Each way Decrypt gives false, with the flag that decides between asking the password
// again (not accepted) and closing the dialog (accepted), and the damage that ends it with
// its own message. The password counts as accepted only once it unwrapped a class key.
TEST_F(BackupDecryptorTest, RefusalsAndThePasswordAcceptedFlag)
{
    // "Secret" differs from the password that succeeds elsewhere only in case. DPIC 0 and ITER
    // 100,000,001 are iteration counts out of range. Class 12 has no key, and the password has
    // already unwrapped one by then.
    const RefusalCase cases[] = {
        {"wrong password", "Secret", true, 3, 2, 4, false, KeyDataDamage::kNone},
        {"empty password", "", true, 3, 2, 4, false, KeyDataDamage::kNone},
        {"no ManifestKey", "secret", false, 3, 2, 4, false, KeyDataDamage::kNoManifestKey},
        {"DPIC 0", "secret", true, 0, 2, 4, false, KeyDataDamage::kKeybagIterations},
        {"ITER above the limit", "secret", true, 3, 100'000'001, 4, false, KeyDataDamage::kKeybagIterations},
        {"manifest class without a key", "secret", true, 3, 2, 12, true, KeyDataDamage::kManifestKey},
    };
    for (const auto& c : cases) {
        fs::remove_all(backup_);
        SyntheticBackupOptions options;
        options.withManifestKey = c.withManifestKey;
        options.dpic = c.dpic;
        options.iter = c.iter;
        options.manifestClass = c.manifestClass;
        Build(options, {{.fileId = Id('1'), .content = "x"}});
        // Starts opposite to the expected value, so the check proves that Decrypt sets the flag.
        bool accepted = !c.accepted;
        EXPECT_FALSE(Run(c.password, 14, accepted)) << c.name;
        EXPECT_EQ(accepted, c.accepted) << c.name;
        EXPECT_EQ(decryptor_.Damage(), c.damage) << c.name;
        // Manifest.plist is written only after a decryption that worked.
        EXPECT_FALSE(fs::exists(Out("Manifest.plist"))) << c.name;
    }
}

TEST_F(BackupDecryptorTest, ADamagedFileListClosesWithoutAskingAgainAndSaysSo)
{
    // Makes a damage step that edits the built Manifest.db in place through change.
    const auto edit = [this](std::function<void(std::fstream&)> change) {
        return [this, change] {
            std::fstream db(backup_ + "/Manifest.db", std::ios::in | std::ios::out | std::ios::binary);
            change(db);
        };
    };
    struct Case {
        const char* name;
        SyntheticBackupOptions options;
        std::function<void()> damage;
        bool damaged;
    };
    SyntheticBackupOptions noRows;
    noRows.editManifestDb = [](sqlite3* db) { sqlite3_exec(db, "DELETE FROM Files", nullptr, nullptr, nullptr); };
    // "whole" is the control. The others damage the file list: a byte that no longer decrypts to a
    // database, 4001 bytes (no whole blocks), 0 bytes, no file at all, and a database with no
    // rows.
    const Case cases[] = {
        {"whole", {}, [] {}, false},
        // Flipped, not overwritten: the random cipher text may hold any value.
        {"a flipped byte", {}, edit([](std::fstream& db) {
             db.seekg(5);
             const char original = static_cast<char>(db.get());
             db.seekp(5);
             db.put(static_cast<char>(original ^ 0x55));
         }),
         true},
        {"cut short", {}, [this] { fs::resize_file(backup_ + "/Manifest.db", 4001); }, true},
        {"empty", {}, [this] { fs::resize_file(backup_ + "/Manifest.db", 0); }, true},
        {"missing", {}, [this] { fs::remove(backup_ + "/Manifest.db"); }, true},
        {"no rows", noRows, [] {}, true},
    };
    for (const Case& c : cases) {
        fs::remove_all(backup_);
        fs::remove_all(output_);
        // The output is cleared too, so an earlier case's decrypted copy cannot count.
        fs::create_directories(output_);
        Build(c.options, {{.fileId = Id('1'), .content = "x"}});
        c.damage();
        bool accepted = false;
        EXPECT_EQ(Run("secret", 14, accepted), !c.damaged) << c.name;
        // The keybag is intact in every case, so the password is accepted and Damage() stays
        // kNone.
        EXPECT_TRUE(accepted) << c.name;
        EXPECT_EQ(decryptor_.FileListDamaged(), c.damaged) << c.name;
        EXPECT_EQ(decryptor_.Damage(), KeyDataDamage::kNone) << c.name;
        if (c.damaged) {
            EXPECT_FALSE(fs::exists(Out("Manifest.plist"))) << c.name;
        }
    }
}

TEST_F(BackupDecryptorTest, NotEncryptedOrMissingManifestPlist)
{
    // accepted starts true each time, so the checks prove that Decrypt clears it.
    bool accepted = true;
    // An empty backup folder: there is no Manifest.plist to read.
    fs::create_directories(backup_);
    EXPECT_FALSE(Run("secret", 14, accepted));
    EXPECT_FALSE(accepted);
    EXPECT_EQ(decryptor_.Damage(), KeyDataDamage::kManifestPlistUnreadable);

    const std::string xml =
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>IsEncrypted</key><false/></dict></plist>";
    // An XML property list that parses but says it is not encrypted.
    std::ofstream(backup_ + "/Manifest.plist") << xml;
    accepted = true;
    EXPECT_FALSE(Run("secret", 14, accepted));
    EXPECT_FALSE(accepted);
    EXPECT_EQ(decryptor_.Damage(), KeyDataDamage::kNotEncrypted);
}

}  // namespace
