#include "backup/engine/backup_connection.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <cerrno>

#include "foundation/diagnostics/log.h"

namespace {

constexpr int kQuietWaitMs = 200;

using Clock = std::chrono::steady_clock;

}  // namespace

CCallStop::CCallStop(std::chrono::milliseconds noAnswerBound)
    : m_noAnswerBound(noAnswerBound), m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

CCallStop::~CCallStop()
{
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_silenceChanged.notify_all();
    if (m_silenceWatch.joinable()) m_silenceWatch.join();
}

void CCallStop::Begin()
{
    std::lock_guard lock(m_mutex);
    m_callCancelled = false;
    m_cut = false;
    m_noAnswer = false;
    m_holdFailed = false;
    m_held.clear();
    m_stopping = m_runCancelled;
    if (!m_runCancelled) {
        uint64_t drained = 0;
        [[maybe_unused]] const ssize_t read = ::read(m_wake.get(), &drained, sizeof drained);
    }
    m_calling = true;
    m_ownerWait = false;
    Heard();
    if (!m_silenceWatch.joinable()) m_silenceWatch = std::thread(&CCallStop::WatchSilence, this);
    m_silenceChanged.notify_all();
}

void CCallStop::End()
{
    std::lock_guard lock(m_mutex);
    m_calling = false;
    m_ownerWait = false;
    m_held.clear();
    m_silenceChanged.notify_all();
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

void CCallStop::Heard() const
{
    m_heard = Clock::now().time_since_epoch().count();
}

void CCallStop::SetOwnerWait(bool waiting)
{
    std::lock_guard lock(m_mutex);
    m_ownerWait = waiting;
    if (!waiting) Heard();
    m_silenceChanged.notify_all();
}

void CCallStop::WatchSilence()
{
    std::unique_lock lock(m_mutex);
    while (!m_ending) {
        if (!m_calling || m_ownerWait || m_stopping) {
            m_silenceChanged.wait(lock);
            continue;
        }
        const Clock::time_point deadline = Clock::time_point(Clock::duration(m_heard.load())) + m_noAnswerBound;
        if (Clock::now() < deadline) {
            m_silenceChanged.wait_until(lock, deadline);
            continue;
        }
        WriteLogLineA("[Tessaly]: The device has not answered for %lld ms\n",
                      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(m_noAnswerBound).count()));
        m_noAnswer = true;
        StopLocked(true);
    }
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
    const bool ended = m_cut || m_runCancelled || m_noAnswer;
    if (socket < 0) return !ended;
    std::erase_if(m_held, [socket](const auto& held) { return held.first == socket; });
    UniqueFd own(fcntl(socket, F_DUPFD_CLOEXEC, 0));
    if (!own) {
        WriteLogLineA("[Tessaly]: A device connection cannot be held (error %d): the call ends\n", errno);
        m_holdFailed = true;
        return false;
    }
    if (ended) shutdown(own.get(), SHUT_RDWR);
    m_held.emplace_back(socket, std::move(own));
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

bool CCallStop::NoAnswer() const
{
    std::lock_guard lock(m_mutex);
    return m_noAnswer;
}

bool CCallStop::HoldFailed() const
{
    std::lock_guard lock(m_mutex);
    return m_holdFailed;
}

SocketState WaitForDevice(int socket, const CCallStop& stop, int waitMs)
{
    if (stop.Stopping()) return SocketState::kWoken;
    const SocketState state = WaitOnSocket(socket, waitMs, stop.WakeFd());
    if (state == SocketState::kReadable) stop.Heard();
    return state;
}

bool ConnectionStands(int socket)
{
    return WaitOnSocket(socket, kQuietWaitMs) != SocketState::kClosed;
}
