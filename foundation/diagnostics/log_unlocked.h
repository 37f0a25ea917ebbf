// What the log (log.h) offers for the moment when no lock may be taken, since any thread may
// be stuck holding one (the log's, the C library's, the allocator's): the process's forced
// end. Setting the log's path opens the descriptor such a line is written to, making the file.
#pragma once

#include <mutex>

// The same line as WriteLogLine's, with only async-signal-safe calls: the clock, the time
// formatted with integers in the time zone the path was set in, and one write(2). The message
// is written as it stands, cut to 511 bytes. Nothing before a path is set.
void WriteLogLineUnlocked(const char* message) noexcept;

// The log's lock: every other line takes it to read the log's path, and setting the path
// takes it. Here so that a test can hold it as a thread stuck in the log would; the program
// takes it only through the log.
std::mutex& LogLock();
