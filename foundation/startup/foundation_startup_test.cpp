/*
 * Runs the foundation's start-up inside a StartupSandbox and checks the process-wide values it
 * leaves: LanguageId, the data folders and their modes, the log path, the options lists, settings,
 * branding, product name and report identity. Each test makes its sandbox first, since the
 * constructor clears and redirects the environment, then writes the files it needs and calls Run.
 * Some tests run again on the same sandbox to check that a second pass reloads rather than
 * appends.
 */
#include "foundation/startup/foundation_startup.h"

#include "foundation/settings/app_settings.h"
#include "foundation/settings/data_folders.h"
#include "foundation/diagnostics/log.h"
#include "foundation/settings/oem_branding.h"
#include "foundation/system/os_version.h"
#include "foundation/settings/process_values.h"
#include "foundation/startup/startup_sandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

// Returns the permission bits, set-id and sticky bits included, of the path itself, since lstat
// reports a symbolic link and not its target. A missing path gives 0, so a folder that was never
// made fails a 0700 check.
mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// One row of the language table; a null file text means that file is not written at all.
struct LanguageCase {
    const char* name;
    const char* locale;          // LANG
    const char* programOem;      // "oem.ini" of the program folder, or null
    const char* userOem;         // the per-user overlay "oem.ini", or null
    const char* userConfig;      // the user's "Config.ini", or null
    int expected;
};

// Each row gets a fresh sandbox, so one row's files and LANG never reach the next. The
// initServerUrls hook copies LanguageId when it runs, which proves the endpoint table is built
// after the language is settled, as RunFoundationStartup calls the hook only after LoadLanguage.
TEST(FoundationStartup, ChoosesTheLanguageFromBrandingThenUserThenLocale)
{
    const LanguageCase cases[] = {
        {"branding beats the user", "en_US.UTF-8", "[LANG]\nLCID=1031\n", nullptr, "[Setting]\nLCID=1036\n", 1141},
        {"branding English still wins", "ja_JP.UTF-8", "[LANG]\nLCID=1033\n", nullptr, "[Setting]\nLCID=1036\n", 0},
        {"branding 0 lets the user decide", "en_US", "[LANG]\nLCID=0\n", nullptr, "[Setting]\nLCID=1036\n", 863},
        {"no branding key", "en_US", "[Other]\n", nullptr, "[Setting]\nLCID=1049\n", 866},
        {"the user's branding overlay wins", "en_US", "[LANG]\nLCID=1031\n", "[LANG]\nLCID=1042\n", nullptr, 1361},
        {"user 0 keeps the locale", "ja_JP.UTF-8", nullptr, nullptr, "[Setting]\nLCID=0\n", 932},
        {"unknown user LCID is English", "zh_CN.UTF-8", nullptr, nullptr, "[Setting]\nLCID=1051\n", 0},
        {"Russian locale without LCID is English", "ru_RU.UTF-8", nullptr, nullptr, nullptr, 0},
        {"Simplified Chinese locale", "zh_CN.UTF-8", nullptr, nullptr, nullptr, 936},
        {"Traditional Chinese locale", "zh_HK.UTF-8", nullptr, nullptr, nullptr, 950},
    };
    for (const LanguageCase& c : cases) {
        StartupSandbox sandbox;
        ::setenv("LANG", c.locale, 1);
        if (c.programOem) sandbox.WriteProgramFile("oem.ini", c.programOem);
        if (c.userOem) sandbox.WriteUserFile("oem.ini", c.userOem);
        if (c.userConfig) sandbox.WriteUserFile("Config.ini", c.userConfig);
        // -1 is none of the expected values, so a hook that never ran shows as a mismatch.
        int languageAtServerUrls = -1;
        FoundationHooks hooks;
        hooks.initServerUrls = [&] { languageAtServerUrls = LanguageId; };
        sandbox.Run(hooks);
        EXPECT_EQ(LanguageId, c.expected) << c.name;
        EXPECT_EQ(languageAtServerUrls, c.expected) << c.name << ": the endpoint table is built for the final language";
    }
}

