/*
 * Feeds ParseMountTable one text with an empty line, a two-field line, octal escapes and a cut
 * escape, and runs IsLocalBlockFileSystem over device, pseudo, network and relative-path entries.
 */
#include "platform/drives/mount_table.h"

#include <gtest/gtest.h>

namespace {

TEST(MountTableTest, ParsesFieldsAndDecodesEscapes)
{
    const std::vector<MountEntry> entries = ParseMountTable(
        "/dev/sda1 / ext4 rw,relatime 0 0\n"
        "\n"
        "/dev/sdb1 /media/ann/My\\040Disk\\011\\134x vfat rw 0 0\n"
        "broken-line-with-two fields\n"
        "/dev/sdc1 /media/tail\\04 exfat rw 0 0\n"
        "server:/export /mnt/nfs nfs4 rw 0 0");
    // Six lines give four entries: the empty line and the two-field line have no type field and
    // are skipped.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].device, "/dev/sda1");
    EXPECT_EQ(entries[0].mountPoint, "/");
    EXPECT_EQ(entries[0].fsType, "ext4");
    // The escapes 040, 011 and 134 become a blank, a tab and a backslash.
    EXPECT_EQ(entries[1].mountPoint, "/media/ann/My Disk\t\\x");
    EXPECT_EQ(entries[2].mountPoint, "/media/tail\\04");  // a cut escape stays as written
    EXPECT_EQ(entries[3].fsType, "nfs4");
    EXPECT_TRUE(ParseMountTable("").empty());
}

TEST(MountTableTest, KeepsOnlyLocalBlockFileSystems)
{
    const struct {
        MountEntry entry;
        bool local;
    } cases[] = {
        {{"/dev/sda1", "/", "ext4"}, true},
        {{"/dev/nvme0n1p2", "/home", "btrfs"}, true},
        {{"/dev/sdb1", "/media/usb", "vfat"}, true},
        {{"/dev/sdc1", "/media/win", "fuseblk"}, true},
        {{"/dev/mapper/vg-root", "/srv", "xfs"}, true},
        {{"proc", "/proc", "proc"}, false},
        {{"tmpfs", "/run", "tmpfs"}, false},
        {{"devtmpfs", "/dev", "devtmpfs"}, false},
        {{"overlay", "/", "overlay"}, false},
        {{"server:/export", "/mnt/nfs", "nfs4"}, false},
        {{"//server/share", "/mnt/smb", "cifs"}, false},
        {{"ann@host:", "/mnt/ssh", "fuse.sshfs"}, false},
        {{"/dev/sdd1", "/mnt/odd", "nfs"}, false},
        {{"/dev/sde1", "relative", "ext4"}, false},
    };
    // nfs on /dev/sdd1 is refused by its type and a relative mount point by its missing leading
    // slash, while fuseblk passes because only the listed types are refused.
    for (const auto& c : cases)
        EXPECT_EQ(IsLocalBlockFileSystem(c.entry), c.local) << c.entry.device << " " << c.entry.fsType;
}

}  // namespace
