#include "backup/engine/backup_connection.h"

#include <sys/socket.h>

#include "platform/idevice/service_socket.h"

namespace {

constexpr int kQuietWaitMs = 200;

}  // namespace

bool ConnectionStands(int socket)
{
    return WaitOnSocket(socket, kQuietWaitMs) != SocketState::kClosed;
}

void CConnectionCut::Reset()
{
    std::lock_guard lock(m_mutex);
    m_cut = false;
}

void CConnectionCut::Hold(int socket)
{
    std::lock_guard lock(m_mutex);
    m_socket = socket;
    if (m_cut && m_socket >= 0) shutdown(m_socket, SHUT_RDWR);
}

void CConnectionCut::Cut()
{
    // Under the lock: the socket is never closed (and its number reused) while held.
    std::lock_guard lock(m_mutex);
    m_cut = true;
    if (m_socket >= 0) shutdown(m_socket, SHUT_RDWR);
}
