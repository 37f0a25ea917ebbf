// Hostile and damaged encrypted backups through the decryptor, each built by the test: what
// the user gets (the password accepted or not, damaged key data, the copy made or not),
// with no hang (the test's time-out stands guard), nothing read from outside the backup
// and nothing written outside the output folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "backup/decrypt/backup_decryptor.h"
#include "backup/decrypt/tests/encrypted_backup_builder.h"
#include "platform/plist/tests/hand_laid_plist.h"
#include "platform/testing/scoped_temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Damage = SyntheticFile::Damage;

const std::string kFileA(40, 'a');  // class 3
const std::string kFileB(40, 'b');  // class 7
// This text is written into a file beside the backup. Finding it in any output file means data was
// read from outside the backup.
const std::string kOutsideText = "read from outside the backup";

// The plain backup before damage: two files of two classes.
std::vector<SyntheticFile> TwoFiles(Damage damageA = Damage::kNone, Damage damageB = Damage::kNone)
{
    // File B is the only class 7 file, so cases that damage class 7 should cost exactly one file.
    return {{.fileId = kFileA, .content = "file of class 3", .damage = damageA},
            {.fileId = kFileB, .content = "file of class 7", .damage = damageB, .protectionClass = 7}};
}

void WriteBytes(const std::string& path, const hand_laid_plist::Bytes& bytes)
{
    // The temporary stream is closed at the end of the statement, so the bytes are on disk when
    // this returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Flips every byte of one 16-byte block of the file.
void FlipBlock(const std::string& path, std::streamoff offset)
{
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    char block[16];
    file.seekg(offset);
    file.read(block, sizeof block);
    // XOR with 0xFF inverts every bit, so every byte of the block changes.
    for (char& c : block) c = static_cast<char>(c ^ 0xFF);
    // The read moved the position, so the write seeks back to the same offset to overwrite the
    // block in place.
    file.seekp(offset);
    file.write(block, sizeof block);
}

void SetManifestBool(plist_t manifest, const char* key, std::optional<bool> value)
{
    if (value) {
        plist_dict_set_item(manifest, key, plist_new_bool(*value ? 1 : 0));
    } else {
        // Removing the key lets a case test an absent entry as well as a false one.
        plist_dict_remove_item(manifest, key);
    }
}

struct Outcome {
    bool decrypted;
    bool accepted;
    KeyDataDamage damage;
    std::uint64_t filesDecrypted;
    std::uint64_t filesFailed;
    // Defaults to 0, so only cases with files missing from the folder list a sixth value.
    std::uint64_t filesMissing = 0;
};

struct HostileCase {
    const char* name;
    // Edits the builder's options before the backup is written. Empty means defaults.
    std::function<void(SyntheticBackupOptions&)> options;
    std::vector<SyntheticFile> files;
    // Damage done to the finished backup; `outside` is a folder beside it.
    std::function<void(const std::string& backup, const std::string& outside)> damage;
    Outcome expected;
};

class DecryptHostileBackupTest : public testing::Test {
protected:
    void RunCase(const HostileCase& c)
    {
        SCOPED_TRACE(c.name);
        // The backup, the output and the outside folder share root_, so the listing below covers
        // all three.
        const std::string backup = root_ + "/backup/" + std::string(40, 'e');
        const std::string output = root_ + "/work/out";
        const std::string outside = root_ + "/outside";
        // All cases share one temporary folder, so each run first clears what the previous case
        // left behind.
        fs::remove_all(root_ + "/backup");
        fs::remove_all(root_ + "/work");
        fs::remove_all(outside);
        fs::create_directories(output);
        fs::create_directories(outside);
        {
            SyntheticBackupOptions options;
            if (c.options) c.options(options);
            // The builder lives in its own scope, so it is finished and destroyed before the
            // damage step edits its files.
            EncryptedBackupBuilder builder(backup, options);
            for (const SyntheticFile& file : c.files) builder.AddFile(file);
            builder.Finish();
        }
        if (c.damage) c.damage(backup, outside);
        // This snapshot is taken after damage and before decrypting. Any file outside the output
        // that appears later was written by the decryptor.
        const auto before = Listing(root_);

        CBackupDecryptor decryptor;
        SecretBytes password(reinterpret_cast<const std::uint8_t*>("secret"), 6);
        // Starts as the opposite of the expected value, so the check below passes only if Decrypt
        // set it.
        bool accepted = !c.expected.accepted;
        const bool decrypted = decryptor.Decrypt(backup + "/", output, password, 14, accepted);
        EXPECT_EQ(decrypted, c.expected.decrypted);
        EXPECT_EQ(accepted, c.expected.accepted);
        // Comparing names makes a mismatch print readable damage names instead of enum numbers.
        EXPECT_EQ(KeyDataDamageName(decryptor.Damage()), std::string(KeyDataDamageName(c.expected.damage)));
        EXPECT_EQ(decryptor.Statistics().filesDecrypted, c.expected.filesDecrypted);
        EXPECT_EQ(decryptor.Statistics().filesFailed, c.expected.filesFailed);
        EXPECT_EQ(decryptor.Statistics().filesMissing, c.expected.filesMissing);
        // Only a copy that worked is marked as a backup.
        EXPECT_EQ(fs::exists(output + "/Manifest.plist"), decrypted);

        // Nothing new outside the output folder; nothing from outside inside it.
        for (const auto& [path, size] : Listing(root_)) {
            // rfind with position 0 tests for a prefix: the path lies under the output folder.
            if (path.rfind(output, 0) == 0) {
                std::ifstream in(path, std::ios::binary);
                const std::string content(std::istreambuf_iterator<char>(in), {});
                EXPECT_EQ(content.find(kOutsideText), std::string::npos) << path;
            } else {
                // Only the path is checked, so an existing outside file rewritten in place is not
                // detected here.
                EXPECT_TRUE(before.count(path)) << "written outside the output folder: " << path;
            }
        }
    }

    // Every regular file under the folder with its size.
    static std::map<std::string, std::uintmax_t> Listing(const std::string& folder)
    {
        std::map<std::string, std::uintmax_t> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            // symlink_status does not follow links, so a link is not counted as a regular file.
            // The directory iterator does not follow directory links by default either.
            if (entry.symlink_status().type() == fs::file_type::regular) {
                files[entry.path().string()] = entry.file_size();
            }
        }
        return files;
    }

    ScopedTempFolder temp_;
    // temp_ is declared before root_, so the folder exists when root_ reads its path.
    const std::string root_ = temp_.Path();
};

