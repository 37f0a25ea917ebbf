/*
 * Each test runs the crash report writer inside a child forked by RunInChild, so the fatal signal
 * ends only the child. The parent then checks the child's wait status and reads the report file
 * from a folder made for that one test. The checks cover the report's header and backtrace for
 * each fatal signal, a guarded fault that leaves no report, the rules for installing the writer,
 * and a report path that cannot be opened.
 */
#include "platform/crash/crash_report.h"

#include "platform/crash/fault_guard.h"
#include "platform/crash/tests/fault_makers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class CrashReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name both go into the folder name, so separate runs and
        // separate tests never share a report file; TearDown removes the folder.
        folder_ = fs::temp_directory_path() /
                  ("crash_report_test_" + std::to_string(getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
        reportPath_ = (folder_ / "Error.tmp").string();
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string ReadReport() const
    {
        // A missing report reads as empty text, so the checks on its content fail instead of
        // throwing.
        std::ifstream file(reportPath_, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    fs::path folder_;
    std::string reportPath_;
};

// Recursion deep enough to overflow the stack; the volatile frame keeps it from being
// turned into a loop.
int Recurse(int depth)
{
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    // Counting up from 0, depth cannot reach -1 before the stack runs out. Adding frame[0] after
    // the call keeps it from being a tail call, so every level keeps its 1 KiB frame.
    return depth == -1 ? 0 : Recurse(depth + 1) + frame[0];
}

TEST_F(CrashReportTest, FatalSignalWritesTheReportAndEndsWithThatSignal)
{
    // Signals sent with raise() or abort() expect address zero, because SignalAddress gives null
    // when si_code <= 0. The stack-overflow case checks the header only up to "Address: 0x"
    // because its faulting address is not fixed.
    struct {
        const char* what;
        void (*crash)();
        int signalNumber;
        const char* header;
    } const cases[] = {
        {"write to 0x10", [] { WriteThrough(0x10); }, SIGSEGV,
         "Fatal signal 11 (SIGSEGV)\nAddress: 0x0000000000000010\nBacktrace:\n"},
        {"abort", [] { std::abort(); }, SIGABRT,
         "Fatal signal 6 (SIGABRT)\nAddress: 0x0000000000000000\nBacktrace:\n"},
        {"raise SIGFPE", [] { raise(SIGFPE); }, SIGFPE,
         "Fatal signal 8 (SIGFPE)\nAddress: 0x0000000000000000\nBacktrace:\n"},
        {"raise SIGBUS", [] { raise(SIGBUS); }, SIGBUS,
         "Fatal signal 7 (SIGBUS)\nAddress: 0x0000000000000000\nBacktrace:\n"},
        {"raise SIGILL", [] { raise(SIGILL); }, SIGILL,
         "Fatal signal 4 (SIGILL)\nAddress: 0x0000000000000000\nBacktrace:\n"},
        {"stack overflow", [] { Recurse(0); }, SIGSEGV, "Fatal signal 11 (SIGSEGV)\nAddress: 0x"},
    };
    for (const auto& c : cases) {
        // Removed first, so a report left by an earlier case cannot satisfy this case's checks.
        fs::remove(reportPath_);
        const std::string path = reportPath_;
        const int status = RunInChild([&] {
            // Exit code 2 means installing failed; the child then ends without a signal, which the
            // WIFSIGNALED assertion catches.
            if (!InstallCrashReportWriter(path)) _exit(2);
            c.crash();
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << c.what << ": status " << status;
        // The handler restores SIG_DFL after writing and the signal comes back, so the child ends
        // with the same signal it faulted with.
        EXPECT_EQ(WTERMSIG(status), c.signalNumber) << c.what;

        const std::string report = ReadReport();
        // rfind with position 0 matches only at the start, so this is a prefix test.
        EXPECT_EQ(report.rfind(c.header, 0), 0u) << c.what << ":\n" << report;
        const auto backtrace = report.find("Backtrace:\n");
        ASSERT_NE(backtrace, std::string::npos) << c.what;
        // backtrace_symbols_fd names the binary in each of our own frames.
        EXPECT_NE(report.find("platform_crash_test", backtrace), std::string::npos)
            << c.what << ":\n" << report;
    }
}

// The guarded write to 0x20 must be caught (else exit 3) and leave no file (else exit 4). The
// unguarded write to 0x30 then proves the writer is still installed.
TEST_F(CrashReportTest, GuardedFaultWritesNoReportAndLeavesTheWriterInPlace)
{
    const std::string path = reportPath_;
    const int status = RunInChild([&] {
        if (!InstallCrashReportWriter(path)) _exit(2);
        FaultRecord fault;
        if (!RunGuarded([] { WriteThrough(0x20); }, fault)) _exit(3);
        if (fs::exists(path)) _exit(4);
        WriteThrough(0x30);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_NE(ReadReport().find("Address: 0x0000000000000030\n"), std::string::npos)
        << ReadReport();
}

TEST_F(CrashReportTest, InstallsOnceWithAUsablePath)
{
    const std::string path = reportPath_;
    const std::string secondPath = (folder_ / "Second.tmp").string();
    const int status = RunInChild([&] {
        if (InstallCrashReportWriter("")) _exit(2);
        // A path of PATH_MAX + 1 characters does not fit in the writer's buffer and must be
        // refused.
        if (InstallCrashReportWriter("/" + std::string(PATH_MAX, 'x'))) _exit(3);
        if (!InstallCrashReportWriter(path)) _exit(4);
        // The second call is refused and the first path stays, so the abort writes only Error.tmp.
        if (InstallCrashReportWriter(secondPath)) _exit(5);
        raise(SIGABRT);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    EXPECT_TRUE(fs::exists(reportPath_));
    EXPECT_FALSE(fs::exists(secondPath));
}

TEST_F(CrashReportTest, UnwritableReportStillEndsTheProcessWithTheSignal)
{
    // open() fails because the folder does not exist. The writer still reports itself installed,
    // so the handler restores the default action and the repeated fault ends the child.
    const std::string path = (folder_ / "missing-folder" / "Error.tmp").string();
    const int status = RunInChild([&] {
        if (!InstallCrashReportWriter(path)) _exit(2);
        WriteThrough(0x40);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
}

}  // namespace
