// What the toolbox reads from outside: the user-data texts of a package, the names and
// addresses it gives, the version page, the installer's arguments, where the panel goes,
// and packages that are tampered with, cut off or malformed.
#include "dialogs/toolbox/toolbox_data.h"

#include <gtest/gtest.h>

#include "dialogs/toolbox/tests/toolbox_package_fixture.h"
#include "dialogs/toolbox/toolbox.h"
#include "dialogs/toolbox/toolbox_package.h"
#include "platform/duilib/core/test_support.h"

using namespace DuiLib;
using namespace toolbox_test;

namespace {

TEST(dialogs_toolbox_data, UserDataValue)
{
    // One row per input text, key and expected value.
    struct Case {
        const wchar_t* text;
        const wchar_t* key;
        // An empty expected value covers both a missing key and a key present with an empty value;
        // the function's result cannot tell the two apart.
        const wchar_t* value;
    };
    for (const Case& c : {
             // "getter=No" is skipped because the piece must start with the key followed by "=",
             // and "getter" is followed by "t". The later "get=Yes" piece therefore wins.
             Case{L"open=Open;get=Get", L"get", L"Get"},
             Case{L"GET=Download", L"get", L"Download"},                 // keys in any case
             Case{L"get=;get=Second", L"get", L""},                      // the first piece wins, even empty
             Case{L";;url=https://a.example/x?y=1;", L"url", L"https://a.example/x?y=1"},
             Case{L"getter=No;get=Yes", L"get", L"Yes"},                 // the key ends at "="
             Case{L"exe=tool;installer=setup.bin", L"regedit", L""},     // missing
             Case{L"get", L"get", L""},                                  // no "="
             Case{L"", L"get", L""},
             Case{L"setupcommond=--quiet --to=\"a b\"", L"setupcommond", L"--quiet --to=\"a b\""},
         })
        EXPECT_EQ(GetUserDataValue(c.text, c.key), c.value) << WideToUtf8(c.text) << " / " << WideToUtf8(c.key);
}

TEST(dialogs_toolbox_data, PlainFileNamesAndWebAddresses)
{
    // A leading ".." is allowed as long as the whole name is not "." or "..". "Tool Setup 2.bin"
    // shows that spaces are allowed too.
    for (const wchar_t* name : {L"setup.run", L"Tool Setup 2.bin", L"..setup", L"a.b.c"})
        EXPECT_TRUE(IsPlainFileName(name)) << WideToUtf8(name);
    for (const wchar_t* name : {L"", L".", L"..", L"../setup", L"a/b", L"..\\cd.dat", L"/etc/passwd", L"a\nb"})
        EXPECT_FALSE(IsPlainFileName(name)) << WideToUtf8(name);
    for (const wchar_t* address : {L"https://tools.example/page", L"HTTP://tools.example", L"http://127.0.0.1:8080/x"})
        EXPECT_TRUE(IsWebAddress(address)) << WideToUtf8(address);
    for (const wchar_t* address : {L"file:///usr/bin/xterm", L"/usr/bin/xterm", L"javascript:alert(1)", L"https://",
                                   L"https:///etc/passwd", L"ftp://tools.example", L"-e https://tools.example",
                                   L"https://tools.example/a b", L"mailto:a@example.com"})
        EXPECT_FALSE(IsWebAddress(address)) << WideToUtf8(address);
}

TEST(dialogs_toolbox_data, VersionPage)
{
    struct Case {
        const wchar_t* page;
        // An optional result separates "no version" (nullopt) from an empty version: "version="
        // gives "".
        std::optional<std::wstring> version;
    };
    for (const Case& c : {
             Case{L"version=2.1\n", L"2.1"},
             Case{L"version=\t2.1.0.3\r\n", L"2.1.0.3\r"},  // carriage returns stay
             Case{L"Version=2.1", std::nullopt},            // the prefix is case-sensitive
             Case{L" version=2.1", std::nullopt},
             Case{L"\nversion=3", L"3"},                    // line feeds go before the test
             Case{L"version=", L""},
             Case{L"", std::nullopt},
             Case{L"<html>Not Found</html>", std::nullopt},
         })
        EXPECT_EQ(ParseToolboxVersionPage(c.page), c.version) << WideToUtf8(c.page);
}

TEST(dialogs_toolbox_data, PanelPlacement)
{
    // A 1280 by 984 work area at the origin, with right edge 1280 and bottom edge 984.
    const RECT area{0, 0, 1280, 984};
    struct Case {
        const char* name;
        POINT asked;
        SIZE panel;
        POINT placed;
    };
    for (const Case& c : {
             // Worked example for "passes the bottom": 700 + 400 = 1100 exceeds 984, so y becomes
             // 984 - 400 = 584. For "passes the right edge", 1100 + 300 exceeds 1280, so x becomes
             // 980. A panel of 984 or 1400, not smaller than the area, goes to 0.
             Case{"fits", {900, 60}, {300, 400}, {900, 60}},
             Case{"passes the bottom", {900, 700}, {300, 400}, {900, 584}},
             Case{"taller than the area", {900, 60}, {300, 984}, {900, 0}},
             Case{"passes the right edge", {1100, 60}, {300, 400}, {980, 60}},
             Case{"wider than the area", {1100, 60}, {1400, 400}, {0, 60}},
             Case{"passes both", {1200, 900}, {300, 400}, {980, 584}},
             Case{"ends at the edges", {980, 584}, {300, 400}, {980, 584}},
             Case{"left and top are not tested", {-50, -20}, {300, 400}, {-50, -20}},
         }) {
        const POINT placed = PlaceToolboxPanel(c.asked, c.panel, area);
        EXPECT_EQ(placed.x, c.placed.x) << c.name;
        EXPECT_EQ(placed.y, c.placed.y) << c.name;
    }
    // A work area that does not start at the origin: its own edges.
    EXPECT_EQ(PlaceToolboxPanel({2400, 100}, {300, 400}, RECT{1280, 0, 2560, 1024}).x, 2260);
    // The check above gives 2400 + 300 = 2700, past 2560, so x becomes 2560 - 300 = 2260. Here
    // 1900 + 300 = 2200 stays inside, so x is unchanged.
    EXPECT_EQ(PlaceToolboxPanel({1900, 100}, {300, 400}, RECT{1280, 0, 2560, 1024}).x, 1900);
}

TEST(dialogs_toolbox_data, InstallerArgumentsAreShellWordsNeverAShell)
{
    using Words = std::vector<std::string>;
    struct Case {
        const wchar_t* text;
        std::optional<Words> words;
    };
    for (const Case& c : {
             // Empty or blank text gives an empty word list, not nullopt. Only text that cannot be
             // split, such as an unclosed quote, gives nullopt.
             Case{L"", Words{}},
             Case{L"  ", Words{}},
             Case{L"--quiet --target \"/opt/my tools\"", Words{"--quiet", "--target", "/opt/my tools"}},
             Case{L"a;rm -rf ~ $(id) `id` | cat", Words{"a;rm", "-rf", "~", "$(id)", "`id`", "|", "cat"}},
             Case{L"'single quoted' back\\ slash", Words{"single quoted", "back slash"}},
             Case{L"\"unclosed", std::nullopt},
         })
        EXPECT_EQ(SplitInstallerArguments(c.text), c.words) << WideToUtf8(c.text);
}

class dialogs_toolbox_package : public ::testing::Test {
protected:
    // googletest builds a fresh fixture for each test, so each test starts with its own home_.
    PackageHome home_;
};

TEST_F(dialogs_toolbox_package, OnlyAVerifiedPackageIsRead)
{
    const std::string package = MakePackage(PanelLayout({{"Tool", "url=https://tools.example"}}));
    // No package has been placed yet, so the verified open fails and the result is empty.
    EXPECT_TRUE(ReadToolboxPackage().empty());  // none yet
    home_.Place(package);
    EXPECT_EQ(ReadToolboxPackage(), std::vector<unsigned char>(package.begin(), package.end()));
    // The bytes now differ from the signed ones by a trailing "x". Verification fails, so the call
    // returns empty rather than the changed bytes.
    home_.Place(package + "x", package);  // changed after it was signed
    EXPECT_TRUE(ReadToolboxPackage().empty());
    // An empty file fails the st_size <= 0 test even before the size cap applies.
    home_.Place("");
    EXPECT_TRUE(ReadToolboxPackage().empty());
    // The package is written directly and its ".sig" neighbour removed. With no signature beside
    // it, the package is not read.
    home_.Dir().Write("toolbox.dat", package);
    ::remove(home_.File("toolbox.dat.sig").c_str());
    EXPECT_TRUE(ReadToolboxPackage().empty());
}

// Signed packages that are no good zip or layout: the panel opens only on a layout, and
// reads nothing outside the package.
TEST_F(dialogs_toolbox_package, MalformedPackagesOpenNothingOrAnEmptyPanel)
{
    const std::string good = MakePackage(PanelLayout({{"Tool", "url=https://tools.example"}}));
    // Padding of 200000 spaces inside the list. The case expects this large layout to still open
    // with its list.
    const std::string bigLayout = "<Window size=\"300,200\"><List name=\"list\" userdata=\"" + kCaptions + "\">" +
                                  std::string(200000, ' ') + "</List></Window>";
    struct Case {
        const char* name;
        std::string package;
        bool shown;
        bool list;
    };
    // "shown" expects a visible window, and "list" expects a control named "list". Damaged zips
    // show no panel, while a readable zip with a missing, broken or list-less layout shows an
    // empty panel.
    const Case cases[] = {
        {"not a zip", "PK\x03\x04 certainly not a zip", false, false},
        {"cut off", good.substr(0, good.size() / 2), false, false},
        {"central directory damaged", good.substr(0, good.size() - 30) + std::string(30, '\xff'), false, false},
        {"no skin.xml", MakeZip({{"other.xml", "<Window/>"}}), true, false},
        {"malformed layout", MakeZip({{"skin.xml", "<Window><List name=\"list\"><Button"}}), true, false},
        {"layout without a list", MakeZip({{"skin.xml", "<Window size=\"100,50\"><Label text=\"x\"/></Window>"}}),
         true, false},
        {"climbing names", MakeZip({{"../skin.xml", PanelLayout({})}, {"skin.xml/../../etc", "x"}}), true, false},
        {"large layout", MakeZip({{"skin.xml", bigLayout}}), true, true},
        {"good", good, true, true},
    };
    // The owner window supplies the "btnToolbox" control that ShowAt places the panel against.
    test::XmlWindow owner(L"<Window size=\"400,300\"><Button name=\"btnToolbox\"/></Window>");
    owner.Open(nullptr, 400, 300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        home_.Place(c.package);
        // A new CToolbox for each case, so no window or state carries over from the previous
        // package.
        CToolbox toolbox;
        toolbox.ShowAt(owner.Find(L"btnToolbox"), 10, 10);
        // Queued messages run first, so visibility is checked after the panel has opened or given
        // up.
        test::PumpPending();
        EXPECT_EQ(toolbox.GetHWND() != nullptr && toolbox.IsWindowVisible(), c.shown);
        EXPECT_EQ(toolbox.m_pm.FindControl(L"list") != nullptr, c.list);
    }
    // The owner is destroyed and its pending messages pumped before the fixture's home_ goes away.
    owner.DestroyWindow();
    test::PumpPending();
}

}  // namespace
