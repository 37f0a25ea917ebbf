/*
 * Tests the settings, branding flags, backup record, ad id, skin choice and sibling lookups
 * against a StartupSandbox whose program folder holds a Config.ini and an oem.ini. Each Run
 * replays start-up, so a second Run checks what survives a restart. Checks that the program files'
 * text is unchanged show that every write lands in the per-user copies. Registry values are set
 * per case, and each cached value is removed first when a case needs it derived afresh.
 */
#include "foundation/settings/ad_id.h"
#include "foundation/settings/app_settings.h"
#include "foundation/settings/backup_info.h"
#include "foundation/settings/oem_branding.h"
#include "foundation/settings/process_values.h"
#include "foundation/settings/program_version.h"
#include "foundation/startup/startup_sandbox.h"
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class SettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // WxScanCompatible=1 and WxScan=wxid_a are the values the one-shot test consumes; oem.ini
        // starts with LCID=0 and ShowVersion=0.
        m_programConfig = m_sandbox.WriteProgramFile("Config.ini", "[Config]\nWxScanCompatible=1\nWxScan=wxid_a\n");
        m_programOem = m_sandbox.WriteProgramFile("oem.ini", "[LANG]\nLCID=0\n[Other]\nShowVersion=0\n");
        // Runs start-up so that theSettings and the branding are loaded from these files before
        // each test.
        m_sandbox.Run();
    }

    // A fresh IniFile on each call, so reads see what the setters have just written to disk.
    IniFile UserConfig() const { return IniFile(m_sandbox.UserDir() + "/Config.ini"); }
    IniFile UserOem() const { return IniFile(m_sandbox.UserDir() + "/oem.ini"); }

    StartupSandbox m_sandbox;
    std::string m_programConfig;
    std::string m_programOem;
};

TEST_F(SettingsTest, SettersStoreAndWriteThroughAtOnce)
{
    const struct {
        // A pointer to member lets one loop exercise every setter with its own key and value.
        bool (CAppSettings::*set)(int);
        const char* key;
        int value;
    } cases[] = {
        {&CAppSettings::SetExportCsv, "ExportCsv", 1},
        {&CAppSettings::SetHeic2Jpg, "Heic2Jpg", 1},
        {&CAppSettings::SetSendAction, "SendAction", 0},
        {&CAppSettings::SetEnableUseNewAPI, "EnableUseNewAPI", -3},
        {&CAppSettings::SetUseWxIdPath, "UseWxIdPath", 5},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE((theSettings.*c.set)(c.value)) << c.key;
        // The written text is the decimal form of the value, including -3 and the unconverted 5.
        EXPECT_EQ(UserConfig().GetString("Setting", c.key, ""), std::to_string(c.value)) << c.key;
    }
    EXPECT_EQ(theSettings.exportCsv, 1);
    EXPECT_EQ(theSettings.sendAction, 0);
    EXPECT_EQ(theSettings.enableUseNewAPI, -3);
    EXPECT_TRUE(theSettings.useWxIdPath);  // 5 is stored as true and written as 5

    // Written to the file, but the restart below does not read it back.
    theSettings.SetStandbyServer(1);
    EXPECT_EQ(theSettings.standbyServer, 1);
    EXPECT_EQ(UserConfig().GetInt("Setting", "StandbyServer", 0), 1);

    // A new start reads back what was written.
    m_sandbox.Run();
    // Values come back from the user file after a fresh start.
    EXPECT_EQ(theSettings.exportCsv, 1);
    EXPECT_EQ(theSettings.sendAction, 0);
    EXPECT_EQ(theSettings.standbyServer, 1);  // left as it was: never read from the file
}

