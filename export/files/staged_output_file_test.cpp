// Output files appear whole or not at all, only in the target's folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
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

namespace fs = std::filesystem;

// The steps of a file's writing and commit at which its folder can move.
enum class Step { kFirstWrite, kLaterWrite, kClose, kRename, kRenamed };

// Files go to the disk; once, at the case's step, the move runs. Without flags it stands for a
// file system that has no renameat2 flags (a network share): a rename with them is EINVAL.
class MovingOutput final : public ExportOutput {
 public:
  MovingOutput(Step step, bool renameFlags, std::function<void()> move)
      : step_(step), renameFlags_(renameFlags), move_(std::move(move)) {}

  int Write(int fd, const void* bytes, std::size_t count) override {
    ++writes_;
    if ((step_ == Step::kFirstWrite && writes_ == 1) || (step_ == Step::kLaterWrite && writes_ == 2)) MoveOnce();
    return ExportOutput::Write(fd, bytes, count);
  }
  int Close(int fd) override {
    if (step_ == Step::kClose) MoveOnce();
    return ExportOutput::Close(fd);
  }
  int Rename(int folderFd, const char* from, const char* to, unsigned flags) override {
    if (flags != 0 && !renameFlags_) return EINVAL;
    if (step_ == Step::kRename) MoveOnce();
    const int error = ExportOutput::Rename(folderFd, from, to, flags);
    if (step_ == Step::kRenamed) MoveOnce();
    return error;
  }

 private:
  void MoveOnce() {
    if (move_) std::exchange(move_, nullptr)();
  }

  const Step step_;
  const bool renameFlags_;
  std::function<void()> move_;
  int writes_ = 0;
};

// A second recovery into the folder of the first, its file's folder moved (renamed away, the
// folder above renamed, moved out of the picked folder) at each step of the file's writing
// and commit. The file of the first recovery is never lost: it stays whole in the moved
// folder, or a whole new file took its place while the folder still was in place (which
// only a file system without renameat2's flags leaves to chance); nothing partial stays,
// and nothing is made where the folder was. The moved folder is told as holding a file of the
// export only when the new file stayed there.
TEST(StagedOutputFile, AFolderMovedAtAnyStepNeverCostsTheEarlierFile) {
  const struct {
    const char* name;
    const char* moved;  // below the base, and where it goes
    const char* to;
    const char* folderNow;  // where the file's folder is then
  } moves[] = {
      {"renamed away", "picked/Recovered Data/Videos", "picked/Recovered Data/Videos.away",
       "picked/Recovered Data/Videos.away"},
      {"the folder above renamed", "picked/Recovered Data", "picked/Recovered Data.away",
       "picked/Recovered Data.away/Videos"},
      {"moved out of the picked folder", "picked/Recovered Data/Videos", "elsewhere", "elsewhere"},
  };
  const std::string block(100 * 1024, 'n');  // each one a write of its own
  const std::string whole = block + block + block;
  for (const auto& move : moves) {
    for (const Step step : {Step::kFirstWrite, Step::kLaterWrite, Step::kClose, Step::kRename, Step::kRenamed}) {
      for (const bool renameFlags : {true, false}) {
        for (const bool earlier : {true, false}) {
          SCOPED_TRACE(std::string(move.name) + ", step " + std::to_string(static_cast<int>(step)) +
                       (renameFlags ? "" : ", no rename flags") + (earlier ? ", over an earlier file" : ""));
          const ScopedTempFolder base;
          fs::create_directories(base.File("picked/Recovered Data/Videos"));
          if (earlier) base.Write("picked/Recovered Data/Videos/IMG_9000.mov", "earlier");
          const ExportFolder videos =
              ExportFolder::Open(base.File("picked")).Reach(base.File("picked/Recovered Data/Videos"), false);
          MovingOutput output(step, renameFlags, [&] { fs::rename(base.File(move.moved), base.File(move.to)); });
          {
            StagedOutputFile file(videos, "IMG_9000.mov", output);
            ASSERT_TRUE(file.Ok());
            bool written = true;
            for (int i = 0; i < 3 && written; ++i) written = file.Write(block.data(), block.size());
            EXPECT_EQ(written, step > Step::kLaterWrite) << "a write after the move stops the file";
            if (written) {
              EXPECT_FALSE(file.Commit());
            }
            EXPECT_EQ(file.Error(), kFolderMoved);
          }
          // Only a plain rename, after the last check before it, can take the earlier file's place.
          const bool replaced = !renameFlags && step >= Step::kRename;
          const std::vector<std::string> expected =
              earlier || replaced ? std::vector<std::string>{"IMG_9000.mov"} : std::vector<std::string>{};
          EXPECT_EQ(ScopedTempFolder::Listing(base.File(move.folderNow)), expected) << "nothing partial";
          if (earlier || replaced) {
            EXPECT_EQ(ScopedTempFolder::Read(base.File(move.folderNow) + "/IMG_9000.mov"),
                      replaced ? whole : std::string("earlier"));
          }
          EXPECT_FALSE(fs::exists(base.File(move.moved))) << "nothing made in its place";
          const std::vector<MovedFolder> told = videos.TakeMovedFolders();
          ASSERT_EQ(told.size(), 1u);
          EXPECT_EQ(told[0].holdsFiles, replaced) << "an earlier export's file is not this one's";
        }
      }
    }
  }
}

