#include "platform/crash/fatal_signals.h"

#include <cerrno>
#include <mutex>

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kFatalSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];

// Each signal's disposition before ours; written once before the handler can run.
struct sigaction earlierActions[kFatalSignalCount];

void OnFatalSignal(int signalNumber, siginfo_t* info, void*)
{
    const int savedErrno = errno;
    JumpToInnermostGuard(signalNumber, info);

    struct sigaction next = {};
    if (WriteCrashReportIfInstalled(signalNumber, info)) {
        next.sa_handler = SIG_DFL;
        sigemptyset(&next.sa_mask);
    } else {
        for (int i = 0; i < kFatalSignalCount; ++i)
            if (kFatalSignals[i] == signalNumber) next = earlierActions[i];
    }
    sigaction(signalNumber, &next, nullptr);
    // A fault comes back by itself when the faulting instruction runs again on return; a
    // sent signal has to be raised again. It stays blocked until this handler returns.
    if (info->si_code <= 0) raise(signalNumber);
    errno = savedErrno;
}

}  // namespace

void InstallFatalSignalHandlers()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action = {};
        action.sa_sigaction = OnFatalSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        // All earlier dispositions are kept before the first handler can run.
        for (int i = 0; i < kFatalSignalCount; ++i)
            sigaction(kFatalSignals[i], nullptr, &earlierActions[i]);
        for (int signalNumber : kFatalSignals) sigaction(signalNumber, &action, nullptr);
    });
}

const void* SignalAddress(const siginfo_t* info)
{
    return info->si_code > 0 ? info->si_addr : nullptr;
}
