// The log's lock: every line takes it to read the log's path, and setting the path takes it.
// Its own header so that a test can hold it as a thread stuck in the log would; the program
// takes it only through the log.
#pragma once

#include <mutex>

std::mutex& LogLock();
