// The bound on the program's end. Once its end has begun (the quit question answered yes, an
// end signal, the main window going), the process ends within kEndBound whatever a thread
// still does: a library call that never returns (a device that answers nothing) holds a
// worker, and whatever waits for that worker, beyond any bound; a thread stuck while it holds
// a lock (the log's, stdio's, the allocator's) holds whatever takes that lock next. Nothing is
// lost by it: the record of devices whose encryption may be off is written at every change,
// the log at every line, and the decrypted copies go with the copy remover once the process
// has ended (copy_remover.h).
#pragma once

#include <chrono>
#include <thread>

#include "platform/files/unique_fd.h"

inline constexpr std::chrono::milliseconds kEndBound{1500};
// The exit code of an end the bound forced, as timeout(1) reports a command it ended.
inline constexpr int kForcedEndCode = 124;

// A thread of its own waits for the arm, then for the bound, and ends the process then: the
// line that says so goes to the log without any lock (WriteLogLineUnlocked), then _exit with
// kForcedEndCode. No thread that the program's end waits for can hold it.
class CEndDeadline {
public:
    explicit CEndDeadline(std::chrono::milliseconds bound);
    // A deadline armed and not yet run out is called off (the process usually ends first).
    ~CEndDeadline();
    CEndDeadline(const CEndDeadline&) = delete;
    CEndDeadline& operator=(const CEndDeadline&) = delete;

    // Starts the bound; a later call changes nothing. One write(2): async-signal-safe, so a
    // signal handler arms it on whatever thread the signal lands.
    void Arm() const noexcept;

private:
    void Watch() const;

    std::chrono::milliseconds m_bound;
    char m_line[96]{};
    UniqueFd m_armed;    // read end: a byte is the arm, the end of the file the object's end
    UniqueFd m_arming;   // write end, non-blocking: an arm while one is pending is dropped
    std::thread m_watcher;
};

// The process's last step after the program's run: stdio flushed, then its end with the code,
// without the destructors of the process-wide objects. Those only join workers whose work a
// quit no longer wants, and free memory; a thread left in a library call could still reach
// them while they go. Arm a deadline first: a thread stuck holding a stdio lock holds the
// flush.
[[noreturn]] void EndProcess(int code);
