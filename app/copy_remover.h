// The decrypted copies of encrypted backups are plaintext, and none may outlive the program,
// however it ends: the quit, an end signal, the bound on the end, the loss of the display
// (the toolkit then ends the process at once), a crash. The window's end cannot be where they
// go: a copy of many files on a slow drive takes longer to delete than the bound on the end
// allows, and the ends that skip the window reach nothing of it. So a child process, forked
// before the program opens anything of its own (it holds no thread, display, instance socket,
// log or copy), waits for the program's process to end, then deletes the copies that no
// running program holds, as the next start would; the window leaves its copy to it. It
// ignores the signals that end a session or a terminal, which reach it too, and leaves the
// session; what it cannot do (a power cut, SIGKILL) the next start does.
#pragma once

#include <functional>

#include "platform/files/unique_fd.h"

class CCopyRemover {
public:
    // Forks the child, which runs `removal` once the program's process has ended or this
    // object went. No child when the fork fails: then the next start deletes the copies.
    explicit CCopyRemover(const std::function<void()>& removal);
    // The child starts its removal. It is not waited for: it outlives the program.
    ~CCopyRemover() = default;
    CCopyRemover(const CCopyRemover&) = delete;
    CCopyRemover& operator=(const CCopyRemover&) = delete;

private:
    UniqueFd m_programRuns;  // the write end of a pipe the child reads: its end is the program's
};
