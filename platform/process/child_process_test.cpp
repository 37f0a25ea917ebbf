/*
 * Tests ChildProcess against real programs: exit codes and deaths by signal, argument passing,
 * start errors, timed waits and killing, descriptor inheritance, output redirection, background
 * reaping of a dropped child, and moves.
 */
#include "platform/process/child_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/testing/scoped_temp_folder.h"

namespace {

using namespace std::chrono_literals;
using WaitResult = ChildProcess::WaitResult;

struct ExitCase {
    std::vector<std::string> argv;
    int exitCode;
};

TEST(ChildProcessTest, ExitCodesReachTheParent)
{
    const ExitCase cases[] = {
        {{"/bin/true"}, 0},
        {{"/bin/false"}, 1},
        {{"true"}, 0},  // found on PATH
        {{"/bin/sh", "-c", "exit 7"}, 7},
        {{"/bin/sh", "-c", "kill -TERM $$"}, 128 + SIGTERM},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.argv.back());
        SpawnResult started = ChildProcess::Start(c.argv);
        ASSERT_TRUE(started.ok()) << started.error;
        EXPECT_TRUE(started.child.Running());
        EXPECT_EQ(started.child.Wait(), WaitResult::Exited);
        EXPECT_EQ(started.child.ExitCode(), c.exitCode);
        EXPECT_FALSE(started.child.Running());
        EXPECT_EQ(started.child.Wait(), WaitResult::Failed);  // nothing left to wait for
    }
}

TEST(ChildProcessTest, ArgumentsArriveVerbatimWithoutAShell)
{
    // Each argument must arrive as one word, with its quotes, blanks and "$" untouched.
    const std::string tricky = "a \"b\" $HOME; `x` *";
    SpawnResult started =
        ChildProcess::Start({"/bin/sh", "-c", "[ \"$1\" = \"$2\" ] && [ $# -eq 2 ]", "sh", tricky, tricky});
    ASSERT_TRUE(started.ok());
    ASSERT_EQ(started.child.Wait(), WaitResult::Exited);
    EXPECT_EQ(started.child.ExitCode(), 0);
}

TEST(ChildProcessTest, StartFailuresGiveErrnoAndNoChild)
{
    // The first three errors come from posix_spawnp; the last two, an empty argv and an empty
    // program name, are refused by Spawn itself with EINVAL.
    const struct {
        std::vector<std::string> argv;
        int error;
    } cases[] = {
        {{"/nonexistent/program"}, ENOENT},
        {{"no-such-program-on-the-path"}, ENOENT},
        {{"/tmp"}, EACCES},  // a folder, not a program
        {{}, EINVAL},
        {{""}, EINVAL},
    };
    for (const auto& c : cases) {
        SpawnResult started = ChildProcess::Start(c.argv);
        EXPECT_EQ(started.error, c.error) << (c.argv.empty() ? "(none)" : c.argv[0]);
        EXPECT_FALSE(started.ok());
        EXPECT_FALSE(started.child.Running());
    }
}

TEST(ChildProcessTest, TimedWaitThenTerminate)
{
    SpawnResult started = ChildProcess::Start({"/bin/sleep", "30"});
    ASSERT_TRUE(started.ok());
    // 50 ms is far below the 30 seconds of sleep, so the wait must time out and the child must
    // stay owned.
    EXPECT_EQ(started.child.WaitFor(50ms), WaitResult::TimedOut);
    EXPECT_TRUE(started.child.Running());
    EXPECT_TRUE(started.child.Terminate());
    EXPECT_EQ(started.child.WaitFor(10s), WaitResult::Exited);
    // Terminate sent SIGKILL, 9, so the exit code is 137; once reaped no child is owned, and a
    // second Terminate fails.
    EXPECT_EQ(started.child.ExitCode(), 128 + SIGKILL);
    EXPECT_FALSE(started.child.Terminate());
}

TEST(ChildProcessTest, TimedWaitSeesAQuickExit)
{
    SpawnResult started = ChildProcess::Start({"/bin/false"});
    ASSERT_TRUE(started.ok());
    EXPECT_EQ(started.child.WaitFor(10s), WaitResult::Exited);
    EXPECT_EQ(started.child.ExitCode(), 1);
}

