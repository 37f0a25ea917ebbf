/*
 * GoogleTest checks for files.h, most of them in a FilesTest fixture that gives each test its own
 * temporary root. The fixture builds paths under that root, writes files after creating their
 * parent folders, and tests existence without following links, so a dangling link still counts as
 * existing. The DeleteDirectoryTree cases check that link targets outside the tree survive, that
 * trailing slashes do not resolve links, that long paths and non-folders are handled, and that
 * permission-locked folders stay. Other tests cover the hidden-name rule, file sizes including a
 * FIFO and a size beyond 32 bits, and stream rewinding.
 */
#include "foundation/text/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testing/ordinary_user.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed with everything in it afterwards.
class FilesTest : public ::testing::Test {
protected:
    std::string Path(const std::string& relative) const { return root_ + "/" + relative; }
    std::wstring WidePath(const std::string& relative) const { return Utf8ToWide(Path(relative)); }

    void WriteFile(const std::string& relative, const std::string& content = "data") const
    {
        fs::create_directories(fs::path(Path(relative)).parent_path());
        std::ofstream(Path(relative), std::ios::binary) << content;
    }

    bool Exists(const std::string& relative) const
    {
        // symlink_status checks the link itself, so a link counts as existing even when its target
        // is missing.
        return fs::exists(fs::symlink_status(Path(relative)));
    }

    // Runs `action` where folder permissions bind: as an ordinary user, who owns the test
    // folder when the tests run as root.
    template <typename Action>
    void RunWithoutRootRights(Action action) const
    {
        // Root ignores folder permissions, so the tree is first handed to the ordinary user for
        // the permission checks to apply.
        if (geteuid() == 0) {
            // lchown changes the links themselves rather than their targets.
            ASSERT_EQ(lchown(root_.c_str(), kOrdinaryUser, kOrdinaryUser), 0);
            for (const auto& entry : fs::recursive_directory_iterator(root_))
                ASSERT_EQ(lchown(entry.path().c_str(), kOrdinaryUser, kOrdinaryUser), 0);
        }
        // The action returns 0, and the test expects ExitCodeAsOrdinaryUser to report that 0.
        EXPECT_EQ(ExitCodeAsOrdinaryUser([&] {
                      action();
                      return 0;
                  }),
                  0);
    }

private:
    ScopedTempFolder temp_;
    // root_ is initialized from temp_ because temp_ is declared first and members are initialized
    // in declaration order.
    const std::string root_ = temp_.Path();
};

TEST(SanitizeFileName, ReplacesTheFileNameSet)
{
    struct Case {
        std::wstring name;
        std::wstring result;
    };
    const Case cases[] = {
        {L"a.b:c>d", L"a_b_c>d"},
        {L"tab\there", L"tab_here"},
        {L"../x", L"___x"},
        {L"..\\..\\Windows", L"______Windows"},
        {L"\"*./:<?\\|", L"_________"},
        {L"\x01\x1F\x7F", L"___"},
        {L" ~!@#$%^&()[]{}'`,;=+-", L" ~!@#$%^&()[]{}'`,;=+-"},
        {L"\u4E2D\u6587 \u041F\u0440\u0438\u0432\u0435\u0442 \u05E9\u05DC\u05D5\u05DD \U0001F600",
         L"\u4E2D\u6587 \u041F\u0440\u0438\u0432\u0435\u0442 \u05E9\u05DC\u05D5\u05DD \U0001F600"},
        {L"\x80\xA0\u2024", L"\x80\xA0\u2024"},  // only the listed code units change
        {std::wstring(L"ab\0/cd", 6), L"ab"},  // the name ends at its first zero unit
        {L"", L""},
    };
    for (const auto& c : cases) {
        std::wstring name = c.name;
        SanitizeFileName(name);
        EXPECT_EQ(name, c.result) << WideToUtf8(c.name);
    }
}

TEST_F(FilesTest, DeleteDirectoryTreeRemovesLinksButNeverTheirTargets)
{
    WriteFile("outside/keep.txt");
    WriteFile("outside/sub/keep.txt");
    WriteFile("tree/a.txt");
    WriteFile("tree/.hidden");
    WriteFile("tree/sub/deeper/c.txt");
    WriteFile("tree/\u6570\u636E/d.txt");
    // The links cover an absolute link to a folder, a link to a file, a relative link and a
    // dangling link, each of which must be removed without being followed.
    ASSERT_EQ(symlink(Path("outside").c_str(), Path("tree/link_to_folder").c_str()), 0);
    ASSERT_EQ(symlink(Path("outside/keep.txt").c_str(), Path("tree/sub/link_to_file").c_str()), 0);
    ASSERT_EQ(symlink("../outside", Path("tree/sub/relative_link").c_str()), 0);
    ASSERT_EQ(symlink(Path("nowhere").c_str(), Path("tree/dangling").c_str()), 0);

    DeleteDirectoryTree(WidePath("tree"));

    EXPECT_FALSE(Exists("tree"));
    // The link targets outside the tree are untouched.
    EXPECT_TRUE(Exists("outside/keep.txt"));
    EXPECT_TRUE(Exists("outside/sub/keep.txt"));
}

