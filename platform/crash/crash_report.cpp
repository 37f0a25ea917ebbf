#include "platform/crash/crash_report.h"

#include "platform/crash/fatal_signals.h"

#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

constexpr int kMaxBacktraceFrames = 64;
constexpr std::size_t kAlternateStackSize = 64 * 1024;

// Filled once by InstallCrashReportWriter before `installed` is set; read in the handler.
struct CrashReportTarget {
    char path[PATH_MAX];
    std::atomic<bool> installed{false};
    std::atomic<bool> writing{false};  // a thread has begun the one report of this process
};
CrashReportTarget reportTarget;

const char* SignalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "?";
    }
}

// Text building without stdio: only write() may run in a signal handler.
void WriteText(int fd, const char* text)
{
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = write(fd, text, left);
        if (written <= 0) return;
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

void WriteDecimal(int fd, int value)
{
    char digits[16];
    char* start = digits + sizeof digits;
    *--start = '\0';
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
        *--start = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *--start = '-';
    WriteText(fd, start);
}

void WriteHexAddress(int fd, const void* address)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    const auto value = reinterpret_cast<std::uintptr_t>(address);
    char text[2 + 2 * sizeof value + 1] = {'0', 'x'};
    for (std::size_t i = 0; i < 2 * sizeof value; ++i)
        text[2 + i] = kDigits[(value >> (4 * (2 * sizeof value - 1 - i))) & 0xf];
    text[sizeof text - 1] = '\0';
    WriteText(fd, text);
}

// The installing thread's alternate stack; kept for the life of the process.
void GiveThreadAnAlternateStack()
{
    static std::unique_ptr<char[]> memory(new char[kAlternateStackSize]);
    stack_t stack = {};
    stack.ss_sp = memory.get();
    stack.ss_size = kAlternateStackSize;
    sigaltstack(&stack, nullptr);
}

}  // namespace

bool InstallCrashReportWriter(const std::string& reportPath)
{
    if (reportPath.empty() || reportPath.size() >= sizeof reportTarget.path) return false;
    if (reportTarget.installed.load()) return false;

    std::memcpy(reportTarget.path, reportPath.c_str(), reportPath.size() + 1);
    // The first backtrace() loads the unwinder, which allocates: do it here, not in the
    // handler.
    void* frames[1];
    backtrace(frames, 1);
    GiveThreadAnAlternateStack();
    InstallFatalSignalHandlers();
    reportTarget.installed.store(true);
    return true;
}

bool WriteCrashReportIfInstalled(int signalNumber, const siginfo_t* info)
{
    if (!reportTarget.installed.load()) return false;
    // A second thread crashing meanwhile waits for the first to end the process rather
    // than overwrite its report.
    if (reportTarget.writing.exchange(true))
        for (;;) pause();

    const int fd = open(reportTarget.path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return true;
    WriteText(fd, "Fatal signal ");
    WriteDecimal(fd, signalNumber);
    WriteText(fd, " (");
    WriteText(fd, SignalName(signalNumber));
    WriteText(fd, ")\nAddress: ");
    WriteHexAddress(fd, SignalAddress(info));
    WriteText(fd, "\nBacktrace:\n");
    void* frames[kMaxBacktraceFrames];
    backtrace_symbols_fd(frames, backtrace(frames, kMaxBacktraceFrames), fd);
    close(fd);
    return true;
}
