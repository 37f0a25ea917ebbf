#include "backup/engine/backup_connection.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

namespace {

constexpr int kQuietWaitMs = 200;

}  // namespace

CCallStop::CCallStop() : m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void CCallStop::Begin()
{
    std::lock_guard lock(m_mutex);
    m_callCancelled = false;
    m_cut = false;
    m_held.clear();
    m_stopping = m_runCancelled;
    if (!m_runCancelled) {
        uint64_t drained = 0;
        [[maybe_unused]] const ssize_t read = ::read(m_wake.get(), &drained, sizeof drained);
    }
}

void CCallStop::Cancel()
{
    std::lock_guard lock(m_mutex);
    m_runCancelled = true;
    StopLocked(true);
}

void CCallStop::CancelCall()
{
    std::lock_guard lock(m_mutex);
    m_callCancelled = true;
    StopLocked(false);
}

void CCallStop::Cut()
{
    std::lock_guard lock(m_mutex);
    m_cut = true;
    StopLocked(true);
}

void CCallStop::StopLocked(bool shut)
{
    // Set first: whoever meets a connection shut down here finds the call told to end.
    m_stopping = true;
    if (shut)
        for (const auto& [number, held] : m_held) shutdown(held.get(), SHUT_RDWR);
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake.get(), &one, sizeof one);
}

bool CCallStop::Hold(int socket)
{
    std::lock_guard lock(m_mutex);
    const bool ended = m_cut || m_runCancelled;
    if (socket < 0) return !ended;
    m_held.emplace_back(socket, UniqueFd(fcntl(socket, F_DUPFD_CLOEXEC, 0)));
    if (ended) shutdown(m_held.back().second.get(), SHUT_RDWR);
    return !ended;
}

void CCallStop::Release(int socket)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_held, [socket](const auto& held) { return held.first == socket; });
}

void CCallStop::ReleaseAll()
{
    std::lock_guard lock(m_mutex);
    m_held.clear();
}

bool CCallStop::Cancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_runCancelled || m_callCancelled;
}

bool CCallStop::IsCut() const
{
    std::lock_guard lock(m_mutex);
    return m_cut;
}

SocketState WaitForDevice(int socket, const CCallStop& stop, int waitMs)
{
    if (stop.Stopping()) return SocketState::kWoken;
    return WaitOnSocket(socket, waitMs, stop.WakeFd());
}

bool ConnectionStands(int socket)
{
    return WaitOnSocket(socket, kQuietWaitMs) != SocketState::kClosed;
}
