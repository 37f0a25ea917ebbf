// Snapshot state of binary and XML status lists, and the space a backup needs.
#include "backup/engine/backup_status.h"

#include <gtest/gtest.h>
#include <plist/plist.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/plist/tests/hand_laid_plist.h"
#include "platform/testing/scoped_temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Each expected value is (bytes >> 20) + 1. For example, the spaced 3 145 728 is exactly 3 MiB and
// gives 4. "(1 < 0)" parses but a zero total is rejected.
TEST(ParseRequiredBackupSize, MegabytesFromTheDescription)
{
    const struct {
        const char* description;
        uint64_t megabytes;
    } cases[] = {
        {"Not enough space on the computer (1000 < 5000000 + 2000000)", 7},
        {"Insufficient free disk space (12 < 1048576)", 2},
        {"( 1 <  3 145 728 )", 4},
        {"no numbers here", 0},
        {"(1000 5000)", 0},
        {"(1000 < 5000", 0},
        {"(1 < 0)", 0},
        {"(1 < abc)", 0},
        {nullptr, 0},
    };
    for (const auto& test : cases)
        EXPECT_EQ(ParseRequiredBackupSize(test.description), test.megabytes) << (test.description ? test.description : "null");

    // Only the first 259 characters count: a closing bracket after them is not seen.
    const std::string longText = "(1 < " + std::string(300, ' ') + "2097152)";
    // "(1 < " plus 300 spaces already passes the 259-character cut, so the ')' is never reached
    // and the result is 0.
    EXPECT_EQ(ParseRequiredBackupSize(longText.c_str()), 0u);
}

class SnapshotStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_root + "/udid");
    }
    // plist_dict_set_item hands value to the dictionary, so freeing status frees it too. A null
    // value writes a dictionary without the key.
    void WriteStatus(plist_t value, bool binary)
    {
        plist_t status = plist_new_dict();
        if (value) plist_dict_set_item(status, "SnapshotState", value);
        char* bytes = nullptr;
        uint32_t length = 0;
        if (binary)
            plist_to_bin(status, &bytes, &length);
        else
            plist_to_xml(status, &bytes, &length);
        // Binary mode keeps the serialized bytes exactly as the library produced them, for both
        // formats.
        std::ofstream(m_root + "/udid/Status.plist", std::ios::binary).write(bytes, length);
        std::free(bytes);
        plist_free(status);
    }
    ScopedTempFolder m_temp;
    const std::string m_root = m_temp.Path();
};

TEST_F(SnapshotStateTest, FinishedOnlyWhenTheStateSaysSo)
{
    // At this point the folder exists but no list has been written yet.
    EXPECT_FALSE(IsSnapshotFinished(m_root, "udid", "finished"));  // no file
    for (const bool binary : {true, false}) {
        WriteStatus(plist_new_string("finished"), binary);
        EXPECT_TRUE(IsSnapshotFinished(m_root, "udid", "finished")) << binary;
        WriteStatus(plist_new_string("uploading"), binary);
        EXPECT_FALSE(IsSnapshotFinished(m_root, "udid", "finished")) << binary;
        // A bool under the key is not a string state and must not count as finished.
        WriteStatus(plist_new_bool(1), binary);
        EXPECT_FALSE(IsSnapshotFinished(m_root, "udid", "finished")) << binary;
        WriteStatus(nullptr, binary);
        EXPECT_FALSE(IsSnapshotFinished(m_root, "udid", "finished")) << binary;
    }
    // Starts like a binary list but cannot parse, so the dictionary check rejects it.
    std::ofstream(m_root + "/udid/Status.plist") << "bplist00 but damaged";
    EXPECT_FALSE(IsSnapshotFinished(m_root, "udid", "finished"));
}

// Done is what this backup wrote: the earlier list, however finished, counts for nothing; a
// list written anew counts when it says "finished" and no "Snapshot" folder is left.
TEST_F(SnapshotStateTest, OnlyTheBackupsOwnFinishedListMakesItDone)
{
    // The stamp of an absent list; against it, any list written later counts as new.
    const StatusStamp none = ReadStatusStamp(m_root, "udid");
    EXPECT_FALSE(none.exists);
    EXPECT_FALSE(IsBackupFinished(m_root, "udid", none)) << "no list";
    WriteStatus(plist_new_string("finished"), false);
    // Written by a backup an hour ago.
    const std::string status = m_root + "/udid/Status.plist";
    // The modification time is moved back an hour, so that the rewrites below surely differ from
    // the earlier stamp even on coarse timestamps.
    fs::last_write_time(status, fs::last_write_time(status) - std::chrono::hours(1));
    const StatusStamp earlier = ReadStatusStamp(m_root, "udid");
    // Measured against the empty stamp, the same "finished" list counts as written by this backup.
    EXPECT_TRUE(IsBackupFinished(m_root, "udid", none)) << "written since";
    EXPECT_FALSE(IsBackupFinished(m_root, "udid", earlier)) << "the earlier backup's list";

    // An in-place rewrite keeps the inode, but its size and times differ from earlier. Only the
    // "new" state keeps it from being done.
    WriteStatus(plist_new_string("new"), true);
    EXPECT_FALSE(IsBackupFinished(m_root, "udid", earlier)) << "written anew, not finished";
    // Removing first makes the next write a fresh file. Even if the inode number is reused, its
    // times differ from the backdated stamp.
    fs::remove(status);
    WriteStatus(plist_new_string("finished"), true);
    EXPECT_TRUE(IsBackupFinished(m_root, "udid", earlier));
    // A nested folder under "Snapshot" is enough to mark files as still to be moved.
    fs::create_directories(m_root + "/udid/Snapshot/3d");
    EXPECT_FALSE(IsBackupFinished(m_root, "udid", earlier)) << "files left in Snapshot";
}

// A FIFO or a link in place of the list is refused without waiting, and so is a list that
// nests too deep or expands past the limit, whatever state it names.
TEST_F(SnapshotStateTest, HostileStatusListsAreRefused)
{
    const std::string path = m_root + "/udid/Status.plist";
    using namespace hand_laid_plist;
    const Bytes finished = DictionaryWithChain({{"SnapshotState", AsciiString("finished")}}, 0);
    const auto write = [&](const Bytes& bytes) {
        // Removing first makes each write create a regular file, instead of writing through a FIFO
        // or link left by a previous step.
        fs::remove(path);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    };
    // The plain form passes first, so each later refusal comes from the content or the file type,
    // not from how the bytes were written.
    write(finished);
    ASSERT_TRUE(IsSnapshotFinished(m_root, "udid", "finished"));
    write(DictionaryWithChain({{"SnapshotState", AsciiString("finished")}}, 26));
    EXPECT_FALSE(IsSnapshotFinished(m_root, "udid", "finished"));
    write(Nested(0xD, 100000));
    EXPECT_FALSE(IsSnapshotFinished(m_root, "udid", "finished"));

    fs::remove(path);
    // The call must return with false rather than block opening or reading a FIFO that no writer
    // fills.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_FALSE(IsSnapshotFinished(m_root, "udid", "finished"));
    fs::remove(path);
    std::ofstream(m_root + "/elsewhere", std::ios::binary)
        .write(reinterpret_cast<const char*>(finished.data()), static_cast<std::streamsize>(finished.size()));
    // The link points at a valid "finished" list, so only the link itself can be the reason for
    // refusal.
    fs::create_symlink(m_root + "/elsewhere", path);
    EXPECT_FALSE(IsSnapshotFinished(m_root, "udid", "finished"));
}

}  // namespace