// What is put at the name while the file is written: a file or a link gives way to the
// whole new file (the link's target untouched); a folder stays, and the file is not made.
TEST(StagedOutputFile, WhatAppearsAtTheNameMeanwhile) {
  const struct {
    const char* name;
    std::function<void(const std::string& target, const std::string& outside)> put;
    bool committed;
  } cases[] = {
      {"a file", [](const std::string& target, const std::string&) { std::ofstream(target) << "theirs"; }, true},
      {"a link", [](const std::string& target, const std::string& outside) {
         fs::create_symlink(outside, target);
       }, true},
      {"a folder", [](const std::string& target, const std::string&) { fs::create_directory(target); }, false},
  };
  for (const auto& c : cases) {
    for (const bool renameFlags : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (renameFlags ? "" : ", no rename flags"));
      const ScopedTempFolder folder;
      const ScopedTempFolder outside;
      const std::string victim = outside.Write("victim", "kept");
      const std::string target = folder.File("clip.mp4");
      MovingOutput output(Step::kClose, renameFlags, [&] { c.put(target, victim); });
      {
        StagedOutputFile file(ExportFolder::Open(folder.Path()), "clip.mp4", output);
        ASSERT_TRUE(file.Write("new", 3));
        EXPECT_EQ(file.Commit(), c.committed);
        if (!c.committed) {
          EXPECT_EQ(file.Error(), EISDIR);
        }
      }
      EXPECT_EQ(ScopedTempFolder::Listing(folder.Path()), std::vector<std::string>{"clip.mp4"});
      if (c.committed) {
        EXPECT_EQ(ScopedTempFolder::Read(target), "new");
      } else {
        EXPECT_TRUE(fs::is_directory(target));
      }
      EXPECT_EQ(ScopedTempFolder::Read(victim), "kept");
    }
  }
}


// A killed export leaves its temporary file: the next export that reaches the folder removes it,
// and only it. Left alone: a file an export writes right now, names like it that are not the
// class's, a link and a folder of its name, and such a file in the picked folder, where an export
// writes nothing.
TEST(StagedOutputFile, AKilledWritersFileGoesWithTheNextExportIntoItsFolder) {
  const ScopedTempFolder picked;
  const std::string photos = picked.File("Recovered/Photos");
  fs::create_directories(photos);
  std::fflush(stdout);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    StagedOutputFile file(ExportFolder::Open(photos), "IMG_1.JPG");
    const std::string block(100 * 1024, 'x');
    if (file.Write(block.data(), block.size())) ::kill(::getpid(), SIGKILL);
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "killed mid-write";
  const std::vector<std::string> killed = ScopedTempFolder::Listing(photos);
  ASSERT_EQ(killed.size(), 1u);
  ASSERT_EQ(killed[0].rfind(".partial-", 0), 0u);

  StagedOutputFile live(ExportFolder::Open(photos), "IMG_2.JPG");
  ASSERT_TRUE(live.Write("live", 4));
  const std::vector<std::string> others = {".partial-notes.txt", ".partial-ABCD1234", ".partial-abc1234",
                                           "partial-abcd1234", ".partial-abcd12345"};
  for (const std::string& name : others) picked.Write("Recovered/Photos/" + name, "the user's");
  const std::string outside = picked.Write("outside.jpg", "the user's");
  fs::create_symlink(outside, photos + "/.partial-link0000");
  fs::create_directory(photos + "/.partial-dir00000");
  picked.Write(".partial-root0000", "left in the picked folder");
  std::vector<std::string> before = ScopedTempFolder::Listing(photos);
  std::erase(before, killed[0]);

  const ExportFolder next = ExportFolder::Open(picked.Path()).Reach(photos, false);
  ASSERT_TRUE(next.Ok());
  std::vector<std::string> after = ScopedTempFolder::Listing(photos);
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, before) << "only the killed writer's file went";
  EXPECT_EQ(ScopedTempFolder::Read(outside), "the user's");
  EXPECT_TRUE(fs::exists(picked.File(".partial-root0000")));
  ASSERT_TRUE(live.Commit());
  EXPECT_EQ(ScopedTempFolder::Read(photos + "/IMG_2.JPG"), "live");
}

}  // namespace
