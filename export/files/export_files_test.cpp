// The export-file layer's reasons for a failure, and the checked opening of backup files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "export/files/backup_file.h"
#include "export/files/export_copy.h"
#include "export/files/tests/failing_export_output.h"
#include "platform/testing/scoped_temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(media_recovery_files, AFullDiskAndAFullQuotaAreToldApartFromOtherFailures)
{
    const struct {
        int error;
        bool diskFull;
    } cases[] = {{ENOSPC, true}, {EDQUOT, true}, {EIO, false}, {EFBIG, false}};
    const ScopedTempFolder folder;
    const std::string bytes(100000, 'x');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        FailingExportOutput disk(5000, c.error);
        const int error = WriteExportFile({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                                          ExportFolder::Open(folder.Path()), "out.bin", disk);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(IsDiskFullError(error), c.diskFull);
        EXPECT_EQ(disk.Written(), 5000u);
        EXPECT_TRUE(fs::is_empty(folder.Path())) << "neither the target nor the temporary file";
    }
    EXPECT_FALSE(IsDiskFullError(0));
}

TEST(media_recovery_files, CopyReplacesTheTargetWhole)
{
    const ScopedTempFolder folder;
    const std::string source = folder.Write("source.bin", std::string(3 << 20, 's'));
    const std::string target = folder.Write("target.bin", "an earlier export");
    const UniqueFd fd(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    const ExportFolder open = ExportFolder::Open(folder.Path());
    ASSERT_EQ(CopyIntoExportFile(fd.get(), open, "target.bin", ExportOutput::Files()), 0);
    EXPECT_EQ(ScopedTempFolder::Read(target), std::string(3 << 20, 's'));
    EXPECT_EQ(CopyIntoExportFile(fd.get(), ExportFolder::Open(folder.File("missing")), "target.bin", ExportOutput::Files()),
              ENOENT);
}

TEST(media_recovery_files, BackupFilesAreOpenedOnlyAsRegularFilesWithoutLinks)
{
    const ScopedTempFolder root;
    const std::string backup = root.File("backup");
    const std::string id = "0123456789abcdef0123456789abcdef01234567";
    root.Write("backup/01/" + id, "photo");
    root.Write("backup/" + id, "old layout");
    const std::string outside = root.Write("outside/secret", "secret");
    fs::create_directories(backup + "/ff");
    fs::create_symlink(outside, backup + "/ff/" + std::string(40, 'f'));
    fs::create_symlink(root.File("outside"), backup + "/ee");
    fs::copy_file(outside, root.File("outside/" + std::string(40, 'e')));
    ASSERT_EQ(::mkfifo((backup + "/dd").c_str(), 0600), 0);
    fs::create_directories(backup + "/cc/" + std::string(40, 'c'));
    // The backup folder itself may be reached through a link.
    fs::create_symlink(backup, root.File("backup-link"));

    const struct {
        std::string folder;
        std::string name;
        const char* bytes;  // null: refused
    } cases[] = {
        {backup, "01/" + id, "photo"},
        {backup, id, "old layout"},
        {root.File("backup-link"), "01/" + id, "photo"},
        {backup, "ff/" + std::string(40, 'f'), nullptr},  // a link to a file outside
        {backup, "ee/" + std::string(40, 'e'), nullptr},  // a link to a folder outside
        {backup, "dd", nullptr},                          // a pipe: refused, not waited on
        {backup, "cc/" + std::string(40, 'c'), nullptr},  // a folder
        {backup, "01/../01/" + id, nullptr},
        {backup, "01//" + id, nullptr},
        {backup, "01/missing", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const UniqueFd fd = OpenBackupFile(c.folder, c.name);
        if (c.bytes == nullptr) {
            EXPECT_FALSE(fd);
            continue;
        }
        ASSERT_TRUE(fd);
        EXPECT_EQ(::fcntl(fd.get(), F_GETFL) & O_NONBLOCK, 0);
        EXPECT_EQ(ScopedTempFolder::Read(OpenFilePath(fd.get())), c.bytes);
    }
}

TEST(media_recovery_files, BackupFileNamesHaveOneOfTheTwoLayouts)
{
    const std::string id(40, 'a');
    EXPECT_TRUE(IsBackupSourceName(id));
    EXPECT_TRUE(IsBackupSourceName("aa/" + id));
    EXPECT_TRUE(IsBackupSourceName("FF/" + std::string(40, 'F')));
    for (const std::string& name : {std::string(39, 'a'), "aa/" + std::string(39, 'a'), "a/" + id, "aaa/" + id,
                                    "aa\\" + id, "../" + id.substr(0, 37), "ab/" + id, std::string(40, 'g'),
                                    std::string()}) {
        EXPECT_FALSE(IsBackupSourceName(name)) << name;
    }
}

}  // namespace
