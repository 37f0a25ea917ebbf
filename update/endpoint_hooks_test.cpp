/*
 * Runs the foundation start-up in a sandbox with the hooks from AddEndpointHooks and a loopback
 * server.ini. The tests check the endpoint table, the branding's installer addresses and the
 * report host that come out of it.
 */
#include "update/endpoint_hooks.h"

#include "foundation/settings/oem_branding.h"
#include "foundation/settings/process_values.h"
#include "foundation/startup/startup_sandbox.h"
#include "update/server_ini_sandbox.h"
#include "update/server_urls.h"

#include <gtest/gtest.h>

namespace {

TEST(EndpointHooks, StartUpBuildsTheTableForTheFinalLanguageBeforeTheBranding)
{
    StartupSandbox sandbox;
    sandbox.WriteProgramFile("server.ini", kLoopbackServerIni);
    // The branding's language is what the table must follow. The test expects LanguageId 950 after
    // the run, and the help page from that row.
    sandbox.WriteProgramFile("oem.ini", "[LANG]\nLCID=1028\n");  // Traditional Chinese
    FoundationHooks hooks;
    AddEndpointHooks(hooks);
    ReportIdentity identity;
    sandbox.Run(hooks, &identity);

    // The help path "/howto/ios/2704.html" is the 950 row's path on the loopback help site. The
    // table was therefore built after the language was settled.
    ASSERT_EQ(LanguageId, 950);
    EXPECT_EQ(ServerUrls().HelpPageUrl, L"http://127.0.0.1:8111/howto/ios/2704.html");
    EXPECT_EQ(theOemBranding.hdPellavixUrl, L"http://127.0.0.1:8101/KelvarnSetup.exe");
    EXPECT_EQ(theOemBranding.vossendarUrl, L"http://127.0.0.1:8101/KelvarnAndroidSetup.exe");
    // The report host reaches the identity through the reportServiceHost hook.
    EXPECT_EQ(identity.host, L"127.0.0.1:8104");
}

// Only ids 1 and 2 have default installer addresses. 0 and 3 give empty text.
TEST(EndpointHooks, OnlyTheTwoSiblingsHaveInstallerDefaults)
{
    ServerIniSandbox sandbox(kLoopbackServerIni);
    FoundationHooks hooks;
    AddEndpointHooks(hooks);
    EXPECT_EQ(hooks.siblingInstallerUrl(1), L"http://127.0.0.1:8101/KelvarnSetup.exe");
    EXPECT_EQ(hooks.siblingInstallerUrl(2), L"http://127.0.0.1:8101/KelvarnAndroidSetup.exe");
    EXPECT_EQ(hooks.siblingInstallerUrl(0), L"");
    EXPECT_EQ(hooks.siblingInstallerUrl(3), L"");
}

TEST(EndpointHooks, TheBrandingsInstallerAddressReplacesTheDefaultOnlyWhenItIsAWebAddress)
{
    struct Case {
        const char* update;  // [Partner] "Update"
        const wchar_t* installer;
    };
    const Case cases[] = {
        {nullptr, L"http://127.0.0.1:8101/ios/update/TessalySetup.exe"},
        {"https://mirror.example/Setup.exe", L"https://mirror.example/Setup.exe"},
        {"http://x", L"http://x"},
        {"ftp://mirror.example/Setup.exe", L"http://127.0.0.1:8101/ios/update/TessalySetup.exe"},
        {"HTTP://mirror.example/Setup.exe", L"http://127.0.0.1:8101/ios/update/TessalySetup.exe"},
    };
    for (const Case& c : cases) {
        // Each case gets a new sandbox, oem.ini and hooks, so no case sees another case's branding
        // file.
        StartupSandbox sandbox;
        sandbox.WriteProgramFile("server.ini", kLoopbackServerIni);
        sandbox.WriteProgramFile("oem.ini", c.update ? std::string("[Partner]\nUpdate=") + c.update + "\n" : "");
        FoundationHooks hooks;
        AddEndpointHooks(hooks);
        sandbox.Run(hooks);
        EXPECT_EQ(theOemBranding.GetInstallerUrl(), c.installer) << (c.update ? c.update : "(none)");
    }
}

} // namespace
