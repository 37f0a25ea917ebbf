// Faults made on purpose, and a child process to make the fatal ones in, for the tests of
// the fault guard, the crash report writer and the exception translator.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>

// A write to the given (unmapped) address: SIGSEGV reporting that address. The volatile
// pointer keeps the compiler from turning a known bad store into a trap instruction.
inline void WriteThrough(std::uintptr_t address)
{
    int* volatile target = reinterpret_cast<int*>(address);
    *target = 1;
}

// An integer division by zero; a real SIGFPE on x86, nothing on targets that do not trap.
inline void DivideByZero()
{
    // Both operands volatile: a constant dividend lets the compiler replace the division.
    volatile int dividend = 7;
    volatile int zero = 0;
    volatile int quotient = dividend / zero;
    (void)quotient;
}

// Runs body in a forked child without core dumps and returns the child's wait status. The
// child ends with exit code 0 when body returns; body reports anything else by _exit.
inline int RunInChild(const std::function<void()>& body)
{
    const pid_t child = fork();
    if (child == 0) {
        const rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        body();
        _exit(0);
    }
    int status = -1;
    if (child > 0) waitpid(child, &status, 0);
    return status;
}
