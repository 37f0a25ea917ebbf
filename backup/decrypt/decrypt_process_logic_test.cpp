/*
 * Drives DecryptProcessLogic directly, without a window, over a synthetic encrypted backup built
 * in a temporary folder. The backup has one present file and one that is listed but missing.
 * OneDrive offers a single drive root, so the work folder and copies land inside the test folder.
 * The tests cover a successful run and its copy's permissions, then the submit and worker steps
 * through a wrong password, a damaged Manifest.db and damaged key data. They also cover device ids
 * that are no folder name, and the parsing of IosMajorVersion.
 */
#include "backup/decrypt/decrypt_process_logic.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "backup/decrypt/tests/encrypted_backup_builder.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"

namespace {

namespace fs = std::filesystem;

// A 40-character device id; it is also the name of the backup's folder.
const std::string kDeviceId = "00008030001a2b3c4d5e6f00112233445566aabb";

// Every root it offers is root_, so the chosen drive can only be the test's own folder.
class OneDrive final : public DecryptDrives {
public:
    explicit OneDrive(std::string root) : root_(std::move(root)) {}
    std::vector<std::string> Roots() const override { return {root_}; }
    std::optional<std::uint64_t> FreeClusters(const std::string&) const override { return 1; }
    std::string FallbackRoot() const override { return root_; }

private:
    std::string root_;
};

class DecryptProcessLogicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The trailing "/" is needed because the logic appends the work folder name straight onto
        // the root.
        drive_ = base_ + "/drive/";
        fs::create_directories(drive_);
        backup_ = base_ + "/backups/" + kDeviceId;
        EncryptedBackupBuilder builder(backup_, {});
        // The file's id gives its place in the copy: "aa/" followed by the id.
        builder.AddFile({.fileId = std::string(40, 'a'), .content = "data"});
        // This file is listed in Manifest.db but has no payload, so it counts as missing rather
        // than failed.
        builder.AddFile({.fileId = std::string(40, 'b'), .content = "gone", .damage = SyntheticFile::Damage::kMissing});
        builder.Finish();
    }

    DecryptProcessLogic Logic(const std::string& deviceId = kDeviceId) const
    {
        // The constructor expects the backup folder to end with "/".
        return DecryptProcessLogic(Utf8ToWide(backup_ + "/"), Utf8ToWide(deviceId), L"14.3");
    }
    std::string WorkFolder() const { return drive_ + kDecryptWorkFolderName + "/"; }

    ScopedTempFolder temp_;
    // This works only because temp_ is declared above base_ and so is constructed first.
    const std::string base_ = temp_.Path();
    std::string drive_;
    std::string backup_;
};

