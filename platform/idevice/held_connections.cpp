/*
 * Keeps, per connection number, a duplicate descriptor of its own under one mutex, so ShutAll can
 * end connections from another thread. The refusing flag set by ShutAll makes every later Hold
 * shut its duplicate at once and answer false, until Reset clears the flag, the failure flag and
 * every hold.
 */
#include "platform/idevice/held_connections.h"

#include <fcntl.h>
#include <sys/socket.h>

bool CHeldConnections::Hold(int socket)
{
    std::lock_guard lock(m_mutex);
    if (socket < 0) return !m_refusing;
    // A number already held must have been closed by the library and handed out again, so its old
    // duplicate is dropped before the new one is made.
    std::erase_if(m_held, [socket](const auto& held) { return held.first == socket; });
    UniqueFd own(fcntl(socket, F_DUPFD_CLOEXEC, 0));
    if (!own) {
        m_holdFailed = true;
        return false;
    }
    // Shut at once but still kept, so Release and a later Hold of the same number find and drop it
    // like any other hold.
    if (m_refusing) shutdown(own.get(), SHUT_RDWR);
    m_held.emplace_back(socket, std::move(own));
    return !m_refusing;
}

void CHeldConnections::Release(int socket)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_held, [socket](const auto& held) { return held.first == socket; });
}

void CHeldConnections::ReleaseAll()
{
    std::lock_guard lock(m_mutex);
    m_held.clear();
}

void CHeldConnections::ShutAll(bool refuseLater)
{
    std::lock_guard lock(m_mutex);
    m_refusing = m_refusing || refuseLater;
    for (const auto& [number, held] : m_held) shutdown(held.get(), SHUT_RDWR);
}

void CHeldConnections::Reset()
{
    std::lock_guard lock(m_mutex);
    m_refusing = false;
    m_holdFailed = false;
    m_held.clear();
}

bool CHeldConnections::RefusesConnections() const
{
    std::lock_guard lock(m_mutex);
    return m_refusing;
}

bool CHeldConnections::HoldFailed() const
{
    std::lock_guard lock(m_mutex);
    return m_holdFailed;
}
