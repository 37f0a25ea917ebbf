#include "app/copy_remover.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

// In the child: nothing of the program's but the read end of the pipe, moved to a number of
// its own, and stdio on /dev/null.
int KeepOnly(int programRuns)
{
    const int watched = ::fcntl(programRuns, F_DUPFD_CLOEXEC, 3);
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd = 0; fd < 3; ++fd) ::dup2(nothing, fd);
    if (watched > 3) ::close_range(3, static_cast<unsigned>(watched) - 1, 0);
    ::close_range(static_cast<unsigned>(watched) + 1, ~0U, 0);
    return watched;
}

[[noreturn]] void RemoveAfterTheProgram(int programRuns, const std::function<void()>& removal)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, SIG_IGN);
    ::setsid();
    const int watched = KeepOnly(programRuns);
    // The program never writes: the read ends when every copy of the write end has gone,
    // which is when the program's process has ended (or its object went).
    char byte = 0;
    ssize_t got = 0;
    do got = ::read(watched, &byte, 1);
    while (got > 0 || (got < 0 && errno == EINTR));
    removal();
    ::_exit(0);
}

}  // namespace

CCopyRemover::CCopyRemover(const std::function<void()>& removal)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    UniqueFd programRuns(ends[0]);
    m_programRuns = UniqueFd(ends[1]);
    const pid_t child = ::fork();
    if (child == 0) RemoveAfterTheProgram(programRuns.get(), removal);
    if (child < 0) m_programRuns.reset();
}
