// The URI under which a database file is opened: always "file:" and an absolute path with no
// authority, whatever the folder names hold.
#include "platform/sqlite/sqlite_file_uri.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(SqliteFileUri, PathsBecomeAbsoluteEncodedUrisWithoutAuthority)
{
    struct Case {
        std::string path;
        std::string uri;
    };
    const Case cases[] = {
        {"/data/Manifest.db", "file:/data/Manifest.db"},
        // The work folder at the root of "/" joined as "/" + "/" + name.
        {"//qo-Tessalia Temp Backup/00008030/Manifest.db", "file:/qo-Tessalia%20Temp%20Backup/00008030/Manifest.db"},
        {"///a//b/./c/Manifest.db", "file:/a/b/c/Manifest.db"},
        {"/a/../b.db", "file:/a/../b.db"},
        {"/backups/100%/Manifest.db", "file:/backups/100%25/Manifest.db"},
        {"/backups/what?/Manifest.db", "file:/backups/what%3F/Manifest.db"},
        {"/backups/#1/Manifest.db?mode=rwc", "file:/backups/%231/Manifest.db%3Fmode%3Drwc"},
        {"/Fotos/M\xC3\xBCller/\xE5\xA4\x87\xE4\xBB\xBD.db", "file:/Fotos/M%C3%BCller/%E5%A4%87%E4%BB%BD.db"},
        {"/a b/c+d&e=f;g.db", "file:/a%20b/c%2Bd%26e%3Df%3Bg.db"},
        {"/", "file:/"},
    };
    for (const Case& c : cases) EXPECT_EQ(SqliteFileUri(c.path), c.uri) << c.path;
}

TEST(SqliteFileUri, ARelativePathStartsAtTheCurrentFolder)
{
    const std::string current = std::filesystem::current_path().string();
    EXPECT_EQ(SqliteFileUri("./backup//Manifest.db"), SqliteFileUri(current + "/backup/Manifest.db"));
    EXPECT_TRUE(SqliteFileUri("Manifest.db").starts_with("file:/"));
    EXPECT_FALSE(SqliteFileUri("Manifest.db").starts_with("file://"));
}

}  // namespace