TEST_F(SettingsTest, ChosenLanguageIsWrittenForUserAndBrandingAndWinsNextStart)
{
    // 950 becomes LCID 1028 in both the user's Config.ini and the user's oem.ini, while the
    // program's oem.ini is unchanged.
    theSettings.SetLanguage(950);
    EXPECT_EQ(UserConfig().GetInt("Setting", "LCID", 0), 1028);
    EXPECT_EQ(UserOem().GetInt("LANG", "LCID", 0), 1028);
    EXPECT_EQ(ScopedTempFolder::Read(m_programOem), "[LANG]\nLCID=0\n[Other]\nShowVersion=0\n");
    m_sandbox.Run();
    // On the next start, the user's LCID 1028 becomes LanguageId 950 again.
    EXPECT_EQ(LanguageId, 950);

    theSettings.SetLanguage(4242);  // unknown ids are written as English
    EXPECT_EQ(UserOem().GetInt("LANG", "LCID", 0), 1033);
    m_sandbox.Run();
    // The stored 1033 reads back as LanguageId 0, the English id.
    EXPECT_EQ(LanguageId, 0);
}

TEST_F(SettingsTest, OneShotSwitchesWorkOnceAndLeaveTheProgramFileAlone)
{
    EXPECT_TRUE(theSettings.TakeWxScanCompatible());
    // The first call wrote "0", so the switch is already spent.
    EXPECT_FALSE(theSettings.TakeWxScanCompatible());

    EXPECT_EQ(GetWxScanAccount(false), L"wxid_a");
    // Clearing returns the value and then empties it, so the third call sees nothing.
    EXPECT_EQ(GetWxScanAccount(true), L"wxid_a");
    EXPECT_EQ(GetWxScanAccount(true), L"");

    // Non-ASCII text survives the UTF-8 round trip through the file.
    SetWxScanAccount(L"wxid_\u00e9");
    EXPECT_EQ(GetWxScanAccount(false), L"wxid_\u00e9");
    // A value containing a line break must not reach the file, so the previous account stays.
    SetWxScanAccount(L"x\ny=1");  // would add an entry: refused
    EXPECT_EQ(GetWxScanAccount(false), L"wxid_\u00e9");

    // All the writes above went to the user's overlay; the program's Config.ini still holds its
    // original text.
    EXPECT_EQ(ScopedTempFolder::Read(m_programConfig), "[Config]\nWxScanCompatible=1\nWxScan=wxid_a\n");
    EXPECT_TRUE(GetITunesSetting());
    // A user value overrides the program default of 1.
    UserConfig().WriteString("Config", "iTunes", "0");
    EXPECT_FALSE(GetITunesSetting());
}

TEST_F(SettingsTest, BrandingFlagsReadAndWriteThroughTheOverlay)
{
    // ShowVersion=0 in the program's oem.ini reads as false.
    EXPECT_FALSE(GetShowVersionFlag());
    EXPECT_FALSE(GetNewDriveFlag());
    SetNewDriveFlag();
    EXPECT_TRUE(GetNewDriveFlag());
    EXPECT_TRUE(theOemBranding.openTutorial);
    theOemBranding.ClearOpenTutorialFlag();
    EXPECT_FALSE(theOemBranding.openTutorial);
    // Clearing the flag writes "0" to the user's oem.ini.
    EXPECT_EQ(UserOem().GetString("Other", "OpenTutorial", ""), "0");
    SaveOemLanguage(1041);
    EXPECT_EQ(UserOem().GetInt("LANG", "LCID", 0), 1041);
    EXPECT_EQ(ScopedTempFolder::Read(m_programOem), "[LANG]\nLCID=0\n[Other]\nShowVersion=0\n");
}

TEST_F(SettingsTest, BackupItemsAreAddedOnce)
{
    EXPECT_TRUE(AddBackupInfo(L"iPhone10,3", L"13.2", 1));
    EXPECT_TRUE(AddBackupInfo(L"iPad7,5", L"12.1", 0));
    // The same model, version and state is refused the second time.
    EXPECT_FALSE(AddBackupInfo(L"iPhone10,3", L"13.2", 1));
    // The state is part of the item, so state 2 counts as new.
    EXPECT_TRUE(AddBackupInfo(L"iPhone10,3", L"13.2", 2));
    // Each item is "model&version&state" followed by "_", appended in call order.
    EXPECT_EQ(BackupInfoList, L"iPhone10,3&13.2&1_iPad7,5&12.1&0_iPhone10,3&13.2&2_");
    EXPECT_EQ(UserOem().GetString("Backup", "Info", ""), WideToUtf8(BackupInfoList));
    // After a restart, the list is reloaded from oem.ini, so earlier items are still known.
    m_sandbox.Run();
    EXPECT_FALSE(AddBackupInfo(L"iPad7,5", L"12.1", 0));
}

