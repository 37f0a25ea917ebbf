/*
 * Checks the drive listing in two ways. On the real machine, each listed file system must be
 * unique, must match its root's st_dev, must come from a /dev node and must report sane space.
 * Against a mount table and sysfs replaced by ScopedDriveTable, only the listed folders count, and
 * the seek penalty follows a planted rotational flag. DriveWorkRoot is checked with HOME pointed
 * at a temp folder and put back afterwards.
 */
#include "platform/drives/logical_drives.h"

#include "platform/drives/mount_table.h"
#include "platform/folders/known_folders.h"
#include "platform/testing/scoped_drive_table.h"
#include "platform/testing/scoped_temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

dev_t DeviceOf(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

// Reads the real table directly, since it decides whether this machine's root must be listed at
// all; a root on overlay, for example, gives false.
bool RootIsLocalBlockFileSystem()
{
    std::ifstream in("/proc/self/mounts");
    std::stringstream text;
    text << in.rdbuf();
    bool local = false;
    for (const MountEntry& e : ParseMountTable(text.str())) {
        if (e.mountPoint == "/")
            local = IsLocalBlockFileSystem(e);  // the last mount on "/" is the visible one
    }
    return local;
}

TEST(LogicalDrivesTest, ListsEachFileSystemOnceWithItsSpace)
{
    const std::vector<LogicalDrive> drives = ListLogicalDrives();
    std::set<dev_t> ids;
    for (const LogicalDrive& drive : drives) {
        SCOPED_TRACE(drive.root);
        // insert(...).second is false on a repeated id, meaning a second mount of one file system
        // was listed.
        EXPECT_TRUE(ids.insert(drive.id).second);
        EXPECT_EQ(drive.id, DeviceOf(drive.root));
        EXPECT_EQ(drive.device.rfind("/dev/", 0), 0u);
        const std::optional<DriveSpace> space = GetDriveSpace(drive.root);
        ASSERT_TRUE(space.has_value());
        EXPECT_GT(space->totalBytes, 0u);
        EXPECT_LE(space->freeBytes, space->totalBytes);
    }
    // Only when / is a local block file system must its file system appear, and sysfs must then
    // know its disk, so the penalty is None or Present.
    if (RootIsLocalBlockFileSystem()) {
        const dev_t root = DeviceOf("/");
        bool listed = false;
        for (const LogicalDrive& drive : drives) {
            if (drive.id == root) {
                listed = true;
                EXPECT_NE(GetSeekPenalty(drive), SeekPenalty::Unknown);
            }
        }
        EXPECT_TRUE(listed);
    }
}

TEST(LogicalDrivesTest, SpaceOfAMissingPathIsUnknown)
{
    EXPECT_FALSE(GetDriveSpace("/nonexistent/path/here").has_value());
}

// The mount table and the sysfs the environment names are the ones read: the local block
// file systems listed whose root is a folder, each file system once, and their disk's seek
// penalty as that sysfs tells it.
TEST(LogicalDrivesTest, TheTableAndSysfsTheEnvironmentNamesAreRead)
{
    ScopedDriveTable table;
    EXPECT_TRUE(ListLogicalDrives().empty());
    const ScopedTempFolder temp("tessaly drive ");  // a blank, escaped in the table
    std::filesystem::create_directory(temp.File("bound"));
    table.AddDrive("/nonexistent/mount");
    table.AddDrive(temp.Path());
    table.AddDrive(temp.File("bound"));  // the same file system again, as a bind mount
    const std::vector<LogicalDrive> drives = ListLogicalDrives();
    // Three entries give one drive: the missing folder is left out, and the bind mount shares
    // temp's st_dev with the earlier entry, so mount order keeps temp.
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].root, temp.Path());
    EXPECT_EQ(drives[0].id, DeviceOf(temp.Path()));
    EXPECT_EQ(GetSeekPenalty(drives[0]), SeekPenalty::Unknown);  // the sysfs knows no disk

    // A fake disk is planted under the replaced sysfs: dev/block/<major>:<minor> of temp's file
    // system links to a folder whose queue/rotational says 1.
    const std::string disk = SysfsRoot() + "/devices/disk";
    std::filesystem::create_directories(disk + "/queue");
    std::ofstream(disk + "/queue/rotational") << "1\n";
    std::filesystem::create_directories(SysfsRoot() + "/dev/block");
    std::filesystem::create_directory_symlink(
        disk, SysfsRoot() + "/dev/block/" + std::to_string(major(drives[0].id)) + ":" +
                  std::to_string(minor(drives[0].id)));
    EXPECT_EQ(GetSeekPenalty(drives[0]), SeekPenalty::Present);
}

TEST(LogicalDrivesTest, WorkRootIsTheRootOrTheHomeOnIt)
{
    const ScopedTempFolder temp;
    const std::string writable = temp.Path();
    const std::string home = temp.File("home");
    std::filesystem::create_directory(home);
    const char* savedHome = std::getenv("HOME");
    const std::string saved = savedHome != nullptr ? savedHome : "";
    ::setenv("HOME", home.c_str(), 1);
    const dev_t homeDevice = DeviceOf(home);
    ASSERT_NE(homeDevice, 0u);

    const struct {
        LogicalDrive drive;
        std::string expected;
    } cases[] = {
        {{writable, "/dev/x", "ext4", DeviceOf(writable)}, writable},
        {{"/nonexistent/mount", "/dev/x", "ext4", homeDevice}, home},      // home on this drive
        {{"/nonexistent/mount", "/dev/x", "ext4", homeDevice + 1}, ""},    // neither
    };
    // The last two drives have missing roots, so only the id decides: the home's device gives the
    // home, and one off from it gives empty.
    for (const auto& c : cases)
        EXPECT_EQ(DriveWorkRoot(c.drive), c.expected) << c.drive.root;
    if (savedHome != nullptr) ::setenv("HOME", saved.c_str(), 1);
    else ::unsetenv("HOME");
}

}  // namespace
