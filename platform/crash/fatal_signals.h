// The one handler behind the fault guards and the crash report writer (this folder only).
#pragma once

#include <csignal>

// Installs the handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT once per process,
// keeping each signal's earlier disposition for the signals nothing here takes.
void InstallFatalSignalHandlers();

// Called by the handler, in signal context. Jumps to the thread's innermost guard when the
// signal is guarded and the thread has one; returns otherwise.
void JumpToInnermostGuard(int signalNumber, const siginfo_t* info);
// Writes the report when a writer is installed; returns whether one is.
bool WriteCrashReportIfInstalled(int signalNumber, const siginfo_t* info);
// The address a signal reports; null for a signal sent by a process or by raise().
const void* SignalAddress(const siginfo_t* info);
