// The log's copy that "Export log" leaves in a folder of the chosen one: whole or not at all,
// never through a link at the folder's or the file's name, an earlier copy of the name
// replaced whole, and a full disk told apart.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "export/files/tests/failing_export_output.h"
#include "platform/files/file_result.h"
#include "platform/testing/full_disk.h"
#include "platform/testing/scoped_temp_folder.h"
#include "ui/mainframe/log_copy.h"

namespace {

namespace fs = std::filesystem;

constexpr char kFolderName[] = "Tessaly log";
constexpr char kFileName[] = "LOG_1234.dat";

class LogCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        // More than one block of the copy, and not a multiple of it.
        for (int i = 0; m_logText.size() < 200 * 1024; ++i)
            m_logText += "[Info]: line " + std::to_string(i) + " of the log\n";
        std::ofstream(m_user.File("tessaly.log"), std::ios::binary) << m_logText;
        fs::create_directories(m_chosen);
    }
    LogCopyResult Copy(ExportOutput& output = ExportOutput::Files())
    {
        return CopyLogInto(m_user.File("tessaly.log"), m_chosen, kFolderName, kFileName, output);
    }
    std::string Folder() const { return m_chosen + "/" + kFolderName; }
    std::string Target() const { return Folder() + "/" + kFileName; }

    ScopedTempFolder m_user;
    ScopedTempFolder m_elsewhere;
    std::string m_chosen = m_user.File("exports");
    std::string m_logText;
};

// Where the chosen folder holds nothing of the export yet, or an earlier export: the folder
// is made or reused, and the copy takes the name whole, replacing a file of that name.
TEST_F(LogCopy, TheCopyTakesItsNameWhole)
{
    const struct {
        const char* name;
        std::function<void()> before;
    } cases[] = {
        {"nothing there", [] {}},
        {"an earlier export", [&] {
             fs::create_directories(Folder());
             std::ofstream(Target()) << "an earlier log, longer than nothing";
             std::ofstream(Folder() + "/LOG_99.dat") << "another export";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_chosen);
        fs::create_directories(m_chosen);
        c.before();
        const LogCopyResult copy = Copy();
        EXPECT_EQ(copy.error, 0);
        EXPECT_EQ(copy.path, Target());
        EXPECT_EQ(ScopedTempFolder::Read(Target()), m_logText);
        std::vector<std::string> names = ScopedTempFolder::Listing(Folder());
        std::erase(names, "LOG_99.dat");
        EXPECT_EQ(names, std::vector<std::string>{kFileName}) << "no staged file is left";
    }
    EXPECT_EQ(ScopedTempFolder::Read(Folder() + "/LOG_99.dat"), "another export");
}

// A link at the folder's or the file's name (someone else may write in the chosen folder) is
// neither followed nor replaced, and is named; the chosen folder itself is the user's choice.
TEST_F(LogCopy, ALinkBelowTheChosenFolderIsNotFollowed)
{
    const std::string target = m_elsewhere.File("their file");
    std::ofstream(target) << "not the log";
    const struct {
        const char* name;
        std::string link;  // where the link goes
        std::string to;
    } cases[] = {
        {"at the folder's name", Folder(), m_elsewhere.Path()},
        {"at the file's name", Target(), target},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_chosen);
        fs::create_directories(Folder());
        fs::remove(c.link);
        fs::create_symlink(c.to, c.link);
        const LogCopyResult copy = Copy();
        EXPECT_EQ(copy.error, ELOOP);
        EXPECT_EQ(copy.path, c.link);
        EXPECT_TRUE(fs::is_symlink(c.link));
        EXPECT_EQ(ScopedTempFolder::Listing(m_elsewhere.Path()), std::vector<std::string>{"their file"});
        EXPECT_EQ(ScopedTempFolder::Read(target), "not the log");
    }
    // A chosen folder that is a link leads where the user chose.
    fs::remove_all(m_chosen);
    fs::create_directory_symlink(m_elsewhere.Path(), m_chosen);
    EXPECT_EQ(Copy().error, 0);
    EXPECT_EQ(ScopedTempFolder::Read(m_elsewhere.File(std::string(kFolderName) + "/" + kFileName)), m_logText);
}

// A disk that fills up, and a file the user may not have that large: told as no room, and
// neither a partial copy nor a staged file is left.
TEST_F(LogCopy, NoRoomLeavesNothingAndIsToldApart)
{
    FailingExportOutput full(64 * 1024);
    const LogCopyResult copy = Copy(full);
    EXPECT_EQ(copy.error, ENOSPC);
    EXPECT_TRUE(IsNoRoomError(copy.error));
    EXPECT_TRUE(ScopedTempFolder::Listing(Folder()).empty());

    EXPECT_EQ(ExitCodeOnFullDisk(64 * 1024, [this] { return Copy().error == EFBIG ? 0 : 1; }), 0);
    EXPECT_TRUE(ScopedTempFolder::Listing(Folder()).empty());
    EXPECT_TRUE(IsNoRoomError(EFBIG));
    EXPECT_FALSE(IsNoRoomError(EACCES));
}

}  // namespace
