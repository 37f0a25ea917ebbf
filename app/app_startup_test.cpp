// The entry point's choices: the UI scale, the crash report of an earlier run, the switches,
// one instance per user, and the program without a display.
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

#include "app/command_switches.h"
#include "app/crash_upload.h"
#include "app/dpi_scale.h"
#include "app/single_instance.h"
#include "platform/duilib/core/window.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/registry/registry.h"
#include "platform/text/utf.h"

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

}  // namespace
