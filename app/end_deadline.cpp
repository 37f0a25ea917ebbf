/*
 * A pipe drives the watcher thread: Arm writes a byte, the watcher's first read starts the clock,
 * and the destructor closes the write end so that the watcher sees end of file and returns. The
 * log line is formatted in the constructor, so the forced end only writes a ready buffer and calls
 * _exit. Without a pipe no watcher starts, and Arm does nothing.
 */
#include "app/end_deadline.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "foundation/diagnostics/log_unlocked.h"

CEndDeadline::CEndDeadline(std::chrono::milliseconds bound) : m_bound(bound)
{
    std::snprintf(m_line, sizeof m_line, "The program's end took longer than %lld ms: the process is ended with %d",
                  static_cast<long long>(bound.count()), kForcedEndCode);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    m_armed = UniqueFd(ends[0]);
    m_arming = UniqueFd(ends[1]);
    ::fcntl(m_arming.get(), F_SETFL, O_NONBLOCK);
    m_watcher = std::thread([this] { Watch(); });
}

CEndDeadline::~CEndDeadline()
{
    m_arming.reset();
    if (m_watcher.joinable()) m_watcher.join();
}

void CEndDeadline::Arm() const noexcept
{
    if (!m_arming) return;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_arming.get(), &byte, 1);
}

void CEndDeadline::Watch() const
{
    char bytes[16];
    ssize_t got = 0;
    do got = ::read(m_armed.get(), bytes, sizeof bytes);
    while (got < 0 && errno == EINTR);
    // Zero means the destructor closed the write end before any arm.
    if (got <= 0) return;
    const auto until = std::chrono::steady_clock::now() + m_bound;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd armed{m_armed.get(), POLLIN, 0};
        if (::poll(&armed, 1, static_cast<int>(left.count()) + 1) <= 0) continue;  // run out, or a signal
        // A further arm is read and ignored; only end of file stops the watcher before the bound.
        if (::read(m_armed.get(), bytes, sizeof bytes) == 0) return;  // called off
    }
    WriteLogLineUnlocked(m_line);
    ::_exit(kForcedEndCode);
}

void EndProcess(int code)
{
    std::fflush(nullptr);
    ::_exit(code);
}
