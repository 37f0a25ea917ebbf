/*
 * Tests CUpdate's remote-setting getters against cd.dat contents written into a temporary per-user
 * data folder, and also the program's version format. ReadAll calls the seven getters in the order
 * of the Values fields. ExpectValues compares the fields one by one and tags each failure with the
 * case name.
 */
#include "update/update.h"

#include "foundation/settings/process_values.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

namespace {

// A private per-user data folder for one test; UserDataFolder is restored afterwards.
class RemoteSettingsTest : public ::testing::Test {
protected:
    // UserDataFolder is process-wide. The constructor points it at the temporary folder, and the
    // destructor puts the old value back.
    RemoteSettingsTest() : m_savedFolder(UserDataFolder) { UserDataFolder = Utf8ToWide(m_dir.Path()); }
    ~RemoteSettingsTest() override { UserDataFolder = m_savedFolder; }

    void WriteRemoteConfig(const std::string& text) const { m_dir.Write("cd.dat", text); }

private:
    ScopedTempFolder m_dir;
    std::wstring m_savedFolder;
};

// The field order matches the order of the calls in ReadAll.
struct Values {
    int filterRepeat, iMobile, openTutorial, openUninstallFeedback, scanTip, toolbox, remainTime;
};

Values ReadAll(CUpdate& update)
{
    return {update.GetFilterRepeat(), update.GetIMobile(), update.GetOpenTutorial(),
            update.GetOpenUninstallFeedback(), update.GetScanTip(), update.GetToolbox(), update.GetRemainTime()};
}

void ExpectValues(const Values& actual, const Values& expected, const char* name)
{
    EXPECT_EQ(actual.filterRepeat, expected.filterRepeat) << name;
    EXPECT_EQ(actual.iMobile, expected.iMobile) << name;
    EXPECT_EQ(actual.openTutorial, expected.openTutorial) << name;
    EXPECT_EQ(actual.openUninstallFeedback, expected.openUninstallFeedback) << name;
    EXPECT_EQ(actual.scanTip, expected.scanTip) << name;
    EXPECT_EQ(actual.toolbox, expected.toolbox) << name;
    EXPECT_EQ(actual.remainTime, expected.remainTime) << name;
}

// These are the defaults the getters pass: 0 for FilterRepeat and RemainTime, and 1 for the
// others.
constexpr Values kDefaults{0, 1, 1, 1, 1, 1, 0};

TEST_F(RemoteSettingsTest, MissingFileGivesTheDefaults)
{
    CUpdate update;
    ExpectValues(ReadAll(update), kDefaults, "no cd.dat");
}

// Each case builds a new CUpdate, so the RemainTime cache starts unread every time.
TEST_F(RemoteSettingsTest, FileContentsTable)
{
    const struct Case {
        const char* name;
        const char* text;
        Values expected;
    } cases[] = {
        {"keys in another section", "[Setting]\nFilterRepeat=1\niMobile=0\nToolbox=0\nRemainTime=1\n", kDefaults},
        {"section without keys", "[Config]\n", kDefaults},
        {"empty values keep defaults", "[Config]\nFilterRepeat=\niMobile=\nScanTip=\nRemainTime=\n", kDefaults},
        {"values as written",
         "[Config]\nFilterRepeat=1\niMobile=0\nOpenTutorial=0\nOpenUninstallFeedback=0\nScanTip=0\nToolbox=0\n"
         "RemainTime=1\nCheckDirTime=60\n",
         {1, 0, 0, 0, 0, 0, 1}},
        {"other values are returned as they are", "[Config]\nToolbox=2\nScanTip=2\niMobile=2\nRemainTime=-5\n",
         {0, 2, 1, 1, 2, 2, -5}},
        {"leading integer or 0", "[Config]\niMobile=abc\nToolbox= 7x\nScanTip=3.9\n", {0, 0, 1, 1, 3, 7, 0}},
        {"names in any case", "[CONFIG]\nimobile=0\nTOOLBOX=0\nremaintime=1\n", {0, 0, 1, 1, 1, 0, 1}},
        {"CRLF lines and a byte-order mark", "\xEF\xBB\xBF[Config]\r\nFilterRepeat=1\r\nScanTip=0\r\n",
         {1, 1, 1, 1, 0, 1, 0}},
        {"not an INI text at all", "\x1f\x8b\x08\x00 binary", kDefaults},
    };
    // Integers are read from their leading digits. For example, "abc" gives 0, " 7x" gives 7 and
    // "3.9" gives 3. Section and key names match in any case.
    for (const auto& c : cases) {
        WriteRemoteConfig(c.text);
        CUpdate update;
        ExpectValues(ReadAll(update), c.expected, c.name);
    }
}

// iMobile follows the rewritten file from 0 to 1. RemainTime keeps the 1 it read first.
TEST_F(RemoteSettingsTest, NewFileCountsAtOnceExceptForRemainTime)
{
    WriteRemoteConfig("[Config]\niMobile=0\nRemainTime=1\n");
    CUpdate update;
    EXPECT_EQ(update.GetIMobile(), 0);
    EXPECT_EQ(update.GetRemainTime(), 1);

    WriteRemoteConfig("[Config]\niMobile=1\nRemainTime=0\n");
    EXPECT_EQ(update.GetIMobile(), 1);
    EXPECT_EQ(update.GetRemainTime(), 1);
}

// The first read finds no file and caches the default 0, which the later file does not change.
TEST_F(RemoteSettingsTest, RemainTimeReadBeforeAnyDownloadStaysAtItsDefault)
{
    CUpdate update;
    EXPECT_EQ(update.GetRemainTime(), 0);
    WriteRemoteConfig("[Config]\nRemainTime=1\n");
    EXPECT_EQ(update.GetRemainTime(), 0);
}

TEST(ProgramVersion, IsFourDottedNumbersKeptAcrossCalls)
{
    CUpdate update;
    const std::wstring version = update.GetVersion();
    int parts[4] = {-1, -1, -1, -1};
    wchar_t rest = 0;
    // %lc stores any character after the fourth number, so a count of exactly 4 means the text
    // holds four numbers and nothing else.
    EXPECT_EQ(std::swscanf(version.c_str(), L"%d.%d.%d.%d%lc", &parts[0], &parts[1], &parts[2], &parts[3], &rest), 4)
        << version.size();
    EXPECT_EQ(update.GetVersion(), version);
}

} // namespace
