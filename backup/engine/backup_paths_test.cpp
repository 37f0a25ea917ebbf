// Device paths confined to the device's folder, and the folder chores, on a real tree.
#include "backup/engine/backup_paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/testing/scoped_temp_folder.h"

namespace {

namespace fs = std::filesystem;

const std::string kUdid = "00008030-001A2B3C4D5E6F7A";

class BackupPathsTest : public ::testing::Test {
protected:
    // The escape link inside the device folder points at a folder outside root, so the tests can
    // check that links are neither followed when joining nor when removing.
    void SetUp() override
    {
        m_root = m_base + "/root";
        fs::create_directories(m_root + "/" + kUdid + "/Snapshot");
        fs::create_directories(m_base + "/outside");
        std::ofstream(m_base + "/outside/secret") << "keep me";
        fs::create_symlink(m_base + "/outside", m_root + "/" + kUdid + "/escape");
    }

    ScopedTempFolder m_temp;
    // Depends on m_temp being declared first, so it is built before its path is read.
    const std::string m_base = m_temp.Path();
    std::string m_root;
};

TEST_F(BackupPathsTest, DevicePathsStayInTheDeviceFolder)
{
    const struct {
        std::string relative;
        // The expected path is written out with the udid spelled literally, so kUdid must match
        // those strings.
        const char* joined;  // below root; null: refused
    } cases[] = {
        {kUdid + "/Manifest.db", "/00008030-001A2B3C4D5E6F7A/Manifest.db"},
        {kUdid + "\\Snapshot\\ab\\ab12", "/00008030-001A2B3C4D5E6F7A/Snapshot/ab/ab12"},
        {kUdid + "//Snapshot/./x", "/00008030-001A2B3C4D5E6F7A/Snapshot/x"},
        {kUdid, "/00008030-001A2B3C4D5E6F7A"},
        {"", nullptr},
        {".", nullptr},
        {"/etc/passwd", nullptr},
        {"\\etc\\passwd", nullptr},
        {"../outside/secret", nullptr},
        {kUdid + "/../../outside/secret", nullptr},
        {kUdid + "/Snapshot/..", nullptr},
        {"OtherDevice/Manifest.db", nullptr},
        {kUdid + "/escape/secret", nullptr},
        {kUdid + "/escape", nullptr},
        {kUdid + std::string("/a\0b", 4), nullptr},
    };
    for (const auto& test : cases) {
        // A sentinel showing that a refused path leaves the output untouched.
        std::string joined = "unchanged";
        const bool accepted = JoinBackupPath(m_root, kUdid, test.relative, joined);
        EXPECT_EQ(accepted, test.joined != nullptr) << test.relative;
        // For instance the backslash case gives root/<udid>/Snapshot/ab/ab12 because backslashes
        // split components, while "." and "/Snapshot/.." are refused: the first leaves no
        // component and the second holds a "..".
        EXPECT_EQ(joined, test.joined ? m_root + test.joined : "unchanged") << test.relative;
    }
}

TEST_F(BackupPathsTest, RemovalNeverFollowsLinksOutOfTheTree)
{
    const std::string device = m_root + "/" + kUdid;
    fs::create_directories(device + "/Snapshot/ab");
    std::ofstream(device + "/Snapshot/ab/ab12") << "data";
    fs::create_symlink(m_base + "/outside", device + "/Snapshot/link");
    std::ofstream(device + "/Status.plist") << "x";

    // Snapshot holds a link to the outside folder; the link goes with the tree while secret stays.
    EXPECT_EQ(RemoveBackupItem(device + "/Snapshot"), 0);
    EXPECT_FALSE(fs::exists(device + "/Snapshot"));
    EXPECT_TRUE(fs::exists(m_base + "/outside/secret"));
    EXPECT_EQ(RemoveBackupItem(device + "/Status.plist"), 0);
    EXPECT_EQ(RemoveBackupItem(device + "/gone"), 0);  // nothing there is nothing left
    // Unlike RemoveBackupItem, RemoveFolderTree reports a missing folder as ENOENT.
    EXPECT_EQ(RemoveFolderTree(device + "/missing"), ENOENT);
    EXPECT_EQ(RemoveBackupItem(device + "/escape"), 0);  // the link goes, its target stays
    EXPECT_TRUE(fs::exists(m_base + "/outside/secret"));
}

TEST_F(BackupPathsTest, FoldersSizesAndCounts)
{
    const std::string device = m_root + "/" + kUdid;
    EXPECT_EQ(MakeDirectoryWithParents(device + "/a/b/c"), 0);
    EXPECT_EQ(MakeDirectoryWithParents(device + "/a/b/c"), 0);  // existing folder
    std::ofstream(device + "/file") << "x";
    // A regular file in the middle of the path makes creation fail.
    EXPECT_NE(MakeDirectoryWithParents(device + "/file/sub"), 0);
    std::ofstream(device + "/a/one") << std::string(1000, 'x');
    std::ofstream(device + "/a/b/c/two") << std::string(24, 'y');
    // The escape link to a folder is skipped by the is_symlink check, and file is not a directory.
    EXPECT_EQ(CountSubfolders(device), 2);  // a, Snapshot (not the link, not the file)

    // Starting at 5 shows that the sizes are added to total, not stored in it.
    uint64_t total = 5;
    AddFolderSize(device, total);
    // 1 byte from file, 1000 from a/one and 24 from a/b/c/two; the 7 bytes of secret behind escape
    // stay out.
    EXPECT_EQ(total, 5u + 1 + 1000 + 24);  // the linked folder's file is not counted
}

}  // namespace
