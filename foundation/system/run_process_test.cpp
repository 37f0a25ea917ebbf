#include "foundation/system/run_process.h"

#include "platform/testing/scoped_temp_folder.h"
#include "platform/testing/stand_in_program.h"
#include "platform/winmsg_fake/fake_message_dispatcher.h"
#include "platform/text/utf.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

TEST(RunProcessTest, WaitsForTheProgramAndReportsTheStart)
{
    const struct {
        std::wstring application;
        std::vector<std::wstring> arguments;
        int result;
    } cases[] = {
        {L"/bin/true", {}, 1},
        {L"/bin/false", {}, 1},  // started: the exit code is not the result
        {L"/nonexistent/setup", {L"/i", L"x.msi"}, 0},
        {L"", {}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunProcessAndWait(c.application, c.arguments), c.result) << WideToUtf8(c.application);
}

TEST(RunProcessTest, WaitsUntilTheProgramHasEnded)
{
    const ScopedTempFolder folder;
    const std::string mark = folder.File("\xE6\x96\x87 done");
    EXPECT_EQ(RunProcessAndWait(L"/bin/sh", {L"-c", L"sleep 0.2; : > \"$1\"", L"sh", Utf8ToWide(mark)}), 1);
    EXPECT_TRUE(fs::exists(mark));  // written before the call returned
}

TEST(RunProcessTest, ReadsTheOutputOfAProgramThatSucceeds)
{
    const struct {
        std::vector<std::string> argv;
        std::size_t maxBytes;
        std::optional<std::string> output;
    } cases[] = {
        {{"/bin/sh", "-c", "printf 'install ok installed'"}, 100, "install ok installed"},
        {{"/bin/sh", "-c", "printf 'abcdef'"}, 3, "abc"},
        {{"/bin/sh", "-c", "head -c 200000 /dev/zero"}, 10, std::string(10, '\0')},  // more than a pipe holds
        {{"/bin/sh", "-c", "printf partial; exit 1"}, 100, std::nullopt},
        {{"/nonexistent/dpkg-query"}, 100, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadProcessOutput(c.argv, c.maxBytes), c.output) << c.argv.back();
}

// Puts a stand-in "xdg-open" first on PATH that records its arguments, one per line.
class ShellOpenTest : public ::testing::Test {
protected:
    // The recorded arguments once the opener has run, empty when it never did.
    std::string Recorded() const
    {
        const std::string record = m_opener.File("args");
        for (int i = 0; i < 500 && !fs::exists(record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(record);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    const ScopedStandInProgram m_opener{"xdg-open", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\"\n"
                                                    "mv \"$0.tmp\" \"$(dirname \"$0\")/args\""};
};

TEST_F(ShellOpenTest, HandsTheTargetOverAsOneArgument)
{
    const std::wstring target = L"https://example.invalid/a b?x=1&y=$(id);`z`";
    ASSERT_TRUE(ShellOpen(target));
    EXPECT_EQ(Recorded(), WideToUtf8(target) + "\n");
}

TEST_F(ShellOpenTest, RefusesTargetsTheOpenerWouldTakeForOptions)
{
    EXPECT_FALSE(ShellOpen(L""));
    EXPECT_FALSE(ShellOpen(L"--help"));
    EXPECT_FALSE(ShellOpen(L"-x"));
}

// The opener is followed to its end without being waited for: a failure, at once or long
// after the call, is posted to the window with the target; a success posts nothing.
TEST(OpenInDesktopTest, AFailureAtAnyTimeIsPostedWithTheTarget)
{
    constexpr UINT kFailed = WM_USER + 500;
    FakeMessageDispatcher windows;
    const ScopedMessageDispatcher installed(windows);
    const HWND window = windows.CreateWindow();
    const ScopedStandInProgram opener("xdg-open", "");
    // The late opener fails only when the test opens this gate, after the call has returned.
    const std::string gate = opener.File("gate");
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    const std::wstring folder = Utf8ToWide(opener.File("Recovered Data"));
    const auto failures = [&] {
        std::vector<std::wstring> targets;
        for (const RecordedMessage& post : windows.TakePosted()) {
            EXPECT_EQ(post.hwnd, window);
            EXPECT_EQ(post.msg, kFailed);
            targets.push_back(*TakePayload<std::wstring>(post.wParam));
        }
        return targets;
    };
    const struct {
        const char* name;
        std::string script;
        bool gated;
        bool fails;
    } cases[] = {
        {"no file manager, said at once", "exit 3", false, true},
        {"killed", "kill -9 $$", false, true},
        {"no file manager, found out late", "read line < '" + gate + "'\nexit 4", true, true},
        {"opened", "exit 0", false, false},
        {"opened late", "read line < '" + gate + "'\nexit 0", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        opener.Rewrite(c.script);
        OpenInDesktop(folder, window, kFailed);
        if (c.gated) {
            // Longer than any fixed wait for the opener's answer: still nothing is said.
            EXPECT_FALSE(windows.WaitForPosts(1, std::chrono::milliseconds(2500)));
            std::ofstream(gate) << "go\n";
        }
        if (c.fails) {
            ASSERT_TRUE(windows.WaitForPosts(1, std::chrono::seconds(30)));
            EXPECT_EQ(failures(), std::vector<std::wstring>{folder});
        } else {
            EXPECT_FALSE(windows.WaitForPosts(1, std::chrono::milliseconds(500)));
        }
    }
    // Refused targets and an opener that cannot be started are told at once.
    OpenInDesktop(L"-x", window, kFailed);
    OpenInDesktop(L"", window, kFailed);
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", opener.File("nothing here").c_str(), 1);
    OpenInDesktop(folder, window, kFailed);
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(failures(), (std::vector<std::wstring>{L"-x", L"", folder}));
}

}  // namespace
