// Folders and files of an export are reached below the picked folder without following a
// link; the picked folder itself is taken as it stands.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "export/files/export_copy.h"
#include "export/files/export_folder.h"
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
            const ExportFolder folder = ExportFolder::Reach(root.Path(), root.File(c.reach), make);
            EXPECT_FALSE(folder.Ok());
            EXPECT_EQ(folder.Error(), ELOOP);
            EXPECT_EQ(folder.Path(), root.File(c.link)) << "the link is named";
        }
        EXPECT_TRUE(fs::is_empty(outside.Path()));
        EXPECT_TRUE(fs::is_symlink(root.File(c.link))) << "left alone";
        EXPECT_EQ(FindLinksBelow(root.Path(), 10), std::vector<std::string>{root.File(c.link)});
    }
}

TEST(ExportFolder, MakesMissingLevelsAndTakesTheRootAsItStands)
{
    const ScopedTempFolder base;
    fs::create_directories(base.File("real"));
    ASSERT_EQ(::symlink(base.File("real").c_str(), base.File("picked").c_str()), 0);
    const std::string root = base.File("picked");
    const ExportFolder folder = ExportFolder::Reach(root, root + "/Recovered Data//Photos/", true);
    ASSERT_TRUE(folder.Ok()) << folder.Error();
    EXPECT_TRUE(fs::is_directory(base.File("real/Recovered Data/Photos")));
    EXPECT_EQ(ExportFolder::Reach(root, root + "/Videos", false).Error(), ENOENT) << "made only when asked";
    for (const std::string& path : {base.File("elsewhere"), root + "/../real", root + "Data"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ExportFolder::Reach(root, path, true).Error(), EINVAL);
    }
    base.Write("real/file", "x");
    EXPECT_EQ(ExportFolder::Reach(root, root + "/file/Photos", true).Error(), ENOTDIR);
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