TEST_F(FilesTest, DeleteDirectoryTreeOnALinkRemovesOnlyTheLink)
{
    WriteFile("outside/keep.txt");
    ASSERT_EQ(symlink(Path("outside").c_str(), Path("link").c_str()), 0);

    DeleteDirectoryTree(WidePath("link"));
    EXPECT_FALSE(Exists("link"));
    EXPECT_TRUE(Exists("outside/keep.txt"));

    ASSERT_EQ(symlink(Path("outside").c_str(), Path("link").c_str()), 0);
    // DeleteDirectoryTree strips the trailing slash before lstat, so the link itself is removed.
    DeleteDirectoryTree(WidePath("link/"));  // a trailing slash must not resolve the link
    EXPECT_FALSE(Exists("link"));
    EXPECT_TRUE(Exists("outside/keep.txt"));
}

TEST_F(FilesTest, DeleteDirectoryTreeHandlesPathsBeyond259Characters)
{
    std::string deep = "tree";
    // Twelve levels of 40 characters each give a path of more than 500 characters, well past 259.
    for (int level = 0; level < 12; ++level) deep += "/" + std::string(40, static_cast<char>('a' + level));
    WriteFile(deep + "/leaf.txt");
    ASSERT_GT(Path(deep).size(), 500u);

    DeleteDirectoryTree(WidePath("tree"));
    EXPECT_FALSE(Exists("tree"));
}

TEST_F(FilesTest, DeleteDirectoryTreeLeavesWhatIsNotAFolder)
{
    WriteFile("file.txt");
    // A regular file fails both the O_DIRECTORY open and rmdir, so it stays.
    DeleteDirectoryTree(WidePath("file.txt"));  // not a folder
    EXPECT_TRUE(Exists("file.txt"));
    DeleteDirectoryTree(WidePath("missing"));
    // An empty path fails lstat and does nothing.
    DeleteDirectoryTree(L"");
    EXPECT_TRUE(Exists("file.txt"));
}

TEST_F(FilesTest, DeleteDirectoryTreeKeepsFoldersThatDoNotBecomeEmpty)
{
    WriteFile("tree/locked/stays.txt");
    WriteFile("tree/free/goes.txt");
    // Mode 0500 denies write access, so stays.txt cannot be unlinked and both locked and tree
    // remain, while free is still removed.
    ASSERT_EQ(chmod(Path("tree/locked").c_str(), 0500), 0);
    RunWithoutRootRights([&] { DeleteDirectoryTree(WidePath("tree")); });
    // Write access is restored so the temporary root can be cleaned up.
    chmod(Path("tree/locked").c_str(), 0700);
    EXPECT_TRUE(Exists("tree/locked/stays.txt"));
    EXPECT_FALSE(Exists("tree/free"));
}

TEST_F(FilesTest, SetHiddenAttributeTellsWhetherTheNameIsHidden)
{
    WriteFile(".hidden");
    WriteFile("visible");
    WriteFile(".work/inner");
    struct Case {
        std::string relative;
        bool hidden;
    };
    // ".work/" is hidden because its trailing slash is stripped. ".work/inner" is judged by its
    // last component. ".missing" is false because lstat fails.
    const Case cases[] = {
        {".hidden", true}, {".work", true}, {".work/", true}, {"visible", false}, {".work/inner", false},
        {"missing", false}, {".missing", false},
    };
    for (const auto& c : cases) EXPECT_EQ(SetHiddenAttribute(WidePath(c.relative)), c.hidden) << c.relative;
    EXPECT_TRUE(Exists("visible"));  // never renamed
}

TEST_F(FilesTest, FileSizes)
{
    WriteFile("empty", "");
    WriteFile("five", "12345");
    WriteFile("\u5FAE\u4FE1.db", "123");
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    {
        const int fd = open(Path("sparse").c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // ftruncate makes the file 5,000,000,000 bytes long without writing that data.
        ASSERT_EQ(ftruncate(fd, 5'000'000'000LL), 0);  // beyond 32 bits
        close(fd);
    }
    struct Case {
        std::string relative;
        std::uint64_t size;
    };
    const Case cases[] = {
        {"missing", 0}, {"empty", 0}, {"five", 5}, {"\u5FAE\u4FE1.db", 3}, {"sparse", 5'000'000'000ULL},
        {"", 0},        // the folder itself
        {"fifo", 0},    // must not wait for a writer
    };
    for (const auto& c : cases) {
        // Both values of shareReadWrite must give the same size.
        EXPECT_EQ(GetFileSizeByPath(WidePath(c.relative), true), c.size) << c.relative;
        EXPECT_EQ(GetFileSizeByPath(WidePath(c.relative), false), c.size) << c.relative;
    }
}

TEST_F(FilesTest, OpenFileSizeRewindsTheStream)
{
    WriteFile("five", "12345");
    std::FILE* stream = std::fopen(Path("five").c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    // Reading two bytes moves the position, so the rewind to 0 becomes observable.
    std::fgetc(stream);
    std::fgetc(stream);
    EXPECT_EQ(GetOpenFileSize64(stream), 5);
    EXPECT_EQ(std::ftell(stream), 0);
    EXPECT_EQ(std::fgetc(stream), '1');
    std::fclose(stream);
    EXPECT_EQ(GetOpenFileSize64(nullptr), -1);
}

}  // namespace