// Key data that no password can unlock is said as such, before any key is derived; a
// wrong password is told from it; a damaged class costs only its own files.
TEST_F(DecryptHostileBackupTest, KeyDataDamageAndThePassword)
{
    // Each helper turns an edit into an options setter, so a case names only what it changes.
    const auto keybag = [](std::function<void(std::vector<std::uint8_t>&)> edit) {
        return [edit](SyntheticBackupOptions& o) { o.editKeybag = edit; };
    };
    const auto manifest = [](std::function<void(plist_t)> edit) {
        return [edit](SyntheticBackupOptions& o) { o.editManifestPlist = edit; };
    };
    const auto classKeyLength = [](std::size_t length) {
        return [length](SyntheticBackupOptions& o) { o.wrappedKeyLength[7] = length; };
    };
    // Key data refused before the password is tried, so the password is not reported as accepted
    // and no file is counted.
    const Outcome damagedBeforeThePassword = {false, false, KeyDataDamage::kNone, 0, 0};
    const auto damaged = [&](KeyDataDamage damage) {
        Outcome outcome = damagedBeforeThePassword;
        outcome.damage = damage;
        return outcome;
    };
    // The password is accepted and the copy made, with file A decrypted and file B, of class 7,
    // failed.
    const Outcome classSevenLost = {true, true, KeyDataDamage::kNone, 1, 1};
    const std::vector<HostileCase> cases = {
        {"no ManifestKey", [](SyntheticBackupOptions& o) { o.withManifestKey = false; }, TwoFiles(), {},
         damaged(KeyDataDamage::kNoManifestKey)},
        {"IsEncrypted false", manifest([](plist_t m) { SetManifestBool(m, "IsEncrypted", false); }), TwoFiles(), {},
         damaged(KeyDataDamage::kNotEncrypted)},
        {"IsEncrypted missing", manifest([](plist_t m) { SetManifestBool(m, "IsEncrypted", std::nullopt); }),
         TwoFiles(), {}, damaged(KeyDataDamage::kNotEncrypted)},
        {"keybag of 65 classes", keybag([](std::vector<std::uint8_t>& bag) {
             // Each pass adds a one-byte UUID entry and a four-byte CLAS entry, both holding c.
             // This appends classes 20 through 89, 70 in all.
             for (std::uint8_t c = 20; c < 90; ++c) {
                 const std::uint8_t entries[] = {'U', 'U', 'I', 'D', 0, 0, 0, 1, c, 'C', 'L', 'A', 'S', 0, 0, 0, 4, 0, 0, 0, c};
                 bag.insert(bag.end(), std::begin(entries), std::end(entries));
             }
         }),
         TwoFiles(), {}, damaged(KeyDataDamage::kKeybagTooManyClasses)},
        {"iteration count 0", [](SyntheticBackupOptions& o) { o.dpic = 0; }, TwoFiles(), {},
         damaged(KeyDataDamage::kKeybagIterations)},
        {"iteration count 2^31", [](SyntheticBackupOptions& o) { o.iter = 1u << 31; }, TwoFiles(), {},
         damaged(KeyDataDamage::kKeybagIterations)},
        {"truncated keybag", keybag([](std::vector<std::uint8_t>& bag) { bag.resize(60); }), TwoFiles(), {},
         damaged(KeyDataDamage::kNoClassKeys)},
        {"random keybag", keybag([](std::vector<std::uint8_t>& bag) {
             // The fixed seed makes the random keybag the same on every run.
             std::mt19937 random(15);
             for (std::uint8_t& byte : bag) byte = static_cast<std::uint8_t>(random());
         }),
         TwoFiles(), {}, damaged(KeyDataDamage::kNoClassKeys)},
        {"class key of 39 bytes", classKeyLength(39), TwoFiles(), {}, classSevenLost},
        {"class key of 8 bytes", classKeyLength(8), TwoFiles(), {}, classSevenLost},
        {"class key of 48 bytes", classKeyLength(48), TwoFiles(), {}, classSevenLost},
        {"class key of 1000 bytes", classKeyLength(1000), TwoFiles(), {}, classSevenLost},
        {"manifest key of a class without key", [](SyntheticBackupOptions& o) { o.manifestClass = 12; }, TwoFiles(),
         {}, {false, true, KeyDataDamage::kManifestKey, 0, 0}},
        {"manifest key damaged", manifest([](plist_t m) {
             // The ManifestKey data is copied out, one bit of byte 10 is flipped and the data is
             // stored back. plist_get_data_val allocates the copy, which std::free releases.
             plist_t key = plist_dict_get_item(m, "ManifestKey");
             char* bytes = nullptr;
             uint64_t length = 0;
             plist_get_data_val(key, &bytes, &length);
             bytes[10] = static_cast<char>(bytes[10] ^ 1);
             plist_set_data_val(key, bytes, length);
             std::free(bytes);
         }),
         TwoFiles(), {}, {false, true, KeyDataDamage::kManifestKey, 0, 0}},
        {"wrong password", [](SyntheticBackupOptions& o) { o.password = "Secret"; }, TwoFiles(), {},
         {false, false, KeyDataDamage::kNone, 0, 0}},
    };
    for (const HostileCase& c : cases) RunCase(c);
}

