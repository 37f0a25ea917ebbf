// Names of exported files: what a hostile or awkward name from a backup becomes, and how
// names that meet in one export folder are told apart.
#include "export/files/export_name.h"

#include <gtest/gtest.h>

#include "platform/text/utf.h"

namespace {

// The rows walk each rule in turn: path parts dropped, characters replaced, leading dots stripped,
// device names marked, and the cut. In the second long row, 249 'a' plus a 4-byte emoji plus 'b'
// exceed the 250 bytes left beside ".jpeg", so the emoji goes whole rather than split. In the
// third, the 71-byte extension is over the kept limit, so it is cut with the name to 255 'a'.
TEST(media_recovery_names, SafeExportNameGivesABaseNameEveryStickTakes)
{
    const struct {
        std::string name;
        std::string safe;
    } cases[] = {
        {"IMG_0001.JPG", "IMG_0001.JPG"},
        {"DCIM/100APPLE/IMG_0001.JPG", "IMG_0001.JPG"},
        {"../../../etc/passwd", "passwd"},
        {"folder/", "folder"},
        {"/", "_"},
        {"", "_"},
        {".", "_"},
        {"..", "_"},
        {"...", "_"},
        {".hidden", "hidden"},
        {"..\\..\\..\\escape1bs.JPG", "_.._.._escape1bs.JPG"},
        {".._.._.._escape1bs.jpg", "_.._.._escape1bs.jpg"},
        {"../.jpg", "jpg"},
        {".con", "_con"},
        {"....csv", "_.csv"},
        {".x.", "x."},
        {std::string("nul\0byte.jpg", 12), "nul_byte.jpg"},
        {"tab\there\r\n\x7F.txt", "tab_here___.txt"},
        {"\"*:<>?\\|.png", "________.png"},
        {"CON", "_CON"},
        {"con.txt", "_con.txt"},
        {"Nul.tar.gz", "_Nul.tar.gz"},
        {"com1.jpg", "_com1.jpg"},
        {"LPT9", "_LPT9"},
        {"COM0.jpg", "COM0.jpg"},
        {"CONSOLE.jpg", "CONSOLE.jpg"},
        {"x.con", "x.con"},
        {"bad\xC3(.jpg", "bad\xEF\xBF\xBD(.jpg"},
        {"Привет мир.jpg", "Привет мир.jpg"},
        {"😀.heic", "😀.heic"},
        // 255 bytes at most, cut between characters, the extension kept.
        {std::string(300, 'a') + ".jpeg", std::string(250, 'a') + ".jpeg"},
        {std::string(249, 'a') + "\xF0\x9F\x98\x80" + "b.jpeg", std::string(249, 'a') + ".jpeg"},
        {std::string(300, 'a') + "." + std::string(70, 'e'), std::string(255, 'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string safe = SafeExportName(c.name);
        EXPECT_EQ(safe, c.safe);
        // The cut between characters and the U+FFFD for malformed bytes must both leave valid
        // UTF-8.
        EXPECT_TRUE(IsValidUtf8(safe));
    }
}

// The extension of the file's kind goes to a name that has none, never beside one it has.
TEST(media_recovery_names, ANameWithoutExtensionTakesItsKinds)
{
    // The kind extension fills only a missing one: "...pdf" already ends in ".pdf" once its dots
    // go, and "report.PDF" keeps its own case. In the long row, 300 'a' get ".pdf" and the stem is
    // cut to 255 - 4 = 251 bytes.
    const struct {
        std::string name;
        std::string kindExtension;
        std::string safe;
    } cases[] = {
        {"..", ".pdf", "_.pdf"},
        {"", ".pdf", "_.pdf"},
        {"....", ".jpg", "_.jpg"},
        {"...pdf", ".pdf", "_.pdf"},
        {"report", ".pdf", "report.pdf"},
        {".report", ".pdf", "report.pdf"},
        {"report.PDF", ".pdf", "report.PDF"},
        {"report.doc", ".pdf", "report.doc"},
        {"report", "", "report"},
        {"report", "pdf", "report"},  // no extension without its dot
        {"con", ".txt", "_con.txt"},
        {std::string(300, 'a'), ".pdf", std::string(251, 'a') + ".pdf"},
    };
    for (const auto& c : cases) EXPECT_EQ(SafeExportName(c.name, c.kindExtension), c.safe) << c.name;
}

TEST(media_recovery_names, NameSetNumbersNamesAlreadyWrittenInTheFolder)
{
    // One set serves every claim below, so each Claim sees all the names claimed before it.
    ExportNameSet names;
    EXPECT_EQ(names.Claim("/out/Photos", "IMG_1.JPG"), "IMG_1.JPG");
    EXPECT_EQ(names.Claim("/out/Photos", "IMG_1.JPG"), "IMG_1 (2).JPG");
    // The lower-cased key clashes with both "IMG_1.JPG" and "IMG_1 (2).JPG", so the number skips
    // to 3 while the given case is kept.
    EXPECT_EQ(names.Claim("/out/Photos", "img_1.jpg"), "img_1 (3).jpg") << "case does not tell names apart";
    EXPECT_EQ(names.Claim("/out/Videos", "IMG_1.JPG"), "IMG_1.JPG") << "another folder";
    EXPECT_EQ(names.Claim("/out/Photos", SafeExportName(".hidden")), "hidden");
    EXPECT_EQ(names.Claim("/out/Photos", SafeExportName("hidden")), "hidden (2)") << "names that lost their dots";
    EXPECT_EQ(names.Claim("/out/Photos", SafeExportName("..", ".pdf")), "_.pdf");
    EXPECT_EQ(names.Claim("/out/Photos", SafeExportName("..", ".pdf")), "_ (2).pdf") << "numbered before the extension";
    // Release erases only the key of "IMG_1 (2).JPG", so the next clash of "IMG_1.JPG" finds 2
    // free before any higher number.
    names.Release("/out/Photos", "IMG_1 (2).JPG");
    EXPECT_EQ(names.Claim("/out/Photos", "IMG_1.JPG"), "IMG_1 (2).JPG") << "a name given back is free again";

    // 251 + 4 = 255 bytes: the longest name SafeExportName leaves unchanged.
    const std::string longest = std::string(251, 'a') + ".jpg";
    ASSERT_EQ(SafeExportName(longest), longest);
    names.Claim("/out/Photos", longest);
    // Compose cuts the stem to 255 - 4 - 4 = 247 bytes so that " (2)" and ".jpg" still fit.
    EXPECT_EQ(names.Claim("/out/Photos", longest), std::string(247, 'a') + " (2).jpg") << "still 255 bytes";
}

}  // namespace
