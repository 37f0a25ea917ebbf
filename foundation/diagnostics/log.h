// The process's one diagnostic log: time-stamped lines appended to "run.dat".
//
// Each line is built whole and written with one write() on a file opened O_APPEND, so lines
// from several threads never interleave; a line is dropped only when the open or the write
// fails. Until start-up sets the path, lines are dropped (there is no sensible default).
#pragma once

#include <string>

// Appends "<local time>-<message>\r\n"; the message is cut to 511 characters.
void WriteLogLine(const wchar_t* format, ...);
// The same with an 8-bit message, written as it stands.
void WriteLogLineA(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Diagnostic channel that stays off for the whole run: formats nothing, writes nothing.
void DebugTrace(const wchar_t* format, ...);

// The current log path (empty until set). Set once at start-up, before workers start.
std::wstring GetLogFilePath();
// Keeps at most 259 characters of the path.
void SetLogFilePath(const std::wstring& path);