// The sandbox unset LC_ALL, LC_MESSAGES and LANG, so only the values set here count: LC_MESSAGES
// overrides LANG on the first run, and LC_ALL, added for the second run, overrides both.
TEST(FoundationStartup, LocaleVariablesArePickedLikeTheCLibrary)
{
    StartupSandbox sandbox;
    ::setenv("LANG", "ja_JP.UTF-8", 1);
    ::setenv("LC_MESSAGES", "zh_CN.UTF-8", 1);
    sandbox.Run();
    EXPECT_EQ(LanguageId, 936);
    ::setenv("LC_ALL", "zh_TW.UTF-8", 1);
    sandbox.Run();
    EXPECT_EQ(LanguageId, 950);
}

// The per-user folder is a product subfolder of XDG_CONFIG_HOME and the work folder one of
// XDG_RUNTIME_DIR, both made private with mode 0700. Data files such as the log resolve into the
// user folder, program files into the program folder.
TEST(FoundationStartup, CreatesThePrivateFoldersAndSetsTheLog)
{
    StartupSandbox sandbox;
    sandbox.Run();
    EXPECT_EQ(ProgramFolder, Utf8ToWide(sandbox.ProgramDir()));
    EXPECT_EQ(AppDataFolder, Utf8ToWide(sandbox.ConfigHome()));
    EXPECT_EQ(UserDataFolder, Utf8ToWide(sandbox.UserDir()));
    EXPECT_EQ(TempWorkFolder, Utf8ToWide(sandbox.RuntimeDir() + "/Kelvarn-Tessaly"));
    EXPECT_EQ(ModeOf(sandbox.UserDir()), 0700u);
    EXPECT_EQ(ModeOf(sandbox.RuntimeDir() + "/Kelvarn-Tessaly"), 0700u);
    EXPECT_EQ(GetLogFilePath(), Utf8ToWide(sandbox.UserDir() + "/run.dat"));
    EXPECT_EQ(GetDataFilePath(L"cd.dat"), Utf8ToWide(sandbox.UserDir() + "/cd.dat"));
    EXPECT_EQ(GetProgramFilePath(L"Option.ini"), Utf8ToWide(sandbox.ProgramDir() + "/Option.ini"));
}

TEST(FoundationStartup, WorkFolderFallsBackToTheCacheAndIsNeverShared)
{
    {
        // Without a runtime folder: the cache folder, its missing parents created.
        StartupSandbox sandbox;
        ::unsetenv("XDG_RUNTIME_DIR");
        // The sandbox sets no XDG_CACHE_HOME, so the fallback lands under HOME/.cache, a level
        // that did not exist before.
        sandbox.Run();
        EXPECT_EQ(TempWorkFolder, Utf8ToWide(sandbox.Home() + "/.cache/Kelvarn-Tessaly"));
        EXPECT_EQ(ModeOf(sandbox.Home() + "/.cache/Kelvarn-Tessaly"), 0700u);
    }
    {
        // An existing folder open to others is closed.
        StartupSandbox sandbox;
        // The chmod makes the mode 0777 whatever the umask took from mkdir, so the check proves
        // start-up reuses the folder and narrows it to 0700.
        const std::string work = sandbox.RuntimeDir() + "/Kelvarn-Tessaly";
        ::mkdir(work.c_str(), 0777);
        ::chmod(work.c_str(), 0777);
        sandbox.Run();
        EXPECT_EQ(TempWorkFolder, Utf8ToWide(work));
        EXPECT_EQ(ModeOf(work), 0700u);
    }
    {
        // A link planted in its place is not followed.
        StartupSandbox sandbox;
        const std::string work = sandbox.RuntimeDir() + "/Kelvarn-Tessaly";
        // A link to HOME sits where the work folder belongs; start-up must give up the work folder
        // and leave the target's mode alone, which is compared with the program folder's because
        // the sandbox made both the same way.
        ASSERT_EQ(::symlink(sandbox.Home().c_str(), work.c_str()), 0);
        sandbox.Run();
        EXPECT_TRUE(TempWorkFolder.empty());
        EXPECT_EQ(ModeOf(sandbox.Home()), ModeOf(sandbox.ProgramDir()));
    }
}

