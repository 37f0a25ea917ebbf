// Guarded calls: a hardware fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL) raised by the guarded
// code on the calling thread jumps back to the guard instead of ending the process, and is
// reported as the Windows exception code the callers expect. Guards are per thread and
// nest: a fault goes to the innermost guard of its thread; a thread without a guard goes on
// to the crash report writer (crash_report.h) or the signal's earlier disposition.
//
// The jump skips the destructors of everything the guarded code had on its stack, so guard
// only calls whose state can be abandoned (calls into outside libraries), and keep owning
// objects outside the guarded function.
#pragma once

#include <cstdint>

// The Windows exception codes a fault stands for.
constexpr std::uint32_t kExceptionAccessViolation = 0xC0000005;     // SIGSEGV, SIGBUS
constexpr std::uint32_t kExceptionIntDivideByZero = 0xC0000094;     // SIGFPE
constexpr std::uint32_t kExceptionIllegalInstruction = 0xC000001D;  // SIGILL

// What a caught fault looked like.
struct FaultRecord {
    std::uint32_t exceptionCode = 0;
    // The address the signal reports: the memory address for SIGSEGV and SIGBUS, the
    // instruction for SIGFPE and SIGILL; null for a signal sent by a process or by raise().
    const void* exceptionAddress = nullptr;
    int signalNumber = 0;
};

// The exception code of a guarded signal; 0 for any other signal.
std::uint32_t ExceptionCodeOfSignal(int signalNumber);

// Runs call(context) under a guard. Returns false when it returned normally; true when a
// fault was caught, with the fault in *fault. C++ exceptions pass through unchanged.
bool RunGuardedCall(void (*call)(void* context), void* context, FaultRecord& fault);

template <class Function>
bool RunGuarded(Function&& function, FaultRecord& fault)
{
    auto call = [&function] { function(); };
    return RunGuardedCall([](void* context) { (*static_cast<decltype(call)*>(context))(); },
                          &call, fault);
}
