/*
 * Tests CreateFolderPath inside a temporary folder. It covers making nested parents, the EEXIST
 * answer for an existing folder with or without a trailing slash, the mode given to each new
 * folder, and the errno returned when a file stands in the way.
 */
#include "platform/folders/create_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/testing/scoped_temp_folder.h"

namespace {

class CreateFolderTest : public ::testing::Test {
protected:
    // Gives 0 when stat fails, which S_ISDIR reads as not a folder.
    static mode_t ModeOf(const std::string& path)
    {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? st.st_mode : 0;
    }

    ScopedTempFolder m_temp;
    const std::string m_root = m_temp.Path();
};

TEST_F(CreateFolderTest, CreatesEveryMissingParent)
{
    // The path has a doubled slash and non-ASCII bytes in its last name.
    const std::string leaf = m_root + "/a//b/c\xD0\xB6";
    EXPECT_EQ(CreateFolderPath(leaf), 0);
    EXPECT_TRUE(S_ISDIR(ModeOf(leaf)));
    EXPECT_EQ(CreateFolderPath(leaf), EEXIST);
    EXPECT_EQ(CreateFolderPath(m_root + "/a/b/"), EEXIST);
    EXPECT_EQ(CreateFolderPath(m_root + "/x/y/"), 0);
    EXPECT_TRUE(S_ISDIR(ModeOf(m_root + "/x/y")));
}

TEST_F(CreateFolderTest, AppliesTheModeToEachNewFolder)
{
    // umask 022 removes no bit of 0700, so each new folder must come out exactly 0700; the old
    // mask is restored right after the call.
    const mode_t old = umask(022);
    EXPECT_EQ(CreateFolderPath(m_root + "/p/q", 0700), 0);
    umask(old);
    EXPECT_EQ(ModeOf(m_root + "/p") & 07777, 0700u);
    EXPECT_EQ(ModeOf(m_root + "/p/q") & 07777, 0700u);
}

TEST_F(CreateFolderTest, FailuresGiveTheirErrno)
{
    const std::string file = m_root + "/file";
    // A regular file that blocks both the folder of the same name and any folder beneath it.
    close(open(file.c_str(), O_CREAT | O_WRONLY, 0644));
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {"", ENOENT},
        {file, ENOTDIR},  // taken by a file
        {file + "/sub", ENOTDIR},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CreateFolderPath(c.path), c.error) << c.path;
}

}  // namespace
