/*
 * Lets another thread end an engine call and bounds the call's waits on the device. Cancel,
 * CancelCall, Cut and the silence watch's expiry all set their flag under the mutex and go through
 * StopLocked, which raises Stopping, fires the wake descriptor and, except for CancelCall, shuts
 * the held connections. Begin clears each per-call flag but keeps the run's cancel. WaitForDevice
 * waits on the socket together with the wake descriptor.
 */
#include "backup/engine/backup_connection.h"

#include <sys/socket.h>

#include <cerrno>

#include "foundation/diagnostics/log.h"

namespace {

constexpr int kQuietWaitMs = 200;

}  // namespace

CCallStop::CCallStop(std::chrono::milliseconds noAnswerBound, std::shared_ptr<const CSilenceClock> clock)
    : m_silence(
          noAnswerBound,
          [this] {
              WriteLogLineA("[Tessaly]: The device answers nothing: the call ends\n");
              std::lock_guard lock(m_mutex);
              m_noAnswer = true;
              // Shuts the held connections, as Cut does; NoAnswer then tells this end apart.
              StopLocked(true);
          },
          std::move(clock))
{
}

void CCallStop::Begin()
{
    {
        std::lock_guard lock(m_mutex);
        m_callCancelled = false;
        m_cut = false;
        m_noAnswer = false;
        m_connections.Reset();
        // A cancelled run shuts each connection the new call holds and leaves the wake undrained,
        // so its waits return kWoken at once.
        if (m_runCancelled) m_connections.ShutAll(true);
        m_stopping = m_runCancelled;
        if (!m_runCancelled) m_wake.Drain();
    }
    m_silence.Begin();
}

void CCallStop::End()
{
    m_silence.End();
    m_connections.ReleaseAll();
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
    // Only wakes: the device's connections stay open.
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
    if (shut) m_connections.ShutAll(true);
    m_wake.Signal();
}

bool CCallStop::Hold(int socket)
{
    const bool held = m_connections.Hold(socket);
    // HoldFailed tells a failed hold from a refused one; only the failure is logged.
    if (!held && m_connections.HoldFailed())
        WriteLogLineA("[Tessaly]: A device connection cannot be held (error %d): the call ends\n", errno);
    return held;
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

SocketState WaitForDevice(int socket, CCallStop& stop, int waitMs)
{
    // An ended call returns kWoken without waiting.
    if (stop.Stopping()) return SocketState::kWoken;
    const CDeviceWait waiting(stop.Silence());
    const SocketState state = WaitOnSocket(socket, waitMs, stop.WakeFd());
    // Readable bytes restart the silence bound.
    if (state == SocketState::kReadable) stop.Heard();
    return state;
}

bool ConnectionStands(int socket)
{
    // Quiet or unknown both count as standing; only kClosed does not.
    return WaitOnSocket(socket, kQuietWaitMs) != SocketState::kClosed;
}
