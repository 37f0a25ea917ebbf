// The bound on the program's end. Once its end has begun (the quit question answered yes, an
// end signal, the main window going), the process ends within EndBound whatever a thread
// still does: a library call that never returns (a device that answers nothing) holds a
// worker, and whatever waits for that worker, beyond any bound. Nothing is lost by it: the
// record of devices whose encryption may be off is written at every change, the log at
// every line, and a decrypted copy that the window's end did not delete goes at the next
// start, as after a crash.
#pragma once

#include <chrono>

inline constexpr std::chrono::milliseconds kEndBound{1500};

// Ends the process with 0 once the bound has passed, unless it has ended by then. Any thread.
void EndProcessWithin(std::chrono::milliseconds bound);

// The process's last step after the program's run: stdio flushed, then its end with the code,
// without the destructors of the process-wide objects. Those only join workers whose work a
// quit no longer wants, and free memory; a thread left in a library call could still reach
// them while they go.
[[noreturn]] void EndProcess(int code);
