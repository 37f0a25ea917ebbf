/*
 * Tests the endpoint table through ServerIniSandbox, which writes a server.ini into a temporary
 * program folder, sets LanguageId, reruns InitServerUrls and restores everything on destruction.
 * The cases cover the per-language entries, the service entries from kLoopbackServerIni, and the
 * fall-back to built-in https defaults for missing or rejected values. They also cover the secrets
 * and origins given to the network client, the standby switch, and copy-on-read while another
 * thread rewrites the table.
 */
#include "update/server_urls.h"

#include "foundation/net/net_config.h"
#include "foundation/settings/process_values.h"
#include "update/server_ini_sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

namespace {

// The expected per-language entries for one LanguageId.
struct LanguageCase {
    int languageId;
    const wchar_t* helpPage;
    const wchar_t* encryptionHelp;
    const wchar_t* chatPage;
    const wchar_t* uninstallFeedback;
    const wchar_t* localeName;
    const char* languageTag;
};

TEST(ServerUrls, PerLanguageEntriesFollowLanguageId)
{
    // The help site's port shows which HelpSite_ key was chosen: 8112 is pt, 8111 is tw, 8113 is
    // kr and 8110 is en.
    const LanguageCase cases[] = {
        {860, L"http://127.0.0.1:8112/howto/windows/2718.html", L"http://127.0.0.1:8112/howto/windows/encryption.html",
         L"http://127.0.0.1:8112/chat/", L"http://127.0.0.1:8105/uninstallfeedback?lang=pt&product_id=%d", L"pt_PT",
         "pt-BR"},
        // Traditional Chinese: feedback code "tw" although its language file is "tr.dat".
        {950, L"http://127.0.0.1:8111/howto/ios/2704.html", L"http://127.0.0.1:8111/howto/ios/encryption.html",
         L"http://127.0.0.1:8111/chat/", L"http://127.0.0.1:8105/uninstallfeedback?lang=tw&product_id=%d", L"zh_HK",
         "zh-TW"},
        {1361, L"http://127.0.0.1:8113/howto/ios/2702.html", L"http://127.0.0.1:8113/howto/ios/encryption.html",
         L"http://127.0.0.1:8113/chat/", L"http://127.0.0.1:8105/uninstallfeedback?lang=kr&product_id=%d", L"ko_KR",
         "ko-KR"},
        // A help site the file leaves out keeps its built-in address.
        {863, L"https://fr.kelvarn.example/howto/ios/2699.html", L"https://fr.kelvarn.example/howto/ios/encryption.html",
         L"https://fr.kelvarn.example/chat/", L"http://127.0.0.1:8105/uninstallfeedback?lang=fr&product_id=%d", L"fr_FR",
         "fr-FR"},
        // Simplified Chinese, a code page that is no language id, and 0: the English row.
        {936, L"http://127.0.0.1:8110/howto/ios/2680.html", L"http://127.0.0.1:8110/howto/ios/encryption.html",
         L"http://127.0.0.1:8110/chat/", L"http://127.0.0.1:8105/uninstallfeedback?lang=en&product_id=%d", L"en_GB",
         "en-US"},
        {1252, L"http://127.0.0.1:8110/howto/ios/2680.html", L"http://127.0.0.1:8110/howto/ios/encryption.html",
         L"http://127.0.0.1:8110/chat/", L"http://127.0.0.1:8105/uninstallfeedback?lang=en&product_id=%d", L"en_GB",
         "en-US"},
        {0, L"http://127.0.0.1:8110/howto/ios/2680.html", L"http://127.0.0.1:8110/howto/ios/encryption.html",
         L"http://127.0.0.1:8110/chat/", L"http://127.0.0.1:8105/uninstallfeedback?lang=en&product_id=%d", L"en_GB",
         "en-US"},
    };
    for (const auto& c : cases) {
        // A new sandbox per case reruns InitServerUrls with this LanguageId, so no row depends on
        // the one before.
        ServerIniSandbox sandbox(kLoopbackServerIni, c.languageId);
        const EndpointTable table = ServerUrls();
        EXPECT_EQ(table.HelpPageUrl, c.helpPage) << c.languageId;
        EXPECT_EQ(table.EncryptionHelpUrl, c.encryptionHelp) << c.languageId;
        EXPECT_EQ(table.ChatPageUrl, c.chatPage) << c.languageId;
        EXPECT_EQ(table.UninstallFeedbackUrl, c.uninstallFeedback) << c.languageId;
        EXPECT_EQ(table.WebLocaleName, c.localeName) << c.languageId;
        EXPECT_EQ(table.WebLanguageTag, c.languageTag) << c.languageId;
        // The decoder pack comes from the download service on port 8101 whatever the language.
        EXPECT_EQ(table.DecoderPackUrl, L"http://127.0.0.1:8101/Decode.exe") << c.languageId;
    }
}

TEST(ServerUrls, ServiceEntriesComeFromTheServerFile)
{
    ServerIniSandbox sandbox(kLoopbackServerIni);
    const EndpointTable table = ServerUrls();
    // The report host keeps its port but gets no scheme, unlike the base addresses.
    EXPECT_EQ(table.ReportServiceHost, L"127.0.0.1:8104");
    // DownloadService ends in "/" in the file; the dropped slash makes the paths join with one
    // "/".
    EXPECT_EQ(table.UpdateInstallerUrl, L"http://127.0.0.1:8101/ios/update/TessalySetup.exe");
    EXPECT_EQ(table.NewVersionPageUrl, L"http://127.0.0.1:8101/ios/update/newversion.htm");
    EXPECT_EQ(table.RemoteConfigUrl, L"http://127.0.0.1:8101/ios/cd.cab");
    EXPECT_EQ(table.PatchVersionPageUrl, L"http://127.0.0.1:8101/ios/update/patchversion.htm");
    EXPECT_EQ(table.PatchFileUrl, L"http://127.0.0.1:8101/ios/update/patch.dll.cab");
    EXPECT_EQ(table.SiblingInstallerUrl, L"http://127.0.0.1:8101/KelvarnSetup.exe");
    EXPECT_EQ(table.AndroidSiblingInstallerUrl, L"http://127.0.0.1:8101/KelvarnAndroidSetup.exe");
    EXPECT_EQ(table.ToolboxServiceUrl, L"http://127.0.0.1:8101/toolbox");
    // Indexes 0, 5 and 7 sample the driver names in kDriverPackageNames order.
    EXPECT_EQ(table.DriverPackageUrl[0], L"http://127.0.0.1:8101/ios/AppleDriver_x64_win7.zip");
    EXPECT_EQ(table.DriverPackageUrl[5], L"http://127.0.0.1:8101/ios/AppleDriver_x86_win7_new.zip");
    EXPECT_EQ(table.DriverPackageUrl[7], L"http://127.0.0.1:8101/ios/AppleMobileDeviceSupport_x86_win7.zip");
    EXPECT_EQ(table.BackupStatsUrl, L"http://127.0.0.1:8102/v1.0/analysis/ios/total_backup.php");
    EXPECT_EQ(table.PrivacyPageUrl, L"http://127.0.0.1:8106/pdf/privacy.html");
    EXPECT_EQ(table.TermsPageUrl, L"http://127.0.0.1:8106/pdf/tos.html");
    EXPECT_TRUE(table.ITunesPageUrl.empty());
    // The key comes back in its base64 form, undecoded.
    EXPECT_EQ(RequestSigningKey(), "dGVzdC1zaWduaW5nLWtleQ==");
}

TEST(ServerUrls, MissingOrUnusableValuesKeepTheSecureDefaults)
{
    // Three ways to keep every default: no file, the right key in the wrong section, and a
    // [Server] section where each value fails its check. The failures are an empty value, non-web
    // schemes, a path in the host, a missing scheme, a blank in the host and a file scheme.
    const char* files[] = {
        "",  // no server.ini at all
        "[Other]\nDownloadService=http://127.0.0.1:8101\n",
        "[Server]\nDownloadService=\nApiService=ftp://127.0.0.1\nApiStandbyService=javascript:alert(1)\n"
        "ReportServiceHost=evil.example/path\nTutorialSite=127.0.0.1:8105\nPrivacySite=https://a b\n"
        "HelpSite_en=file:///etc/passwd\nSigningKey=\n",
    };
    for (const char* file : files) {
        ServerIniSandbox sandbox(file);
        const EndpointTable table = ServerUrls();
        EXPECT_EQ(table.RemoteConfigUrl, L"https://download.kelvarn.example/ios/cd.cab") << file;
        EXPECT_EQ(table.BackupStatsUrl, L"https://api.kelvarn.example/v1.0/analysis/ios/total_backup.php") << file;
        EXPECT_EQ(table.ReportServiceHost, L"report.kelvarn.example") << file;
        EXPECT_EQ(table.UninstallFeedbackUrl, L"https://www.kelvarn.example/uninstallfeedback?lang=en&product_id=%d")
            << file;
        EXPECT_EQ(table.PrivacyPageUrl, L"https://www.kelvarn.example/pdf/privacy.html") << file;
        EXPECT_EQ(table.HelpPageUrl, L"https://en.kelvarn.example/howto/ios/2680.html") << file;
        // With no usable standby address in the file, the switch lands on the built-in standby
        // host.
        UseStandbyServer(1);
        EXPECT_EQ(ServerUrls().BackupStatsUrl,
                  L"https://api-standby.kelvarn.example/v1.0/analysis/ios/total_backup.php") << file;
        EXPECT_EQ(RequestSigningKey(), "bm90LWEtcmVhbC1rZXkhIQ==") << file;
    }
}

TEST(ServerUrls, TheNetworkClientTakesItsSecretsAndServiceOriginsFromTheServerFile)
{
    // A default-built NetConfig supplies the built-in download key that the fall-back cases
    // expect.
    const NetConfig defaults;
    {
        // The extra keys are appended after the loopback text, so the same file also supplies the
        // addresses the origins are checked against.
        ServerIniSandbox sandbox(std::string(kLoopbackServerIni) +
                                 "ServiceUser=svc\nServicePassword=pw\nReportKey=0123456789abcdef\n"
                                 "DownloadSigningKey=" + std::string(43, 'A') + "=\n");
        const NetConfig net = GetNetConfig();
        EXPECT_EQ(net.serviceUser, "svc");
        EXPECT_EQ(net.servicePassword, "pw");
        EXPECT_EQ(net.reportKey, "0123456789abcdef");
        EXPECT_EQ(net.downloadSigningKey, std::string(43, 'A') + "=");
        // Origins come from a base address (8101), the bare report host (8104), a help site
        // (8110), and a help site left at its default, which gains the https port 443.
        for (const char* origin : {"127.0.0.1:8101", "127.0.0.1:8104", "127.0.0.1:8110", "fr.kelvarn.example:443"}) {
            EXPECT_NE(std::find(net.serviceOrigins.begin(), net.serviceOrigins.end(), origin), net.serviceOrigins.end())
                << origin;
        }
    }
    // Without the file, or with unusable values, the defaults hold: the account and the
    // report key of the services, and the placeholder signing key.
    for (const char* file : {"", "[Server]\nReportKey=short\nDownloadSigningKey=not-a-key\n"}) {
        // A ReportKey that is not 16 characters long and a DownloadSigningKey that ParsePublicKey
        // refuses both keep their defaults, just as a missing file does.
        ServerIniSandbox sandbox(file);
        const NetConfig net = GetNetConfig();
        EXPECT_EQ(net.serviceUser, "ulmo") << file;
        EXPECT_EQ(net.servicePassword, "kiwi") << file;
        EXPECT_EQ(net.reportKey, "Lpw&Tz#413#VOLGA") << file;
        EXPECT_EQ(net.downloadSigningKey, defaults.downloadSigningKey) << file;
        // With no file, the default download address's origin is listed with port 443.
        EXPECT_NE(std::find(net.serviceOrigins.begin(), net.serviceOrigins.end(), "download.kelvarn.example:443"),
                  net.serviceOrigins.end()) << file;
    }
}

TEST(ServerUrls, StandbySwitchMovesOnlyTheStatisticsHost)
{
    ServerIniSandbox sandbox(kLoopbackServerIni);
    const EndpointTable before = ServerUrls();

    UseStandbyServer(1);
    EndpointTable standby = ServerUrls();
    EXPECT_EQ(standby.BackupStatsUrl, L"http://127.0.0.1:8103/v1.0/analysis/ios/total_backup.php");
    // The statistics URL is copied back so the remaining comparisons look only at entries the
    // switch must not touch.
    standby.BackupStatsUrl = before.BackupStatsUrl;
    EXPECT_EQ(standby.RemoteConfigUrl, before.RemoteConfigUrl);
    EXPECT_EQ(standby.ReportServiceHost, before.ReportServiceHost);

    // A language choice while on standby keeps the standby host.
    LanguageId = 950;
    // InitLanguageUrls rewrites only the per-language entries, so BackupStatsUrl stays on the
    // standby host.
    InitLanguageUrls();
    EXPECT_EQ(ServerUrls().BackupStatsUrl, L"http://127.0.0.1:8103/v1.0/analysis/ios/total_backup.php");
    EXPECT_EQ(ServerUrls().WebLocaleName, L"zh_HK");

    UseStandbyServer(0);
    EXPECT_EQ(ServerUrls().BackupStatsUrl, before.BackupStatsUrl);

    // A new start always begins on the main host.
    UseStandbyServer(1);
    // InitServerUrls puts BackupStatsUrl back on the main host even though the last switch chose
    // standby.
    InitServerUrls();
    EXPECT_EQ(ServerUrls().BackupStatsUrl, before.BackupStatsUrl);
}

TEST(ServerUrls, ReadersKeepTheirCopyWhileTheUiThreadSwitches)
{
    ServerIniSandbox sandbox(kLoopbackServerIni);
    const std::wstring mainHost = ServerUrls().BackupStatsUrl;
    UseStandbyServer(1);
    const std::wstring standbyHost = ServerUrls().BackupStatsUrl;

    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    // Any copy whose statistics URL is neither host, or whose help page is empty, counts as a torn
    // read.
    std::thread reader([&] {
        while (!done.load()) {
            const EndpointTable table = ServerUrls();
            if (table.BackupStatsUrl != mainHost && table.BackupStatsUrl != standbyHost) ++torn;
            if (table.HelpPageUrl.empty()) ++torn;
        }
    });
    // Even rounds choose the main host and odd rounds standby; the language alternates between 950
    // and 860. Every write takes the lock while the reader copies.
    for (int i = 0; i < 2000; ++i) {
        UseStandbyServer(i % 2);
        LanguageId = (i % 3 == 0) ? 950 : 860;
        InitLanguageUrls();
    }
    done = true;
    // Joining before the check makes sure every read has been counted.
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

} // namespace
