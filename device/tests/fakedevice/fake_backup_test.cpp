// Debian's idevicebackup2 makes a backup from the fake device: the fake speaks the
// backup protocol the way a real device does.
#include <filesystem>
#include <fstream>

#include "device/tests/fakedevice/fake_backup_service.h"
#include "device/tests/fakedevice/fake_device_fixture.h"
#include "device/tests/fakedevice/idevicebackup2_run.h"
#include "platform/testing/scoped_temp_folder.h"

namespace {

namespace fs = std::filesystem;

using fake_device_idevicebackup2 = FakeDeviceFixture;

TEST_F(fake_device_idevicebackup2, BacksUpTheFakeDevice)
{
    FakeBackupScript script;
    script.udid = kFakeUdid;
    script.files = {{"Manifest.db", "manifest bytes"},
                    {"Manifest.plist", "plist bytes"},
                    {"3d/3d0d7e5fb2ce288813306e4d4636395e047a3d28", std::string(100000, 's')}};
    FakeDeviceProfile profile = StandardFakeDeviceProfile(kFakeUdid);
    AddFakeBackupServices(profile, script);
    Plug(std::move(profile), true);

    const fs::path root = fs::path(m_folder) / "backups";
    fs::create_directories(root);
    const IdeviceBackup2Run run = RunIdeviceBackup2(kFakeUdid, root.string(), m_folder + "/output.txt");
    // startError tells whether the tool could be started at all; only then are its exit code and
    // output meaningful.
    ASSERT_EQ(run.startError, 0);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Backup Successful"), std::string::npos) << run.output;
    // The tool writes the backup into a folder named by the device's UDID inside root.
    const fs::path device = root / kFakeUdid;
    for (const auto& [path, data] : script.files) EXPECT_TRUE(ScopedTempFolder::Read(device / path) == data) << path;
    EXPECT_FALSE(fs::exists(device / "Snapshot"));
    EXPECT_TRUE(fs::exists(device / "Info.plist"));
}

}  // namespace
