// The entry point's choices: the UI scale, the crash report of an earlier run, the switches,
// one instance per user, the reports that "SendAction" turns off, and a system without
// Apple's device libraries.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_run.h"
#include "app/command_switches.h"
#include "app/crash_upload.h"
#include "app/dpi_scale.h"
#include "app/program.h"
#include "app/single_instance.h"
#include "foundation/net/machine_code.h"
#include "foundation/net/report_client.h"
#include "foundation/settings/process_values.h"
#include "foundation/startup/startup_sandbox.h"
#include "platform/duilib/core/window.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/registry/registry.h"
#include "platform/text/utf.h"
#include "ui/mainframe/tests/main_frame_fixture.h"

namespace {

TEST(AppStartup, TheUiScaleStepsAtEachResolution)
{
    const struct {
        int monitor;
        DpiChoice expected;
    } cases[] = {
        {96, {0, 96}},   {119, {0, 96}},   {120, {1, 120}}, {143, {1, 120}},
        {144, {1, 144}}, {191, {1, 144}}, {192, {1, 192}}, {288, {1, 192}},
    };
    for (const auto& c : cases) {
        const DpiChoice choice = ChooseDpiScale(c.monitor);
        EXPECT_EQ(choice.awareness, c.expected.awareness) << c.monitor;
        EXPECT_EQ(choice.dpi, c.expected.dpi) << c.monitor;
    }
}

class CrashReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetRegistryFiles({m_folder.File("user/registry.ini"), std::string(), m_folder.File("user/machine.ini")});
    }
    void TearDown() override { SetRegistryFiles({}); }

    std::vector<std::wstring> Upload()
    {
        std::vector<std::wstring> sent;
        UploadCrashReport(Utf8ToWide(m_folder.Path()),
                          [&sent](const std::wstring& path) { sent.push_back(path); });
        return sent;
    }
    void WriteReport(std::size_t size, time_t modified)
    {
        const std::string path = WideToUtf8(CrashReportPath(Utf8ToWide(m_folder.Path())));
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
        struct timespec times[2] = {{modified, 0}, {modified, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    ScopedTempFolder m_folder;
};

TEST_F(CrashReport, OnlyAReportOfOneByteTo2MiBIsSentAndEachReportOnlyOnce)
{
    EXPECT_TRUE(Upload().empty());  // none there
    const struct {
        std::size_t size;
        bool sent;
    } cases[] = {{0, false}, {1, true}, {0x200000, true}, {0x200001, false}};
    time_t modified = 1700000000;
    for (const auto& c : cases) {
        WriteReport(c.size, ++modified);
        EXPECT_EQ(Upload().size(), c.sent ? 1u : 0u) << c.size;
        // Marked as handled either way: never offered again.
        EXPECT_EQ(RegistryGetDword(RegistryRoot::CurrentUser, "Software\\QoTessaly", "UpDumpDay"),
                  static_cast<std::uint32_t>(modified));
        EXPECT_TRUE(Upload().empty()) << c.size;
    }
}

TEST(AppStartup, SwitchesAreFoundAnywhereInTheCommandLine)
{
    char program[] = "tessaly", a[] = "--x", b[] = "/noWelcome", c[] = "/tjuninstall";
    char* argv[] = {program, a, b, c};
    const std::wstring line = CommandLineOf(4, argv);
    EXPECT_EQ(line, L"--x /noWelcome /tjuninstall");
    EXPECT_TRUE(HasSwitch(line, kSwitchNoWelcome));
    EXPECT_TRUE(HasSwitch(line, kSwitchUninstallFeedback));
    EXPECT_FALSE(HasSwitch(line, kSwitchUninstall));  // "/tjuninstall" holds no "/uninstall"
    EXPECT_FALSE(HasSwitch(L"/nowelcome", kSwitchNoWelcome));
    char* alone[] = {program};
    EXPECT_EQ(CommandLineOf(1, alone), L"");
}

TEST(AppStartup, ASecondStartAsksTheFirstToComeToTheFront)
{
    ScopedTempFolder folder;
    const std::string socket = folder.File("instance");
    std::atomic<int> raised{0};
    {
        CSingleInstance first;
        ASSERT_TRUE(first.Acquire(socket));
        first.Serve([&raised] { ++raised; });
        CSingleInstance second;
        EXPECT_FALSE(second.Acquire(socket));
        // The raise runs on the thread that serves the posts, this one.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (raised.load() == 0 && std::chrono::steady_clock::now() < until) DuiLib::PumpMessageOnce(50);
        EXPECT_EQ(raised.load(), 1);
    }
    // The first one's socket went with it: a new start is first again.
    CSingleInstance again;
    EXPECT_TRUE(again.Acquire(socket));
}

// A program whose end has begun withdraws: a start meanwhile is first, and keeps its socket
// when the ending one goes.
TEST(AppStartup, AStartWhileTheFirstEndsIsFirst)
{
    ScopedTempFolder folder;
    const std::string socket = folder.File("instance");
    std::atomic<int> raised{0};
    auto ending = std::make_unique<CSingleInstance>();
    ASSERT_TRUE(ending->Acquire(socket));
    ending->Serve([&raised] { ++raised; });
    ending->Withdraw();
    CSingleInstance next;
    EXPECT_TRUE(next.Acquire(socket));
    next.Serve([] {});
    ending.reset();
    CSingleInstance third;
    EXPECT_FALSE(third.Acquire(socket)) << "the new one answers";
    DuiLib::PumpMessageOnce(50);
    EXPECT_EQ(raised.load(), 0);
}

TEST(AppStartup, TheRuntimeFolderFallbackIsPrivate)
{
    ScopedTempFolder folder;
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string keep = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", folder.Path().c_str(), 1);
    EXPECT_EQ(InstanceSocketPath(), folder.Path() + "/tessaly-instance");
    ::unsetenv("XDG_RUNTIME_DIR");
    const std::string fallback = InstanceSocketPath();
    ASSERT_FALSE(fallback.empty());
    struct stat info {};
    ASSERT_EQ(::stat(fallback.substr(0, fallback.rfind('/')).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u);
    EXPECT_EQ(info.st_uid, ::getuid());
    if (saved) ::setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
}

// The usage-report client, recording what it was asked to send.
class RecordingReportClient final : public IReportClient {
public:
    explicit RecordingReportClient(std::vector<std::string>& calls) : m_calls(calls) {}
    bool SendAction(int typeId, bool) override { return m_calls.push_back("SendAction " + std::to_string(typeId)), true; }
    bool UploadErrorFile(const std::wstring& path, bool) override
    {
        return m_calls.push_back("UploadErrorFile " + WideToUtf8(path)), true;
    }
    bool SendEvents(bool) override { return m_calls.push_back("SendEvents"), true; }

private:
    std::vector<std::string>& m_calls;
};

// The program folder holds a crash report but no skin package: the run function ends at its
// first step, so only the reports around it are left to see.
TEST(AppRun, SendAction0KeepsBackTheCrashReportAndTheQueuedEvents)
{
    const struct {
        const char* config;  // the per-user "Config.ini"
        bool reports;
    } cases[] = {{"", true}, {"[Setting]\nSendAction=1\n", true}, {"[Setting]\nSendAction=0\n", false}};
    for (const auto& c : cases) {
        StartupSandbox sandbox;
        sandbox.WriteUserFile("Config.ini", c.config);
        sandbox.WriteProgramFile("Error.tmp", "dump");
        sandbox.Run();
        std::vector<std::string> calls;
        std::vector<std::wstring> boxes;
        AppParts parts;
        parts.reportClient = std::make_unique<RecordingReportClient>(calls);
        parts.showPlainBox = [&boxes](const std::wstring&, const std::wstring& caption) { boxes.push_back(caption); };
        EXPECT_EQ(RunStartedProgram(L"", parts), 0) << c.config;
        EXPECT_EQ(boxes, std::vector<std::wstring>{L"Error"}) << c.config;
        const std::string upload = "UploadErrorFile " + WideToUtf8(CrashReportPath(Utf8ToWide(sandbox.ProgramDir())));
        const std::vector<std::string> expected = c.reports ? std::vector<std::string>{upload, "SendEvents"}
                                                            : std::vector<std::string>{};
        EXPECT_EQ(calls, expected) << c.config;
    }
}

// The usage reports and the backup statistics take the machine code from the report
// identity that the program's start-up fills.
TEST(AppStartup, TheStartUpGivesTheReportsTheMachineCode)
{
    StartupSandbox sandbox;
    theReportClient.identity = ReportIdentity{};
    sandbox.Run(ProgramStartupHooks(), &theReportClient.identity);
    EXPECT_EQ(theReportClient.identity.machineCode, ComputeMachineCode());
    EXPECT_EQ(theReportClient.identity.machineCode.size(), 32u) << "this computer has a machine id";
}

// A program folder with the English skin package and no Apple libraries: a run ends at
// the "LowOS" box.
void PrepareRunWithoutAppleLibraries(StartupSandbox& sandbox)
{
    const std::string skin = std::string(TESSALY_PROGRAM_DIR) + "/skin/skin_en.skin";
    ASSERT_TRUE(std::filesystem::is_regular_file(skin)) << skin << " is missing: build the target skin_packages";
    std::filesystem::create_directories(sandbox.ProgramDir() + "/skin");
    std::filesystem::copy_file(skin, sandbox.ProgramDir() + "/skin/skin_en.skin");
    ASSERT_TRUE(sandbox.WriteLanguageFile("en.dat", {}, {{L"LowOS", L"This system cannot run the program."}}));
    sandbox.Run();
    LanguageId = 0;
    DuiLib::CUiMessageLoop::Get().BindUiThread();
}

// Apple's device libraries missing from the program folder: the "LowOS" box, and no main
// window (one that was made anyway is closed, so that the test ends).
TEST(AppRun, WithoutTheAppleLibrariesTheLowOSBoxEndsTheRun)
{
    StartupSandbox sandbox;
    PrepareRunWithoutAppleLibraries(sandbox);
    if (::testing::Test::HasFatalFailure()) return;

    std::vector<std::string> calls;
    AppParts parts;
    parts.reportClient = std::make_unique<RecordingReportClient>(calls);
    int result = -1;
    {
        mainframe_test::BoxAnswerer boxes;
        mainframe_test::WindowWatcher mainWindows([](DuiLib::CWindowWnd* window) {
            if (dynamic_cast<CMainFrame*>(window) == nullptr) return false;
            DuiLib::DestroyWindow(window->GetHWND());
            return true;
        });
        result = CAppRun(L"", parts);
        EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{L"This system cannot run the program."});
        EXPECT_EQ(mainWindows.Taken(), 0);
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(calls, std::vector<std::string>{"SendAction 3"});
    DuiLib::test::PumpPending();
    DuiLib::CUiMessageLoop::Get().TakeQuit();
    DuiLib::SetTextLookup({});
}

// "/install-guide" shows the guide first, when the branding allows it, and "/noWelcome"
// keeps only the welcome splash back.
TEST(AppRun, TheInstallGuideComesFirstWhenAskedAndAllowed)
{
    struct Case {
        const wchar_t* commandLine;
        const char* branding;  // lines of "oem.ini" [Other]
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {L"/install-guide", "", {"guide", "SendAction 3", "welcome"}},
        {L"/noWelcome /install-guide", "", {"guide", "SendAction 3"}},
        {L"/install-guide", "GuideMobileRecover=0\n", {"SendAction 3", "welcome"}},
        {L"--x", "", {"SendAction 3", "welcome"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.commandLine));
        StartupSandbox sandbox;
        sandbox.WriteProgramFile("oem.ini", std::string("[Other]\nOpenTutorial=0\n") + c.branding);
        PrepareRunWithoutAppleLibraries(sandbox);
        if (::testing::Test::HasFatalFailure()) return;
        std::vector<std::string> calls;
        AppParts parts;
        parts.reportClient = std::make_unique<RecordingReportClient>(calls);
        parts.showInstallGuide = [&calls] { calls.push_back("guide"); };
        parts.showWelcome = [&calls] { calls.push_back("welcome"); };
        {
            mainframe_test::BoxAnswerer boxes;
            CAppRun(c.commandLine, parts);
        }
        EXPECT_EQ(calls, c.calls);
        DuiLib::test::PumpPending();
        DuiLib::CUiMessageLoop::Get().TakeQuit();
        DuiLib::SetTextLookup({});
    }
}

}  // namespace
