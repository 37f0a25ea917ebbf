// Hardware faults as C++ exceptions: code run through RunWithSeTranslator that faults
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL on its thread) ends in a thrown CSEHException, thrown
// from the normal context after the guard has taken the signal, never from the handler.
// Used around calls into outside libraries; see fault_guard.h for what the jump skips.
#pragma once

#include "platform/crash/fault_guard.h"

#include <cstdint>

class CSEHException {
public:
    CSEHException(std::uint32_t exceptionCode, const FaultRecord& record);

    // The Windows exception code of the fault (0xC0000005 access violation, ...).
    std::uint32_t GetExceptionCode() const { return exceptionCode_; }
    const void* GetExceptionAddress() const { return record_.exceptionAddress; }
    const FaultRecord& GetExceptionRecord() const { return record_; }

private:
    std::uint32_t exceptionCode_;
    FaultRecord record_;  // a copy of the record of the fault
};

// The translator: builds a CSEHException from the fault and throws it.
[[noreturn]] void TranslateSeException(std::uint32_t exceptionCode, const FaultRecord* record);

// Runs the function; a fault inside it is thrown as CSEHException.
template <class Function>
void RunWithSeTranslator(Function&& function)
{
    FaultRecord fault;
    if (RunGuarded(function, fault)) TranslateSeException(fault.exceptionCode, &fault);
}
