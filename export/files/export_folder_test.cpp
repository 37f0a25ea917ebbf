// Folders and files of an export are reached below the picked folder without following a
// link; the picked folder itself is taken as it stands.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "export/files/export_copy.h"
#include "export/files/export_folder.h"
#include "export/files/staged_output_file.h"
#include "platform/testing/scoped_temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(ExportFolder, NeverReachesThroughALinkBelowTheRoot)
{
    // Each case plants one link (to a folder outside the root) and reaches a path through it.
    const struct {
        const char* link;    // relative to the root
        const char* reach;   // relative to the root
    } cases[] = {
        {"Recovered Data", "Recovered Data"},
        {"Recovered Data/Photos", "Recovered Data/Photos"},
        {"Recovered Data/Message Attachments", "Recovered Data/Message Attachments/Pictures"},
        {"Recovered Data/Message Attachments/Pictures", "Recovered Data/Message Attachments/Pictures"},
        {"Recovered Data/WhatsApp Chats", "Recovered Data/WhatsApp Chats/Pictures"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const ScopedTempFolder root;
        const ScopedTempFolder outside;
        fs::create_directories(fs::path(root.File(c.link)).parent_path());
        ASSERT_EQ(::symlink(outside.Path().c_str(), root.File(c.link).c_str()), 0);
        for (const bool make : {false, true}) {
            const ExportFolder folder = ExportFolder::Open(root.Path()).Reach(root.File(c.reach), make);
            EXPECT_FALSE(folder.Ok());
            EXPECT_EQ(folder.Error(), ELOOP);
            EXPECT_EQ(folder.Path(), root.File(c.link)) << "the link is named";
        }
        EXPECT_TRUE(fs::is_empty(outside.Path()));
        EXPECT_TRUE(fs::is_symlink(root.File(c.link))) << "left alone";
        EXPECT_EQ(FindLinksBelow(ExportFolder::Open(root.Path()), 10), std::vector<std::string>{root.File(c.link)});
    }
}

TEST(ExportFolder, MakesMissingLevelsAndTakesTheRootAsItStands)
{
    const ScopedTempFolder base;
    fs::create_directories(base.File("real"));
    ASSERT_EQ(::symlink(base.File("real").c_str(), base.File("picked").c_str()), 0);
    const std::string root = base.File("picked");
    const ExportFolder picked = ExportFolder::Open(root);
    const ExportFolder folder = picked.Reach(root + "/Recovered Data//Photos/", true);
    ASSERT_TRUE(folder.Ok()) << folder.Error();
    EXPECT_TRUE(fs::is_directory(base.File("real/Recovered Data/Photos")));
    EXPECT_EQ(picked.Reach(root + "/Videos", false).Error(), ENOENT) << "made only when asked";
    for (const std::string& path : {base.File("elsewhere"), root + "/../real", root + "Data"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(picked.Reach(path, true).Error(), EINVAL);
    }
    base.Write("real/file", "x");
    EXPECT_EQ(picked.Reach(root + "/file/Photos", true).Error(), ENOTDIR);
    EXPECT_FALSE(fs::exists(base.File("elsewhere")));
}

TEST(ExportFolder, AFileIsNeverWrittenThroughALinkAtItsName)
{
    const ScopedTempFolder root;
    const ScopedTempFolder outside;
    const std::string victim = outside.Write("victim.csv", "theirs");
    ASSERT_EQ(::symlink(victim.c_str(), root.File("Messages.csv").c_str()), 0);
    ASSERT_EQ(::symlink(outside.File("new.jpg").c_str(), root.File("photo.jpg").c_str()), 0);
    const ExportFolder folder = ExportFolder::Open(root.Path());
    const std::uint8_t bytes[] = {'o', 'u', 'r', 's'};
    for (const char* name : {"Messages.csv", "photo.jpg"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(WriteExportFile(bytes, folder, name, ExportOutput::Files()), ELOOP);
        EXPECT_TRUE(fs::is_symlink(root.File(name)));
    }
    EXPECT_EQ(ScopedTempFolder::Read(victim), "theirs");
    EXPECT_EQ(ScopedTempFolder::Listing(outside.Path()), std::vector<std::string>{"victim.csv"});
    EXPECT_EQ(WriteExportFile(bytes, folder, "other.csv", ExportOutput::Files()), 0);
}

}  // namespace

namespace {

enum class Swap { kRenamedAway, kLinkInItsPlace, kFolderInItsPlace, kRemoved };

// Moves the folder at path out of the way as someone else writing beside it would; where
// it went (empty when removed).
std::string SwapFolder(const std::string& path, Swap swap, const std::string& outside)
{
    const std::string away = path + ".away";
    fs::rename(path, away);
    switch (swap) {
    case Swap::kRenamedAway: return away;
    case Swap::kLinkInItsPlace: fs::create_directory_symlink(outside, path); return away;
    case Swap::kFolderInItsPlace: fs::create_directory(path); return away;
    case Swap::kRemoved: fs::remove_all(away); return {};
    }
    return {};
}

}  // namespace

// A folder of the export moved while files are written: at each level (the picked folder, the
// folder made in it, one below), by each kind of swap, between files and in the middle of one.
// No file goes there any more, nothing reaches what was swapped in, and the topmost folder that
// moved is told once with where it is now.
TEST(ExportFolder, AFolderMovedWhileWritingTakesNoMoreFiles)
{
    for (const char* level : {"picked", "picked/Recovered Data", "picked/Recovered Data/Photos"}) {
        for (const Swap swap : {Swap::kRenamedAway, Swap::kLinkInItsPlace, Swap::kFolderInItsPlace, Swap::kRemoved}) {
            for (const bool midFile : {false, true}) {
                SCOPED_TRACE(std::string(level) + " swap " + std::to_string(static_cast<int>(swap)) +
                             (midFile ? " while a file is written" : " between files"));
                const ScopedTempFolder base;
                const ScopedTempFolder outside;
                fs::create_directories(base.File("picked"));
                const ExportFolder picked = ExportFolder::Open(base.File("picked"));
                const ExportFolder target = picked.Child("Recovered Data", true);
                const ExportFolder photos = target.Child("Photos", true);
                const std::uint8_t bytes[] = {'j', 'p', 'g'};
                ASSERT_EQ(WriteExportFile(bytes, photos, "IMG_1.JPG", ExportOutput::Files()), 0);
                EXPECT_TRUE(photos.InPlace());

                std::optional<StagedOutputFile> during;
                if (midFile) during.emplace(photos, "IMG_2.JPG");
                ASSERT_TRUE(!during || during->Ok());
                const std::string away = SwapFolder(base.File(level), swap, outside.Path());
                if (during) {
                    EXPECT_TRUE(during->Write(bytes, sizeof bytes));
                    EXPECT_FALSE(during->Commit());
                    EXPECT_EQ(during->Error(), kFolderMoved);
                }
                EXPECT_FALSE(photos.InPlace());
                EXPECT_EQ(WriteExportFile(bytes, photos, "IMG_3.JPG", ExportOutput::Files()), kFolderMoved);
                const bool targetMoved = !std::string_view(level).ends_with("Photos");
                EXPECT_EQ(target.Child("Videos", true).Error(), targetMoved ? kFolderMoved : 0);
                EXPECT_TRUE(fs::is_empty(outside.Path()));
                EXPECT_TRUE(swap != Swap::kFolderInItsPlace || fs::is_empty(base.File(level)));

                const std::vector<MovedFolder> moved = photos.TakeMovedFolders();
                ASSERT_EQ(moved.size(), 1u) << "told once";
                EXPECT_EQ(moved[0].path, base.File(level));
                if (swap == Swap::kRemoved) EXPECT_TRUE(moved[0].now.ends_with(" (deleted)")) << moved[0].now;
                else EXPECT_EQ(moved[0].now, fs::canonical(away).string());
                if (!away.empty()) {
                    const std::string photosNow = away + std::string(base.File("picked/Recovered Data/Photos")).substr(
                                                              base.File(level).size());
                    EXPECT_EQ(ScopedTempFolder::Listing(photosNow), std::vector<std::string>{"IMG_1.JPG"})
                        << "what was written stays; nothing after";
                }
                picked.CheckReachedFolders();
                EXPECT_TRUE(picked.TakeMovedFolders().empty()) << "already told";
            }
        }
    }
}

// A folder that moved after its last file is found at the end, by the mark of who reached it.
TEST(ExportFolder, TheEndFindsAFolderMovedAfterItsLastFile)
{
    const ScopedTempFolder base;
    const ExportFolder picked = ExportFolder::Open(base.Path());
    const ExportFolder target = picked.Child("Recovered Data", true);
    target.SetMark(7);
    target.Child("Photos", true);
    target.SetMark(8);
    target.Reach(target.PathOf("Videos/Clips"), true);
    fs::rename(base.File("Recovered Data/Videos"), base.File("elsewhere"));
    target.CheckReachedFolders();
    const std::vector<MovedFolder> moved = target.TakeMovedFolders();
    ASSERT_EQ(moved.size(), 1u) << "its sub-folder went with it";
    EXPECT_EQ(moved[0].path, base.File("Recovered Data/Videos"));
    EXPECT_EQ(moved[0].now, fs::canonical(base.File("elsewhere")).string());
    EXPECT_EQ(moved[0].mark, 8);
    EXPECT_TRUE(target.InPlace());
}
