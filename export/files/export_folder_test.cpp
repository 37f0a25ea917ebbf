// Folders and files of an export are reached below the picked folder without following a
// link; the picked folder itself is taken as it stands.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "export/files/export_copy.h"
#include "export/files/export_folder.h"
#include "export/files/staged_output_file.h"
#include "export/files/tests/swapped_folder.h"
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

// A folder of the export moved while files are written: at each level (the picked folder, the
// folder made in it, one below), by each kind of swap, between files and in the middle of one.
// No file goes there any more, nothing reaches what was swapped in, and the topmost folder that
// moved is told once with where it is now.
TEST(ExportFolder, AFolderMovedWhileWritingTakesNoMoreFiles)
{
    for (const char* level : {"picked", "picked/Recovered Data", "picked/Recovered Data/Photos"}) {
        for (const Swap swap : {Swap::kRenamedAway, Swap::kLinkInItsPlace, Swap::kFolderInItsPlace, Swap::kExchanged,
                                Swap::kRemoved}) {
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
                const std::string away = base.File(level) + ".away";
                SwapFolder(base.File(level), swap, away, outside.Path());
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
                EXPECT_TRUE((swap != Swap::kFolderInItsPlace && swap != Swap::kExchanged) || fs::is_empty(base.File(level)));

                const std::vector<MovedFolder> moved = photos.TakeMovedFolders();
                ASSERT_EQ(moved.size(), 1u) << "told once";
                EXPECT_EQ(moved[0].path, base.File(level));
                if (swap == Swap::kRemoved) EXPECT_TRUE(moved[0].now.ends_with(" (deleted)")) << moved[0].now;
                else EXPECT_EQ(moved[0].now, fs::canonical(away).string());
                if (swap != Swap::kRemoved) {
                    const std::string photosNow = away + std::string(base.File("picked/Recovered Data/Photos")).substr(
                                                              base.File(level).size());
                    EXPECT_EQ(ScopedTempFolder::Listing(photosNow), std::vector<std::string>{"IMG_1.JPG"})
                        << "what was written stays; nothing after";
                }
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
    const std::vector<MovedFolder> moved = target.TakeMovedFolders();
    ASSERT_EQ(moved.size(), 1u) << "its sub-folder went with it";
    EXPECT_EQ(moved[0].path, base.File("Recovered Data/Videos"));
    EXPECT_EQ(moved[0].now, fs::canonical(base.File("elsewhere")).string());
    EXPECT_EQ(moved[0].mark, 8);
    EXPECT_TRUE(target.InPlace());
}

// A moved folder is told as holding files only when a file of the export was kept in it or
// in a folder inside it that went with it.
TEST(ExportFolder, AMovedFolderHoldsFilesOnlyWhenOneWasWrittenThere)
{
    const struct {
        const char* what;
        const char* written;      // the folder a file is written into, below "Recovered Data"; null: none
        const char* movedBefore;  // moved away on its own before the end
        const char* moved;        // the folder told
        bool holdsFiles;
    } cases[] = {
        {"moved before any file", nullptr, nullptr, "Recovered Data", false},
        {"moved after a file", "", nullptr, "Recovered Data", true},
        {"a file in a folder inside it", "Photos/Camera", nullptr, "Recovered Data", true},
        {"a file only in a folder that left it before", "Photos", "Recovered Data/Photos", "Recovered Data", false},
        {"a folder inside moved, the file beside it", "", nullptr, "Recovered Data/Photos", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ScopedTempFolder base;
        const ExportFolder target = ExportFolder::Open(base.Path()).Child("Recovered Data", true);
        ASSERT_TRUE(target.Reach(target.PathOf("Photos/Camera"), true).Ok());
        if (c.written != nullptr) {
            const std::uint8_t bytes[] = {'j', 'p', 'g'};
            const ExportFolder folder = c.written[0] == '\0' ? target : target.Reach(target.PathOf(c.written), false);
            ASSERT_EQ(WriteExportFile(bytes, folder, "IMG_1.JPG", ExportOutput::Files()), 0);
        }
        if (c.movedBefore != nullptr) {
            fs::rename(base.File(c.movedBefore), base.File("elsewhere"));
            ASSERT_EQ(target.TakeMovedFolders().size(), 1u);
        }
        fs::rename(base.File(c.moved), base.File("away"));
        const std::vector<MovedFolder> moved = target.TakeMovedFolders();
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(moved[0].path, base.File(c.moved));
        EXPECT_EQ(moved[0].holdsFiles, c.holdsFiles);
    }
}

// A folder is reached once for the whole export: its path reached again, from any folder of the
// export and whether or not it may be made, is that same folder while it sits at its name, and
// else refused. It is never a folder made or put there since, and nothing is made in one.
TEST(ExportFolder, APathReachedAgainIsTheFolderReachedFirstOrRefused)
{
    const struct {
        const char* name;
        const char* changed;  // below "Recovered Data"; null: nothing changed
        std::optional<Swap> swap;  // none: renamed away and back
        bool same;
    } cases[] = {
        {"unchanged", nullptr, std::nullopt, true},
        {"renamed away and back", "Message Attachments", std::nullopt, true},
        {"the type's folder exchanged", "Message Attachments", Swap::kExchanged, false},
        {"the type's folder renamed away, another made", "Message Attachments", Swap::kFolderInItsPlace, false},
        {"the type's folder removed", "Message Attachments", Swap::kRemoved, false},
        {"the type's folder a link", "Message Attachments", Swap::kLinkInItsPlace, false},
        {"the kind's folder exchanged", "Message Attachments/Pictures", Swap::kExchanged, false},
        {"the kind's folder removed", "Message Attachments/Pictures", Swap::kRemoved, false},
    };
    for (const auto& c : cases) {
        for (const bool make : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (make ? ", made when missing" : ""));
            const ScopedTempFolder base;
            const ScopedTempFolder outside;
            const ExportFolder picked = ExportFolder::Open(base.Path());
            const ExportFolder target = picked.Child("Recovered Data", true);
            const std::string path = target.PathOf("Message Attachments/Pictures");
            struct stat first {};
            {
                const ExportFolder pictures = target.Reach(path, true);
                ASSERT_TRUE(pictures.Ok()) << pictures.Error();
                ASSERT_EQ(::fstat(pictures.Fd(), &first), 0);
            }
            if (c.changed != nullptr) {
                const std::string changed = target.PathOf(c.changed);
                const std::string away = base.File("away");
                SwapFolder(changed, c.swap.value_or(Swap::kRenamedAway), away, outside.Path());
                if (!c.swap) fs::rename(away, changed);
            }

            const ExportFolder again[] = {target.Reach(path, make), picked.Reach(path, make),
                                          target.Child("Message Attachments", make).Child("Pictures", make)};
            for (const ExportFolder& folder : again) {
                if (c.same) {
                    ASSERT_TRUE(folder.Ok()) << folder.Error();
                    struct stat now {};
                    ASSERT_EQ(::fstat(folder.Fd(), &now), 0);
                    EXPECT_EQ(now.st_dev, first.st_dev);
                    EXPECT_EQ(now.st_ino, first.st_ino);
                } else {
                    EXPECT_FALSE(folder.Ok());
                    EXPECT_EQ(folder.Error(), kFolderMoved);
                }
            }
            if (c.swap == Swap::kRemoved) {
                EXPECT_FALSE(fs::exists(target.PathOf(c.changed))) << "not made again";
            }
            if (c.swap == Swap::kExchanged || c.swap == Swap::kFolderInItsPlace) {
                EXPECT_TRUE(fs::is_empty(target.PathOf(c.changed))) << "nothing made in what was put there";
            }
            EXPECT_TRUE(fs::is_empty(outside.Path()));
        }
    }
}
