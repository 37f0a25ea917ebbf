#include "platform/crash/fault_guard.h"

#include "platform/crash/fatal_signals.h"

#include <atomic>
#include <csetjmp>
#include <csignal>

namespace {

// One guarded call on the stack of its thread; links to the guard it runs inside of.
class FaultGuard {
public:
    FaultGuard();
    ~FaultGuard();
    FaultGuard(const FaultGuard&) = delete;
    FaultGuard& operator=(const FaultGuard&) = delete;

    sigjmp_buf jumpBuffer;
    FaultRecord fault;
    FaultGuard* const enclosing;
};

// Initial-exec TLS: the handler reads it without any allocation on first touch.
thread_local FaultGuard* innermostGuard __attribute__((tls_model("initial-exec"))) = nullptr;

FaultGuard::FaultGuard() : enclosing(innermostGuard)
{
    innermostGuard = this;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

FaultGuard::~FaultGuard()
{
    // The handler unlinks a guard before jumping to it; unlinking again is harmless.
    innermostGuard = enclosing;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

}  // namespace

std::uint32_t ExceptionCodeOfSignal(int signalNumber)
{
    switch (signalNumber) {
    case SIGSEGV:
    case SIGBUS:
        return kExceptionAccessViolation;
    case SIGFPE:
        return kExceptionIntDivideByZero;
    case SIGILL:
        return kExceptionIllegalInstruction;
    default:
        return 0;
    }
}

void JumpToInnermostGuard(int signalNumber, const siginfo_t* info)
{
    FaultGuard* guard = innermostGuard;
    const std::uint32_t code = ExceptionCodeOfSignal(signalNumber);
    if (guard == nullptr || code == 0) return;

    // Unlinked first, so a fault between the jump and the guard's end goes further out.
    innermostGuard = guard->enclosing;
    guard->fault.exceptionCode = code;
    guard->fault.exceptionAddress = SignalAddress(info);
    guard->fault.signalNumber = signalNumber;
    siglongjmp(guard->jumpBuffer, 1);
}

bool RunGuardedCall(void (*call)(void* context), void* context, FaultRecord& fault)
{
    InstallFatalSignalHandlers();
    FaultGuard guard;
    // The saved signal mask comes back with the jump: the caught signal is unblocked again.
    if (sigsetjmp(guard.jumpBuffer, 1) != 0) {
        fault = guard.fault;
        return true;
    }
    call(context);
    return false;
}