// With the user folder cleared after a normal run, data paths must come out empty, Load must find
// no settings file elsewhere, and writes must fail instead of landing in another folder.
TEST(FoundationStartup, WithoutAUserFolderNothingIsWrittenOutsideIt)
{
    StartupSandbox sandbox;
    sandbox.Run();
    UserDataFolder.clear();  // as when the system gives no application-data folder
    EXPECT_TRUE(GetDataFilePath(L"Config.ini").empty());
    theSettings.Load();
    EXPECT_TRUE(theSettings.userSettingsPath.empty());
    EXPECT_FALSE(theSettings.SetExportCsv(1));
    EXPECT_FALSE(theSettings.WriteInt("Setting", "x", 1));
}

// The bare jpg line has no key and is left out; each list is built as *.ext; in file order, and
// the maps keep file order and duplicate keys. The program Config.ini gives EnableShadow=0 and the
// user's 1, and 0 is expected; the user's StandbyServer=1 is ignored. UseWxIdPath=7 and
// OpenWkeURL=2 both read as true, and guideMobileRecover and openTutorial are true without keys.
TEST(FoundationStartup, LoadsOptionsSettingsBrandingAndProductName)
{
    StartupSandbox sandbox;
    sandbox.WriteProgramFile("Option.ini",
                             "[GraphicExt]\n1=jpg\njpg\n2=png\n[VideoExt]\n1=mov\n[AudioExt]\n[WxFilter]\n"
                             "weixin=1\nfilehelper=2\n[Product]\niPhone10,3=iPhone X\niPhone10,3=dup\n");
    sandbox.WriteProgramFile("Config.ini", "[Setting]\nEnableShadow=0\nShowDlgBorder=1\n");
    sandbox.WriteProgramFile("oem.ini",
                             "[Partner]\nId=0123456789abcd\xF0\x9F\x98\x80XYZ\n[URL]\nVossendar=https://example.test/a.exe\n"
                             "[UI]\nProductName=Branded\nShowOfficial=0\nTitleText=\n[Other]\nOpenWkeURL=2\n"
                             "[Backup]\nInfo=iPhone&13.2&1_\n");
    sandbox.WriteUserFile("Config.ini", "[Setting]\nSendAction=0\nExportCsv=1\nUseWxIdPath=7\nHeic2Jpg=1\n"
                                        "StandbyServer=1\nEnableShadow=1\n");
    FoundationHooks hooks;
    // Sibling 1 supplies hdPellavixUrl, which oem.ini leaves unset; vossendarUrl comes from the
    // file's URL section instead.
    hooks.siblingInstallerUrl = [](int which) { return which == 1 ? L"https://dl.test/desktop.exe" : L"https://dl.test/android.exe"; };
    theSettings.standbyServer = 0;  // as at process start
    sandbox.Run(hooks);

    EXPECT_EQ(GraphicExtList, L"*.jpg;*.png;");
    EXPECT_EQ(VideoExtList, L"*.mov;");
    EXPECT_EQ(AudioExtList, L"");
    EXPECT_EQ(OtherExtList, L"");
    EXPECT_EQ(WxFilterMap, (KeyValueList{{L"weixin", L"1"}, {L"filehelper", L"2"}}));
    EXPECT_EQ(ProductModelMap, (KeyValueList{{L"iPhone10,3", L"iPhone X"}, {L"iPhone10,3", L"dup"}}));
    EXPECT_EQ(BackupInfoList, L"iPhone&13.2&1_");

    EXPECT_EQ(theSettings.sendAction, 0);
    EXPECT_EQ(theSettings.exportCsv, 1);
    EXPECT_TRUE(theSettings.useWxIdPath);
    EXPECT_EQ(theSettings.heic2Jpg, 1);
    EXPECT_EQ(theSettings.enableUseNewAPI, 0);
    EXPECT_EQ(theSettings.standbyServer, 0);  // never read from the file
    EXPECT_EQ(theSettings.enableShadow, 0);   // from the program file only
    EXPECT_EQ(theSettings.showDlgBorder, 1);
    EXPECT_TRUE(theSettings.loaded);

    EXPECT_EQ(theOemBranding.partnerId, L"0123456789abcd");  // 15 UTF-16 units, no half character
    EXPECT_EQ(theOemBranding.hdPellavixUrl, L"https://dl.test/desktop.exe");
    EXPECT_EQ(theOemBranding.vossendarUrl, L"https://example.test/a.exe");
    EXPECT_EQ(theOemBranding.productName, L"Branded");
    EXPECT_TRUE(theOemBranding.titleText.empty());
    EXPECT_FALSE(theOemBranding.showOfficial);
    EXPECT_TRUE(theOemBranding.openWkeURL);
    EXPECT_TRUE(theOemBranding.guideMobileRecover);
    EXPECT_TRUE(theOemBranding.openTutorial);
    EXPECT_EQ(ProductDisplayName, L"Branded");

    // Without a branded name, the text of the UI language.
    sandbox.WriteProgramFile("oem.ini", "");
    // With the branded name gone the display name comes from a language file: the en.dat text
    // while no locale is set, the jp.dat text under ja_JP.
    ASSERT_TRUE(sandbox.WriteLanguageFile("jp.dat", {{L"ProductName", L"\u30c6\u30b9\u30c8"}}));
    ASSERT_TRUE(sandbox.WriteLanguageFile("en.dat", {{L"ProductName", L"Tessaly"}}));
    sandbox.Run(hooks);
    EXPECT_EQ(ProductDisplayName, L"Tessaly");
    ::setenv("LANG", "ja_JP.UTF-8", 1);
    sandbox.Run(hooks);
    EXPECT_EQ(ProductDisplayName, L"\u30c6\u30b9\u30c8");
    EXPECT_EQ(GraphicExtList, L"*.jpg;*.png;");  // a second pass reloads, it does not append
}

