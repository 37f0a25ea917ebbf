// Output files appear whole or not at all, only in the target's folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "export/files/staged_output_file.h"
#include "platform/testing/full_disk.h"
#include "platform/testing/scoped_temp_folder.h"

namespace {

TEST(StagedOutputFile, AppearsOnlyWhenCommitted) {
  const ScopedTempFolder folder;
  const std::string target = folder.File("voice.mp3");
  {
    StagedOutputFile file(target);
    ASSERT_TRUE(file.Ok());
    ASSERT_TRUE(file.Write("abc", 3));
    // Written so far under a hidden temporary name beside the target, never as the target.
    const std::vector<std::string> during = ScopedTempFolder::Listing(folder.Path());
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(during[0].rfind(".partial-", 0), 0u);
    ASSERT_TRUE(file.Write("def", 3));
    ASSERT_TRUE(file.Commit());
  }
  EXPECT_EQ(ScopedTempFolder::Listing(folder.Path()), std::vector<std::string>{"voice.mp3"});
  EXPECT_EQ(ScopedTempFolder::Read(target), "abcdef");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(StagedOutputFile, AbandonedFileLeavesTheOldTargetAsItWas) {
  const ScopedTempFolder folder;
  const std::string target = folder.Write("voice.mp3", "old");
  {
    StagedOutputFile file(target);
    ASSERT_TRUE(file.Ok());
    ASSERT_TRUE(file.Write("new", 3));
  }
  EXPECT_EQ(ScopedTempFolder::Listing(folder.Path()), std::vector<std::string>{"voice.mp3"});
  EXPECT_EQ(ScopedTempFolder::Read(target), "old");

  StagedOutputFile replacement(target);
  ASSERT_TRUE(replacement.Write("new", 3));
  ASSERT_TRUE(replacement.Commit());
  EXPECT_EQ(ScopedTempFolder::Read(target), "new");
}

TEST(StagedOutputFile, RefusesTargetsItCannotReplace) {
  const ScopedTempFolder folder;
  std::filesystem::create_directories(folder.File("sub"));
  ASSERT_EQ(::mkfifo(folder.File("pipe").c_str(), 0600), 0);
  for (const std::string& target : {folder.File("sub"), folder.File("pipe"), folder.File("missing/x.mp3"),
                                    folder.Path() + "/", std::string()}) {
    SCOPED_TRACE(target);
    StagedOutputFile file(target);
    EXPECT_FALSE(file.Ok());
    EXPECT_FALSE(file.Write("x", 1));
    EXPECT_FALSE(file.Commit());
  }
  EXPECT_EQ(ScopedTempFolder::Listing(folder.Path()), (std::vector<std::string>{"pipe", "sub"}));
  EXPECT_TRUE(ScopedTempFolder::Listing(folder.File("sub")).empty());
}

// A full disk, faked with a file size limit in a child process: the write or the commit
// fails, and neither the temporary file nor a partial target is left.
TEST(StagedOutputFile, FullDiskLeavesNothing) {
  const ScopedTempFolder folder;
  const std::string target = folder.File("big.pcm");
  EXPECT_EQ(ExitCodeOnFullDisk(100 * 1024, [&target]() -> int {
              StagedOutputFile file(target);
              const std::string block(64 * 1024, 'x');
              bool written = file.Ok();
              for (int i = 0; i < 4 && written; ++i) written = file.Write(block.data(), block.size());
              const bool committed = file.Commit();
              ::_exit(committed ? 1 : 0);  // before the file's destructor could tidy up
            }),
            0);
  EXPECT_TRUE(ScopedTempFolder::Listing(folder.Path()).empty());
}

}  // namespace