TEST_F(SettingsTest, AdIdComesFromTheUserKeyOrTheInstallerName)
{
    const struct {
        const char* installer;
        const wchar_t* expected;
    } cases[] = {
        {"Setup-abc12.exe", L"abc12"},
        {"C:\\Downloads\\Setup-x-y.exe", L"x-y"},
        {"Setup.exe", L""},
        {"Setup-.exe", L""},
    };
    for (const auto& c : cases) {
        // Removing the cached id makes each case derive it from the installer name again.
        RegistryDeleteValue(RegistryRoot::CurrentUser, kProductRegistryKey, "adid");
        ASSERT_TRUE(RegistrySetString(RegistryRoot::LocalMachine, kProductRegistryKey, "InstallerName", c.installer));
        EXPECT_EQ(GetAdId(), c.expected) << c.installer;
        const auto stored = RegistryGetString(RegistryRoot::CurrentUser, kProductRegistryKey, "adid");
        EXPECT_EQ(stored.has_value(), *c.expected != L'\0') << c.installer;
    }
    // A stored HKCU id wins over the installer name.
    ASSERT_TRUE(RegistrySetString(RegistryRoot::CurrentUser, kProductRegistryKey, "adid", "mine"));
    EXPECT_EQ(GetAdId(), L"mine");
}

TEST_F(SettingsTest, SkinPackageOfTheLanguage)
{
    // Only two packages exist, skin_en and skin_tr.
    m_sandbox.WriteProgramFile("skin/skin_en.skin", "zip");
    m_sandbox.WriteProgramFile("skin/skin_tr.skin", "zip");
    const std::wstring skinFolder = Utf8ToWide(m_sandbox.ProgramDir() + "/skin/");
    const struct {
        int languageId;
        bool found;
        const wchar_t* file;
    } cases[] = {
        {936, true, L"skin_en.skin"}, {950, true, L"skin_tr.skin"}, {0, true, L"skin_en.skin"},
        {1252, true, L"skin_en.skin"}, {1141, false, L"skin_en.skin"},  // no German package: unchanged
    };
    for (const auto& c : cases) {
        LanguageId = c.languageId;
        EXPECT_EQ(theOemBranding.SelectSkinPackage(), c.found) << c.languageId;
        EXPECT_EQ(theOemBranding.skinPackageFile, c.file) << c.languageId;
        EXPECT_EQ(theOemBranding.skinFolder, skinFolder) << c.languageId;
    }
}

TEST_F(SettingsTest, SiblingProductsAndProgramVersion)
{
    // The desktop sibling's file exists; the Android key points at a folder with no vossenlit.exe.
    const std::string desktop = m_sandbox.WriteProgramFile("sibling/Pellavix.exe", "");
    RegistrySetString(RegistryRoot::LocalMachine, "SOFTWARE\\KelvarnPellavix", "Path", m_sandbox.ProgramDir() + "/sibling");
    RegistrySetString(RegistryRoot::LocalMachine, "SOFTWARE\\Kelvarn for Android", "Path", m_sandbox.ProgramDir());
    EXPECT_EQ(GetSiblingProductPath(1), Utf8ToWide(desktop));
    EXPECT_EQ(GetSiblingProductPath(2), L"");  // no such file
    // Any value other than 1 or 2 gives an empty path.
    EXPECT_EQ(GetSiblingProductPath(3), L"");

    const std::wstring version = GetProgramVersion();
    unsigned parts[4] = {};
    ASSERT_EQ(std::swscanf(version.c_str(), L"%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]), 4);
    EXPECT_EQ(std::to_string(ProgramVersionNumber),
              std::to_string(parts[0]) + std::to_string(parts[1]) + std::to_string(parts[2]));
}

} // namespace
