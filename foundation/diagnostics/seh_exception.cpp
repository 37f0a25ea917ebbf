/*
 * Builds the exception from the fault's code and a copy of its record, or from an empty record
 * when none is given.
 */
#include "foundation/diagnostics/seh_exception.h"

CSEHException::CSEHException(std::uint32_t exceptionCode, const FaultRecord& record)
    : exceptionCode_(exceptionCode), record_(record)
{
}

void TranslateSeException(std::uint32_t exceptionCode, const FaultRecord* record)
{
    throw CSEHException(exceptionCode, record != nullptr ? *record : FaultRecord{});
}