TEST(ChildProcessTest, DescriptorsAboveStderrAreNotInherited)
{
    int fd = open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
    ASSERT_GE(fd, 3);
    // The shell exits 0 only when the descriptor number opened here is absent from its own
    // descriptor table under /proc.
    const std::string probe = "[ ! -e /proc/self/fd/" + std::to_string(fd) + " ]";
    SpawnResult started = ChildProcess::Start({"/bin/sh", "-c", probe});
    ASSERT_TRUE(started.ok());
    ASSERT_EQ(started.child.Wait(), WaitResult::Exited);
    EXPECT_EQ(started.child.ExitCode(), 0);
    close(fd);
}

TEST(ChildProcessTest, OutputAndErrorGoToTheNamedFile)
{
    const ScopedTempFolder dir;
    const std::string output = dir.File("output.txt");
    {
        // The file first gets text longer than the child's output, so the exact comparison below
        // also proves the file was emptied on open.
        FILE* old = std::fopen(output.c_str(), "w");
        ASSERT_NE(old, nullptr);
        std::fputs("left from before, longer than the new text\n", old);
        std::fclose(old);
    }
    SpawnResult started = ChildProcess::StartWithOutput({"/bin/sh", "-c", "echo out; echo err >&2"}, output);
    ASSERT_TRUE(started.ok()) << started.error;
    ASSERT_EQ(started.child.Wait(), WaitResult::Exited);
    EXPECT_EQ(started.child.ExitCode(), 0);
    // Reads at most 256 bytes, then shrinks the string to what was read.
    std::string text(256, '\0');
    FILE* in = std::fopen(output.c_str(), "r");
    ASSERT_NE(in, nullptr);
    text.resize(std::fread(text.data(), 1, text.size(), in));
    std::fclose(in);
    EXPECT_EQ(text, "out\nerr\n");

    // A file that cannot be made is a failed start, not a child writing nowhere.
    const SpawnResult failed = ChildProcess::StartWithOutput({"/bin/true"}, dir.File("missing/output.txt"));
    // The missing folder makes the open action fail, and that errno comes back as the start's
    // error.
    EXPECT_EQ(failed.error, ENOENT);
    EXPECT_FALSE(failed.child.Running());
}

TEST(ChildProcessTest, DroppedRunningChildIsReapedNotKilled)
{
    const ScopedTempFolder dir;
    const std::string mark = dir.File("done");
    pid_t pid = -1;
    {
        SpawnResult started = ChildProcess::Start({"/bin/sh", "-c", "sleep 0.2; : > \"$1\"", "sh", mark});
        ASSERT_TRUE(started.ok());
        // The object is dropped at the end of this block while sh is still sleeping.
        pid = started.child.Pid();
    }
    // The child goes on and writes its mark; afterwards no zombie of it remains.
    bool marked = false;
    // Polls for up to 5 seconds, 500 times 10 ms.
    for (int i = 0; i < 500 && !marked; ++i) {
        marked = access(mark.c_str(), F_OK) == 0;
        usleep(10000);
    }
    EXPECT_TRUE(marked);
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i) {
        // kill with signal 0 still succeeds on a zombie, so ESRCH shows the pid was reaped and not
        // only ended.
        gone = kill(pid, 0) != 0 && errno == ESRCH;
        usleep(10000);
    }
    EXPECT_TRUE(gone);
}

TEST(ChildProcessTest, MovedChildKeepsOwnership)
{
    SpawnResult started = ChildProcess::Start({"/bin/false"});
    ASSERT_TRUE(started.ok());
    ChildProcess moved = std::move(started.child);
    // The moved-from object no longer owns the child, so its destructor leaves it alone.
    EXPECT_FALSE(started.child.Running());
    ChildProcess assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.Wait(), WaitResult::Exited);
    EXPECT_EQ(assigned.ExitCode(), 1);
}

TEST(ChildProcessTest, DetachedProgramStarts)
{
    EXPECT_TRUE(StartDetachedProgram({"/bin/true"}));
    EXPECT_FALSE(StartDetachedProgram({"/nonexistent/program"}));
}

}  // namespace
