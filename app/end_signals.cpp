#include "app/end_signals.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "platform/duilib/core/window.h"

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// What the handler reaches: a signal handler has nothing but process-wide state. Set while a
// CEndSignals lives.
std::atomic<const CEndDeadline*> g_deadline{nullptr};
std::atomic<int> g_waking{-1};
// Handlers still running: the end of a CEndSignals waits for them before its pipe goes.
std::atomic<int> g_handling{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<const CEndDeadline*>::is_always_lock_free);

void OnEndSignal(int)
{
    ++g_handling;
    const int savedErrno = errno;
    if (const CEndDeadline* deadline = g_deadline.load()) deadline->Arm();
    if (const int waking = g_waking.load(); waking >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(waking, &byte, 1);
    }
    errno = savedErrno;
    --g_handling;
}

gboolean EndTheProgram(gint fd, GIOCondition, gpointer)
{
    char bytes[16];
    while (::read(fd, bytes, sizeof bytes) > 0) {
    }
    DuiLib::PostQuitMessage(0);
    return G_SOURCE_CONTINUE;
}

}  // namespace

CEndSignals::CEndSignals(const CEndDeadline* deadline)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    m_woken = UniqueFd(ends[0]);
    m_waking = UniqueFd(ends[1]);
    m_source = g_unix_fd_add(m_woken.get(), G_IO_IN, EndTheProgram, nullptr);
    g_deadline = deadline;
    g_waking = m_waking.get();
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted calls of the other threads go on as if nothing came.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < m_before.size(); ++i) ::sigaction(kEndSignals[i], &action, &m_before[i]);
}

CEndSignals::~CEndSignals()
{
    if (!m_woken) return;
    for (std::size_t i = 0; i < m_before.size(); ++i) ::sigaction(kEndSignals[i], &m_before[i], nullptr);
    g_waking = -1;
    g_deadline = nullptr;
    while (g_handling.load() != 0) std::this_thread::yield();
    if (m_source != 0) g_source_remove(m_source);
}