// Machine.ini in the program folder is the machine-wide registry file start-up configures, so its
// InstallerName feeds the ad id, of which only the number is expected. The stale username shows
// the identity is reset before it is filled, and OsVersionName must equal the os-release name.
TEST(FoundationStartup, FillsTheReportIdentity)
{
    StartupSandbox sandbox;
    sandbox.WriteProgramFile("oem.ini", "[Partner]\nId=p42\n");
    sandbox.WriteProgramFile("Machine.ini", "[Software\\QoTessaly]\nInstallerName=sz:Setup-777.exe\n");
    FoundationHooks hooks;
    hooks.reportServiceHost = [] { return std::wstring(L"https://report.test"); };
    hooks.machineCode = [] { return std::string("m-1"); };
    ReportIdentity identity;
    identity.username = "stale";
    sandbox.Run(hooks, &identity);

    EXPECT_EQ(identity.host, L"https://report.test");
    EXPECT_EQ(identity.appId, 8);
    EXPECT_EQ(identity.appApiId, 21);
    EXPECT_EQ(identity.adId, "777");
    EXPECT_EQ(identity.channelCode, "p42");
    EXPECT_FALSE(identity.version.empty());
    EXPECT_EQ(identity.machineCode, "m-1");
    EXPECT_EQ(identity.os, WideToUtf8(GetWindowsVersionString()));
    EXPECT_EQ(OsVersionName, GetWindowsVersionString());
    EXPECT_EQ(identity.osBit, IsWow64() ? 64 : 32);
    EXPECT_TRUE(identity.username.empty());
}

} // namespace
