// A full disk for one test, faked in a forked child whose files cannot grow past a limit:
// tests run as root in CI, where file modes stop nothing.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>

// What a write past the limit does: it fails, as on a full disk, or the process dies in it,
// as in a crash at that byte.
enum class PastTheLimit { kWriteFails, kProcessDies };

// Runs body in a child process where a file stops growing after `bytes` (a write past it
// fails, or kills the process) and returns the child's exit code: body's result, or -1 when
// the child could not start or did not end normally.
inline int ExitCodeOnFullDisk(rlim_t bytes, const std::function<int()>& body,
                              PastTheLimit past = PastTheLimit::kWriteFails)
{
    std::fflush(stdout);  // the child must not write the parent's pending lines again
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        // Killed outright: the signal's own default would dump a core.
        if (past == PastTheLimit::kWriteFails) std::signal(SIGXFSZ, SIG_IGN);
        else std::signal(SIGXFSZ, [](int) { ::kill(::getpid(), SIGKILL); });
        const rlimit limit{bytes, bytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}
