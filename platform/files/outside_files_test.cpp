// The opener of outside files against what a hostile or damaged backup puts in place of a
// file: FIFOs (which would block a plain open for ever), sockets, folders, links to files
// elsewhere, links at a prefix folder, names that leave the folder. Each case is built in
// a fresh folder; both ways of resolving beneath a folder run over the same table.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/beneath_folder.h"
#include "platform/files/regular_file.h"
#include "platform/testing/ordinary_user.h"
#include "platform/testing/scoped_temp_folder.h"

namespace {

namespace fs = std::filesystem;

void Write(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

void MakeFifo(const std::string& path)
{
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
}

// A listening socket's file stays after the descriptor closes.
void MakeSocket(const std::string& path)
{
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(s);
}

std::string ReadAll(int fd)
{
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

TEST(RegularFile, RefusesWhatIsNoRegularFileWithoutWaiting)
{
    ScopedTempFolder folder;
    Write(folder.File("plain"), "bytes");
    MakeFifo(folder.File("fifo"));
    MakeSocket(folder.File("socket"));
    fs::create_directory(folder.File("folder"));
    fs::create_symlink(folder.File("plain"), folder.File("link-to-plain"));
    fs::create_symlink(folder.File("fifo"), folder.File("link-to-fifo"));
    struct Case {
        const char* name;
        FileError expected;
    };
    const Case cases[] = {
        {"plain", FileError::kOk},           {"missing", FileError::kMissing},
        {"fifo", FileError::kNotRegular},    {"socket", FileError::kNotRegular},
        {"folder", FileError::kNotRegular},  {"link-to-plain", FileError::kLink},
        {"link-to-fifo", FileError::kLink},
    };
    for (const Case& c : cases) {
        UniqueFd fd;
        const FileResult result = OpenRegularFile(folder.File(c.name), fd);
        EXPECT_EQ(result.code, c.expected) << c.name << ": " << result.message;
        EXPECT_EQ(static_cast<bool>(fd), c.expected == FileError::kOk) << c.name;
        if (!result.ok()) {
            EXPECT_NE(result.message.find(c.name), std::string::npos) << result.message;
        }
        if (fd) {
            EXPECT_EQ(fcntl(fd.get(), F_GETFL) & O_NONBLOCK, 0) << "reads block again";
            EXPECT_EQ(ReadAll(fd.get()), "bytes");
        }
    }
}

TEST(RegularFile, WholeReadsAndCopiesKeepTheirLimit)
{
    ScopedTempFolder folder;
    Write(folder.File("ten"), "0123456789");
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(ReadWholeFile(folder.File("ten"), 10, bytes).ok());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123456789");
    EXPECT_EQ(ReadWholeFile(folder.File("ten"), 9, bytes).code, FileError::kTooLarge);
    EXPECT_TRUE(bytes.empty());

    UniqueFd fd;
    ASSERT_TRUE(OpenRegularFile(folder.File("ten"), fd).ok());
    EXPECT_TRUE(ReadFileHead(fd.get(), 4, bytes, "ten").ok());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123");
    EXPECT_TRUE(CopyOpenFile(fd.get(), folder.File("copy"), 10, "ten").ok());
    std::ifstream copy(folder.File("copy"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "0123456789");
    struct stat info {};
    ASSERT_EQ(stat(folder.File("copy").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(CopyOpenFile(fd.get(), folder.File("small"), 9, "ten").code, FileError::kTooLarge);
    EXPECT_FALSE(fs::exists(folder.File("small")));
    // A link planted where the copy goes is not written through.
    Write(folder.File("victim"), "keep");
    fs::create_symlink(folder.File("victim"), folder.File("planted"));
    EXPECT_EQ(CopyOpenFile(fd.get(), folder.File("planted"), 10, "ten").code, FileError::kLink);
    std::ifstream victim(folder.File("victim"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "keep");
}

// A backup folder (reached through a link, as backup roots often are) beside a folder
// outside it holding the database a link would smuggle in.
class BeneathFolderTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        Write(root_.File("outside/sms.db"), "outside data");
        Write(root_.File("outside/4e/4e00"), "outside data");
        Write(root_.File("backup/Manifest.db"), "manifest");
        Write(root_.File("backup/3d/3d00"), "payload");
        Write(root_.File("backup/7b"), "a file where a folder should be");
        fs::create_symlink(root_.File("outside/4e"), root_.File("backup/4e"));
        fs::create_directories(root_.File("backup/5f"));
        fs::create_symlink(root_.File("outside/sms.db"), root_.File("backup/5f/5f00"));
        fs::create_symlink("../../outside/sms.db", root_.File("backup/3d/3d01"));
        MakeFifo(root_.File("backup/6a/6a00"));
        fs::create_symlink(root_.File("backup"), root_.File("backup-link"));
    }

    FileResult Open(const std::string& folder, const std::string& relative, UniqueFd& fd)
    {
        if (!GetParam()) return OpenFileBeneath(folder, relative, fd);
        // The walk itself, on the folder opened the way OpenFileBeneath opens it.
        const UniqueFd base(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        EXPECT_TRUE(base);
        return OpenBeneathByComponents(base.get(), relative, fd, relative);
    }

    ScopedTempFolder root_;
};

TEST_P(BeneathFolderTest, OpensOnlyWhatLiesBeneathWithoutLinks)
{
    struct Case {
        const char* relative;
        FileError expected;
    };
    const Case cases[] = {
        {"Manifest.db", FileError::kOk},   {"3d/3d00", FileError::kOk},
        {"4e/4e00", FileError::kLink},     // a link at the prefix folder
        {"5f/5f00", FileError::kLink},     // the payload links to a database elsewhere
        {"3d/3d01", FileError::kLink},     // a relative link out of the backup
        {"6a/6a00", FileError::kNotRegular},
        {"7b/7b00", FileError::kMissing},  {"8c/8c00", FileError::kMissing},
        {"../outside/sms.db", FileError::kOutside}, {"3d/../../outside/sms.db", FileError::kOutside},
        {"/etc/passwd", FileError::kOutside},       {"3d//3d00", FileError::kOutside},
        {"./Manifest.db", FileError::kOutside},     {"", FileError::kOutside},
    };
    for (const std::string& backup : {root_.File("backup"), root_.File("backup-link/")}) {
        for (const Case& c : cases) {
            UniqueFd fd;
            const FileResult result = Open(backup, c.relative, fd);
            EXPECT_EQ(result.code, c.expected) << backup << " " << c.relative << ": " << result.message;
            EXPECT_EQ(static_cast<bool>(fd), c.expected == FileError::kOk) << c.relative;
            if (fd) {
                EXPECT_NE(ReadAll(fd.get()), "outside data") << c.relative;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Openat2AndComponentWalk, BeneathFolderTest, testing::Bool());

// Files the user may not read say so. CI runs as root, whom file modes do not stop: there
// the check runs as an ordinary user, who may enter the folders, so that only the file's own
// mode stops them.
TEST(OutsideFiles, PermissionDeniedSaysSo)
{
    ScopedTempFolder folder;
    Write(folder.File("backup/Manifest.db"), "manifest");
    fs::permissions(folder.Path(), fs::perms::others_exec, fs::perm_options::add);
    ASSERT_EQ(chmod(folder.File("backup/Manifest.db").c_str(), 0), 0);
    const int exitCode = ExitCodeAsOrdinaryUser([&] {
        UniqueFd fd;
        const FileResult plain = OpenRegularFile(folder.File("backup/Manifest.db"), fd);
        const FileResult beneath = OpenFileBeneath(folder.File("backup"), "Manifest.db", fd);
        return (plain.code == FileError::kAccessDenied ? 0 : 1) |
               (plain.message.find("permission denied") != std::string::npos ? 0 : 2) |
               (beneath.code == FileError::kAccessDenied ? 0 : 4);
    });
    EXPECT_EQ(exitCode, 0) << "1: not denied, 2: not said, 4: not denied beneath the folder";
}

}  // namespace
