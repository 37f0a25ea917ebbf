// Debian's idevicebackup2 makes a backup from the fake device: the fake speaks the
// backup protocol the way a real device does.
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "device/tests/fakedevice/fake_backup_service.h"
#include "device/tests/fakedevice/fake_device_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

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
    const std::string command = "idevicebackup2 -u " + kFakeUdid + " backup " + root.string() + " > " + m_folder +
                                "/output.txt 2>&1";
    const int status = std::system(command.c_str());
    const std::string output = ReadFile(fs::path(m_folder) / "output.txt");
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_NE(output.find("Backup Successful"), std::string::npos) << output;
    const fs::path device = root / kFakeUdid;
    for (const auto& [path, data] : script.files) EXPECT_TRUE(ReadFile(device / path) == data) << path;
    EXPECT_FALSE(fs::exists(device / "Snapshot"));
    EXPECT_TRUE(fs::exists(device / "Info.plist"));
}

}  // namespace
