// The crash report writer: once installed, a fatal signal that no fault guard takes
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) writes a report file (the signal, the faulting
// address and a backtrace) with async-signal-safe calls only, then ends the process with
// the signal's default action. The report replaces an older one at the same path.
//
// The installing thread gets an alternate signal stack, so a stack overflow there is still
// reported; other threads' stack overflows end the process without a report.
#pragma once

#include <string>

// Installs the writer once, at start-up, before other threads run. False for an empty path,
// a path longer than the system's limit, or a second call (the first path stays).
bool InstallCrashReportWriter(const std::string& reportPath);