TEST_F(DecryptProcessLogicTest, RightPasswordClosesWithResultOneAndThePrivateCopy)
{
    DecryptProcessLogic logic = Logic();
    EXPECT_EQ(logic.Submit(L"secret"), DecryptSubmitStep::kStartWorker);
    EXPECT_EQ(logic.DecryptWorker(OneDrive(drive_)), DecryptWorkerStep::kClose);
    EXPECT_EQ(logic.Result(), 1);
    // the listed file the folder lacks is missing, not failed
    EXPECT_EQ(logic.MissingFiles(), 1u);
    EXPECT_EQ(logic.FailedFiles(), 0u);
    // A folder of its own in the work folder: other programs may hold copies beside it.
    const std::string copy = WideToUtf8(logic.WorkFolder());
    // The copy is <work>/copy-XXXXXX/. Its path's first parent_path strips only the trailing
    // slash, and the second gives <work>, which equals WorkFolder() without its slash.
    EXPECT_EQ(fs::path(copy).parent_path().parent_path(), fs::path(WorkFolder()).parent_path());
    EXPECT_EQ(ReadFileText(copy + kDeviceId + "/aa/" + std::string(40, 'a')), "data");
    for (const std::string& folder : {WorkFolder(), copy, copy + kDeviceId}) {
        struct stat info {};
        ASSERT_EQ(stat(folder.c_str(), &info), 0);
        // The work folder, the copy and the device folder are all readable by the user only.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
}

TEST_F(DecryptProcessLogicTest, SubmitAndWorkerSteps)
{
    DecryptProcessLogic logic = Logic();
    // An empty password is refused before any worker runs.
    EXPECT_EQ(logic.Submit(L""), DecryptSubmitStep::kEmptyPassword);

    // A wrong password asks again; the next one can still succeed.
    EXPECT_EQ(logic.Submit(L"Secret"), DecryptSubmitStep::kStartWorker);
    // "Secret" differs from the accepted password "secret" only in case.
    EXPECT_EQ(logic.DecryptWorker(OneDrive(drive_)), DecryptWorkerStep::kAskAgain);
    EXPECT_EQ(logic.Result(), 0);
    EXPECT_EQ(logic.Submit(L"secret"), DecryptSubmitStep::kStartWorker);
    EXPECT_EQ(logic.DecryptWorker(OneDrive(drive_)), DecryptWorkerStep::kClose);
    EXPECT_EQ(logic.Result(), 1);

    // The right password with a damaged Manifest.db closes with result 0, saying so.
    {
        // Flip the byte rather than overwrite it: the cipher text is random, so a fixed
        // value would sometimes equal what is there and damage nothing.
        std::fstream db(backup_ + "/Manifest.db", std::ios::in | std::ios::out | std::ios::binary);
        // XOR with 0xFF always changes the byte, whatever value the random cipher text has at
        // offset 40.
        db.seekg(40);
        const char original = static_cast<char>(db.get());
        db.seekp(40);
        db.put(static_cast<char>(original ^ 0xFF));
    }
    // The return value is ignored: a non-empty password always yields kStartWorker.
    logic.Submit(L"secret");
    EXPECT_EQ(logic.DecryptWorker(OneDrive(drive_)), DecryptWorkerStep::kFileListDamaged);
    EXPECT_EQ(logic.Result(), 0);

    // Key data no password can unlock ends the dialog too, with its own message.
    std::ofstream(backup_ + "/Manifest.plist", std::ios::trunc)
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>IsEncrypted</key><false/></dict></plist>";
    // A plist that marks the backup as not encrypted gives the decryptor no key data it can use,
    // which the logic reports as damaged.
    logic.Submit(L"secret");
    EXPECT_EQ(logic.DecryptWorker(OneDrive(drive_)), DecryptWorkerStep::kKeyDataDamaged);
    EXPECT_EQ(logic.Result(), 0);
}

TEST_F(DecryptProcessLogicTest, DeviceIdThatIsNoFolderNameWritesNothing)
{
    // Each id fails IsFolderName before any folder is made. The checks confirm that nothing
    // appeared above the test folder or in the work folder.
    for (const std::string& id : {std::string(), std::string("."), std::string(".."), std::string("../../escape"), std::string("a/b")}) {
        DecryptProcessLogic logic = Logic(id);
        logic.Submit(L"secret");
        EXPECT_EQ(logic.DecryptWorker(OneDrive(drive_)), DecryptWorkerStep::kClose) << id;
        EXPECT_EQ(logic.Result(), 0) << id;
        EXPECT_FALSE(fs::exists(base_ + "/escape")) << id;
        EXPECT_FALSE(fs::exists(WorkFolder() + "Manifest.db")) << id;
    }
}

TEST(IosMajorVersion, LeadingInteger)
{
    const std::pair<const wchar_t*, int> cases[] = {
        {L"14.3", 14}, {L"9.3.5", 9}, {L"10", 10}, {L"", 0}, {L"beta", 0}, {L"17a", 17}};
    for (const auto& [text, major] : cases)
        EXPECT_EQ(IosMajorVersion(text), major) << WideToUtf8(text);
}

}  // namespace
