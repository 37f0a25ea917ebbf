// Where backups go, on "drives" that are folders of a temporary folder: the earlier backup
// of the device first, then a solid-state drive with strictly more room than needed, then
// the drive with the most room; the device's earlier backup found again; the tool's place.
#include "backup/runner/backup_drives.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

#include "backup/runner/backup_tool.h"
#include "backup/runner/device_id.h"
#include "backup/runner/tests/runner_test_support.h"
#include "platform/registry/registry.h"
#include "platform/text/utf.h"

namespace {

using namespace runner_test;

// Decimal gigabytes (10^9 bytes), so room such as 50 * GB - 1 lands one byte below a drive's free
// space exactly.
constexpr uint64_t GB = 1000ull * 1000 * 1000;
// Forty characters, the length of the 40-'f' id that DeviceIdsThatMayNameAFolder accepts, so every
// choice below gets past the id check.
const std::wstring kUdid(40, L'a');

// Parents first, so a file deep under a drive's work folder can mark an earlier backup without any
// folder made before it.
void Touch(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

TEST(backup_runner_location, TheDriveIsChosenByEarlierBackupThenSpeedThenRoom)
{
    struct DriveCase {
        const char* what;
        std::vector<TempDrives::Drive> drives;
        uint64_t needed;
        const char* statusOn;  // drive whose work folder holds the device's Status.plist
        const char* chosen;    // null: no folder
    };
    // d pays no seek penalty and so counts as solid state; e has four times its room but pays the
    // penalty.
    const TempDrives::Drive d{"d", 1, 50 * GB, SeekPenalty::None};
    const TempDrives::Drive e{"e", 2, 200 * GB, SeekPenalty::Present};
    // With 50 GB needed, d's 50 GB is not strictly more, so e (most room) is chosen; with 50 GB -
    // 1 needed, d has one byte to spare and wins.
    const DriveCase cases[] = {
        {"solid state with room", {d, e}, 30 * GB, nullptr, "d"},
        {"solid state too small: most room", {d, e}, 60 * GB, nullptr, "e"},
        {"exactly the room needed is not enough", {d, e}, 50 * GB, nullptr, "e"},
        {"one byte less is", {d, e}, 50 * GB - 1, nullptr, "d"},
        {"the earlier backup wins", {d, e}, 1, "e", "e"},
        {"no solid state: most room", {{"f", 1, 10 * GB}, {"g", 2, 90 * GB}, {"h", 3, 20 * GB}}, 1, nullptr, "g"},
        {"unknown penalty is no solid state",
         {{"f", 1, 90 * GB, SeekPenalty::Unknown}, {"g", 2, 20 * GB, SeekPenalty::None}}, 1, nullptr, "g"},
        {"unreadable drives are left out", {{"f", 1, std::nullopt, SeekPenalty::None}, e}, 1, nullptr, "e"},
        {"no readable drive", {{"f", 1, std::nullopt}}, 1, nullptr, nullptr},
        {"a root that ends in its separator, as \"/\" does", {{"r", 1, 9 * GB, SeekPenalty::None, true}}, 1, nullptr,
         "r"},
        {"its earlier backup found there", {{"r", 1, 9 * GB, SeekPenalty::None, true}, e}, 1, "r", "r"},
        {"no drive", {}, 1, nullptr, nullptr},
    };
    for (const DriveCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder per case, so a Status.plist touched for one case cannot make a later
        // case's earlier backup.
        ScopedTempFolder temp;
        TempDrives drives(temp.Path(), c.drives);
        // Status.plist sits in the device's own folder inside the work folder, and it decides
        // before speed or room.
        if (c.statusOn) Touch(fs::path(drives.WorkFolder(c.statusOn)) / WideToUtf8(kUdid) / "Status.plist");
        // A null chosen drive expects the empty string, as when no drive's free space can be read.
        const std::wstring expected = c.chosen ? Utf8ToWide(drives.WorkFolder(c.chosen)) : std::wstring();
        EXPECT_EQ(ChooseBackupDrive(drives, kUdid, c.needed), expected);
    }
}

TEST(backup_runner_location, EdgesOfTheChoice)
{
    ScopedTempFolder temp;
    // Two drives on one disk ask the disk once.
    TempDrives drives(temp.Path(), {{"d1", 7, 5 * GB, SeekPenalty::None}, {"d2", 7, 6 * GB, SeekPenalty::None},
                                    {"e", 8, 1 * GB}});
    // Both d1 and d2 are solid state with room for 1 byte; largest free first picks d2 (6 GB) over
    // d1 (5 GB).
    EXPECT_EQ(ChooseBackupDrive(drives, kUdid, 1), Utf8ToWide(drives.WorkFolder("d2")));
    // Three drives but two disk numbers (7 and 8): the seek penalty is asked once per disk.
    EXPECT_EQ(drives.SeekQueries(), 2);
    // A device id that could name another folder chooses nothing.
    for (const wchar_t* bad : {L"../../../../etc/x-aaaaaaaaaaaaaaaaaa", L"", L"aaaa"})
        EXPECT_EQ(ChooseBackupDrive(drives, bad, 1), L"") << WideToUtf8(bad);
    // Without a drive list the folder goes to the home folder.
    drives.SetUnreadable(true);
    // With the list unreadable, the work folder name is joined to the fallback root.
    EXPECT_EQ(ChooseBackupDrive(drives, kUdid, 1), Utf8ToWide(drives.FallbackRoot()) + L"/qo-Tessalia Temp Backup");
}

TEST(backup_runner_location, AnEarlierBackupIsFoundByItsManifest)
{
    ScopedTempFolder temp;
    // f's free space cannot be read, yet below it can still hold the earlier backup.
    TempDrives drives(temp.Path(), {{"d", 1, 5 * GB}, {"e", 2, 9 * GB}, {"f", 3, std::nullopt}});
    const std::string udid = WideToUtf8(kShortUdid);
    EXPECT_EQ(FindTempBackupRoot(drives, kShortUdid), L"");
    // Status.plist alone is no backup: only a manifest counts.
    Touch(fs::path(drives.WorkFolder("d")) / udid / "Status.plist");  // no manifest: not a backup
    EXPECT_EQ(FindTempBackupRoot(drives, kShortUdid), L"");
    Touch(fs::path(drives.WorkFolder("f")) / udid / "Manifest.mbdb");  // any drive, readable or not
    // Only f has a manifest, so f is found although its room is unknown.
    EXPECT_EQ(FindTempBackupRoot(drives, kShortUdid), Utf8ToWide(drives.WorkFolder("f")));
    Touch(fs::path(drives.WorkFolder("e")) / udid / "Manifest.db");
    // Now e and f both have one; e comes before f in the list order, so e is found.
    EXPECT_EQ(FindTempBackupRoot(drives, kShortUdid), Utf8ToWide(drives.WorkFolder("e")));
    // An id that climbs out of the work folder is refused, even though it points at a real backup.
    EXPECT_EQ(FindTempBackupRoot(drives, L"../e/qo-Tessalia Temp Backup/" + kShortUdid), L"");
}

TEST(backup_runner_location, TheWorkFolderIsPrivate)
{
    ScopedTempFolder temp;
    const std::wstring folder = Utf8ToWide(temp.Path()) + L"/drive/qo-Tessalia Temp Backup";
    ASSERT_TRUE(CreateBackupWorkFolder(folder));
    // A second call on an existing folder still succeeds.
    EXPECT_TRUE(CreateBackupWorkFolder(folder)) << "an existing folder is fine";
    struct stat status {};
    ASSERT_EQ(stat(WideToUtf8(folder).c_str(), &status), 0);
    // Owner read, write and search only: group and others get nothing.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    Touch(temp.Path() + "/file");
    // A plain file at the path leaves no folder afterwards, so this is false.
    EXPECT_FALSE(CreateBackupWorkFolder(Utf8ToWide(temp.Path()) + L"/file"));
}

TEST(backup_runner_location, DeviceIdsThatMayNameAFolder)
{
    // Accepted lengths here are 24 and 40 characters; 23 and 41 fail, as do '/', a space, a
    // leading '-' and a non-hex 'g'.
    const std::pair<std::wstring, bool> cases[] = {
        {std::wstring(40, L'f'), true},
        {kShortUdid, true},
        {L"00008030001A2B3C4D5E802E", true},  // 24
        {L"00008030001A2B3C4D5E802", false},  // 23
        {std::wstring(41, L'0'), false},
        {L"00008030-001A2B3C4D5E802/", false},
        {L"-0008030-001A2B3C4D5E802E", false},  // would read as an option
        {L"00008030 001A2B3C4D5E802E", false},
        {L"0000803g-001A2B3C4D5E802E", false},
    };
    for (const auto& [id, valid] : cases) EXPECT_EQ(IsValidUniqueDeviceId(id), valid) << WideToUtf8(id);
}

TEST(backup_runner_location, TheToolStandsBesideTheRegisteredLibraryOrOnThePath)
{
    ScopedTempFolder temp;
    // Registry reads and writes go to files in the temp folder only.
    SetRegistryFiles({temp.Path() + "/hkcu.ini", temp.Path() + "/hklm.ini", temp.Path() + "/hklm-user.ini"});
    const std::string key = "SOFTWARE\\Apple Inc.\\Apple Mobile Device Support\\Shared";
    const std::string folder = temp.Path() + "/Mobile Device Support";
    EXPECT_EQ(GetAppleBackupToolPath(), L"") << "no registry entry";
    ASSERT_TRUE(
        RegistrySetString(RegistryRoot::LocalMachine, key, "MobileDeviceDLL", folder + "/iTunesMobileDevice.so"));
    // The tool is looked for in the folder of the registered library path, not at that path
    // itself.
    EXPECT_EQ(GetAppleBackupToolPath(), L"") << "no tool in that folder";
    Touch(folder + "/idevicebackup2");
    // Present but not executable does not count.
    EXPECT_EQ(GetAppleBackupToolPath(), L"") << "not executable";
    WriteScript(folder + "/idevicebackup2", "#!/bin/sh\n");
    EXPECT_EQ(GetAppleBackupToolPath(), Utf8ToWide(folder + "/idevicebackup2"));
    // Registry lookups go back to their defaults before the PATH half.
    SetRegistryFiles({});

    const std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
    WriteScript(temp.Path() + "/bin/idevicebackup2", "#!/bin/sh\n");
    // A relative entry and a folder without the tool are passed over before the bin folder that
    // has it.
    setenv("PATH", ("relative/bin:" + temp.Path() + "/empty:" + temp.Path() + "/bin").c_str(), 1);
    EXPECT_EQ(FindBackupToolOnPath(), Utf8ToWide(temp.Path() + "/bin/idevicebackup2"));
    setenv("PATH", "", 1);
    EXPECT_EQ(FindBackupToolOnPath(), L"");
    // PATH is restored so that later tests see the saved value.
    setenv("PATH", savedPath.c_str(), 1);

    // A folder with a space stays a single argument: the vector is passed as is, not quoted.
    EXPECT_EQ(BackupToolArguments(L"/opt/idevicebackup2", kShortUdid, L"/home/a b/qo-Tessalia Temp Backup"),
              (std::vector<std::string>{"/opt/idevicebackup2", "-u", WideToUtf8(kShortUdid), "backup",
                                        "/home/a b/qo-Tessalia Temp Backup"}));
}

}  // namespace
