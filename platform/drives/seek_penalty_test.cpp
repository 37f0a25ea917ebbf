/*
 * Builds a sysfs-like tree in a temp folder and checks that SeekPenaltyOfBlockDevice follows each
 * device number's link and climbs from a partition to its disk. It must give Unknown for a bad
 * flag, a missing flag and an unknown number.
 */
#include "platform/drives/seek_penalty.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/testing/scoped_temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A sysfs tree laid out like the kernel's: /dev/block/M:m links to the device folders, a
// partition's folder sits inside its disk's folder and holds a "partition" file.
class SeekPenaltyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_root / "dev/block");
        // sda is rotational and nvme0n1 is not; odd has a flag that is neither digit, and noqueue
        // has a queue folder but no flag file.
        AddDisk("sda", "8:0", "1");
        AddPartition("sda", "sda1", "8:1");
        AddDisk("nvme0n1", "259:0", "0\n");
        AddPartition("nvme0n1", "nvme0n1p2", "259:2");
        AddDisk("odd", "9:0", "x");
        AddDisk("noqueue", "9:1", nullptr);
    }

    void AddDisk(const std::string& name, const std::string& number, const char* rotational)
    {
        const fs::path disk = m_root / "devices/pci0/block" / name;
        fs::create_directories(disk / "queue");
        if (rotational != nullptr)
            std::ofstream(disk / "queue/rotational") << rotational;
        // The link is relative to dev/block, two levels below the root, so it resolves inside the
        // temp tree.
        fs::create_directory_symlink("../../devices/pci0/block/" + name, m_root / "dev/block" / number);
    }
    void AddPartition(const std::string& disk, const std::string& name, const std::string& number)
    {
        const fs::path part = m_root / "devices/pci0/block" / disk / name;
        fs::create_directories(part);
        // The partition file marks the folder, so the lookup drops its last path component to
        // reach the disk.
        std::ofstream(part / "partition") << "1\n";
        fs::create_directory_symlink("../../devices/pci0/block/" + disk + "/" + name,
                                     m_root / "dev/block" / number);
    }

    ScopedTempFolder m_temp;
    // Set after m_temp, because members are built in declaration order.
    const fs::path m_root = m_temp.Path();
};

TEST_F(SeekPenaltyTest, DisksAndPartitionsResolveToTheirQueue)
{
    const struct {
        unsigned major, minor;
        SeekPenalty expected;
    } cases[] = {
        {8, 0, SeekPenalty::Present},   {8, 1, SeekPenalty::Present},  // partition -> its disk
        {259, 0, SeekPenalty::None},    {259, 2, SeekPenalty::None},
        {9, 0, SeekPenalty::Unknown},   // unreadable flag
        {9, 1, SeekPenalty::Unknown},   // no queue information
        {42, 42, SeekPenalty::Unknown}, // no such device
    };
    for (const auto& c : cases)
        EXPECT_EQ(SeekPenaltyOfBlockDevice(m_root.string(), c.major, c.minor), c.expected) << c.major << ":" << c.minor;
}

}  // namespace
