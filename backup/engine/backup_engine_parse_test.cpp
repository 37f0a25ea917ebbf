// A backup made by the engine from the fake device is one the manifest reader can parse:
// the engine's output is only worth something if the rest of the program can read it.
#include "backup/engine/backup_engine.h"

#include <gtest/gtest.h>

#include "backup/engine/backup_status.h"
#include "backup/manifest/tests/backup_builder.h"
#include "backup/manifest/tests/parse_run.h"
#include "device/tests/fakedevice/fake_backup_service.h"
#include "device/tests/fakedevice/fake_device_fixture.h"

namespace {

using namespace backup_builder;

// An empty sink for the engine's progress reports: this test checks only what the backup leaves on
// disk, not its progress.
class NoProgress final : public IBackupProgress {
public:
    NoProgress() = default;
    virtual ~NoProgress() = default;
    void OnBackupFinished() override {}
    void OnBackupProgress(float, int) override {}
};

class fake_device_backup_then_parse : public FakeDeviceFixture {
protected:
    void SetUp() override
    {
        FakeDeviceFixture::SetUp();
        // An ASSERT in SetUp stops the test before its body runs if loading the library fails.
        ASSERT_TRUE(LoadAppleLibraryFrom(TESSALY_PROGRAM_DIR));
    }
};

TEST_F(fake_device_backup_then_parse, ManifestReaderFindsTheFilesTheDeviceSent)
{
    // The device's Manifest.db and Manifest.plist are made the way iOS writes them.
    ScopedTempFolder source;
    // The size written into Manifest.db is this data's size, so the entry agrees with the bytes
    // the device sends under the stored name.
    const std::string smsData(5000, 'm');
    ASSERT_TRUE(WriteManifestDb(source.Path(), {{"", "HomeDomain", "Library/SMS/sms.db", smsData.size()}}));
    WriteManifestPlist(source.Path(), {});

    FakeBackupScript script;
    script.udid = kFakeUdid;
    // The fake device sends these three files, the third under the name the reader must later give
    // back for sms.db.
    script.files = {{"Manifest.db", ReadFile(source.File("Manifest.db"))},
                    {"Manifest.plist", ReadFile(source.File("Manifest.plist"))},
                    {"3d/3d0d7e5fb2ce288813306e4d4636395e047a3d28", smsData}};
    FakeDeviceProfile profile = StandardFakeDeviceProfile(kFakeUdid);
    AddFakeBackupServices(profile, script);
    m_mux->AttachTrusted(std::make_shared<FakeDevice>(std::move(profile)));

    NoProgress progress;
    CBackupEngine engine;
    engine.SetProgressSink(&progress);
    const std::string root = m_folder + "/backups";
    bool willEncrypt = false;
    // A result of 0 means the backup ran to the end; the next check also requires its Status.plist
    // to read "finished".
    ASSERT_EQ(engine.Backup(nullptr, root.c_str(), kFakeUdid, willEncrypt), 0);
    ASSERT_TRUE(IsSnapshotFinished(root, kFakeUdid, "finished"));

    ParseRun run;
    CMbdbFileParser parser;
    // The reader gets the device's folder inside root, where the engine wrote the backup.
    const ParseOutcome outcome = run.Parse(parser, std::filesystem::path(root) / kFakeUdid, L"14.3");
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.encrypted, 0u);
    // Exactly one file is parsed, since Manifest.db holds a single entry.
    EXPECT_EQ(outcome.parsed, 1);

    char name[64] = {};
    // The test expects HomeDomain's relative path to be found under /var/mobile.
    ASSERT_TRUE(parser.GetFilePath(1, "/var/mobile/Library/SMS/sms.db", name));
    EXPECT_STREQ(name, "3d/3d0d7e5fb2ce288813306e4d4636395e047a3d28");
    // Reading the file back through the returned name shows the stored bytes are the ones the
    // device sent.
    EXPECT_EQ(ReadFile(std::filesystem::path(root) / kFakeUdid / name), smsData);
}

}  // namespace
