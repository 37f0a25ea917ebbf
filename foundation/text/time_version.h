// Local-time texts and dotted version comparison.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Size of the caller's buffer for FormatLocalTime: 259 characters and the terminator.
constexpr std::size_t kLocalTimeBufferSize = 260;

// Formats `time` (seconds since 1970-01-01 UTC) in the machine's local time with strftime
// rules into `buffer` (kLocalTimeBufferSize bytes). The buffer is left empty for a negative
// time, a time the C library cannot convert, or a result that does not fit.
void FormatLocalTime(std::int64_t time, const char* format, char* buffer);

// Compares dotted versions part by part as integers (C rule: leading blanks, a sign,
// digits; no digits give 0). Surplus parts count only when above 0, so "1.8" equals
// "1.8.0.0". Returns 1 when `first` is newer, -1 when older, 0 when equal.
int CompareVersion(const std::wstring& first, const std::wstring& second);