// Property lists that other readers expand, recurse into or wait on, and files that are not
// what the manifest says: none hangs, none is read from outside the backup.
TEST_F(DecryptHostileBackupTest, FilesThatAreNotWhatTheyClaim)
{
    // The named file is removed and something else is made at the same path.
    const auto replace = [](const char* file, std::function<void(const std::string&)> make) {
        return [file, make](const std::string& backup, const std::string&) {
            const std::string path = backup + "/" + file;
            fs::remove(path);
            make(path);
        };
    };
    // A FIFO with no writer blocks a reader that opens it. The case passes only if the decryptor
    // neither waits on it nor reads it as a property list.
    const auto fifo = [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); };
    const auto plist = [](hand_laid_plist::Bytes bytes) {
        return [bytes](const std::string& path) { WriteBytes(path, bytes); };
    };
    // A valid encrypted file moved outside and linked from where it was: following the
    // link would decrypt it.
    const auto linkedOutside = [](const std::string& relative) {
        return [relative](const std::string& backup, const std::string& outside) {
            fs::rename(backup + "/" + relative, outside + "/moved");
            fs::create_symlink(outside + "/moved", backup + "/" + relative);
            std::ofstream(outside + "/sentinel") << kOutsideText;
        };
    };
    // A payload lives in a folder named after the first two characters of its ID.
    const std::string pathA = kFileA.substr(0, 2) + "/" + kFileA;
    const Outcome lostA = {true, true, KeyDataDamage::kNone, 1, 1};
    // The password is accepted but no copy is made.
    const Outcome noCopy = {false, true, KeyDataDamage::kNone, 0, 0};
    using hand_laid_plist::DictionaryWithChain;
    using hand_laid_plist::Nested;
    const std::vector<HostileCase> cases = {
        {"Manifest.plist of 26 levels of shared arrays", {}, TwoFiles(),
         replace("Manifest.plist", plist(DictionaryWithChain({{"IsEncrypted", {0x09}}}, 26))),
         {false, false, KeyDataDamage::kManifestPlistDamaged, 0, 0}},
        {"Manifest.plist of 10,000 nested arrays", {}, TwoFiles(), replace("Manifest.plist", plist(Nested(0xA, 10000))),
         {false, false, KeyDataDamage::kManifestPlistDamaged, 0, 0}},
        {"Manifest.plist of 10,000 nested dictionaries", {}, TwoFiles(),
         replace("Manifest.plist", plist(Nested(0xD, 10000))),
         {false, false, KeyDataDamage::kManifestPlistDamaged, 0, 0}},
        {"Manifest.plist a FIFO", {}, TwoFiles(), replace("Manifest.plist", fifo),
         {false, false, KeyDataDamage::kManifestPlistUnreadable, 0, 0}},
        {"Manifest.plist a link", {}, TwoFiles(), linkedOutside("Manifest.plist"),
         {false, false, KeyDataDamage::kManifestPlistUnreadable, 0, 0}},
        {"Manifest.db a FIFO", {}, TwoFiles(), replace("Manifest.db", fifo), noCopy},
        {"Manifest.db a link", {}, TwoFiles(), linkedOutside("Manifest.db"), noCopy},
        {"payload a FIFO", {}, TwoFiles(), replace(pathA.c_str(), fifo), lostA},
        {"payload a link to a file outside", {}, TwoFiles(), linkedOutside(pathA), lostA},
        {"prefix folder a link", {}, TwoFiles(), linkedOutside(kFileA.substr(0, 2)), lostA},
        {"every file missing from the folder", {}, TwoFiles(Damage::kMissing, Damage::kMissing), {},
         {false, true, KeyDataDamage::kNone, 0, 0, 2}},
        {"every file failed", {}, TwoFiles(Damage::kWrongKey, Damage::kShortened), {},
         {false, true, KeyDataDamage::kNone, 0, 2}},
        {"decrypted Manifest.db damaged",
         {},
         TwoFiles(),
         [](const std::string& backup, const std::string&) { FlipBlock(backup + "/Manifest.db", 4096); },
         noCopy},
        {"Files an endless view",
         [](SyntheticBackupOptions& o) {
             // Replaces Files with a view whose recursive query yields rows without end, each a
             // 40-digit zero-padded ID with a NULL file blob. The run must still end, with no copy
             // made.
             o.editManifestDb = [](sqlite3* db) {
                 sqlite3_exec(db,
                              "ALTER TABLE Files RENAME TO Kept; CREATE VIEW Files AS WITH RECURSIVE c(x) AS"
                              " (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT printf('%040d', x) AS fileID,"
                              " NULL AS file FROM c;",
                              nullptr, nullptr, nullptr);
             };
         },
         TwoFiles(), {}, noCopy},
    };
    for (const HostileCase& c : cases) RunCase(c);
    // A damaged decrypted manifest is not left in the copy.
    EXPECT_FALSE(fs::exists(root_ + "/work/out/Manifest.db"));
}

}  // namespace
