#include "platform/idevice/service_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>

namespace {

// libimobiledevice 1.3 offers no getter for a client's connection, but each of its clients
// begins with the handle of the client it is built on (mobilebackup2 on device link, device
// link on property list service, that on service) and a service client with its connection.
// The socket found is checked to be one before it is used.
int SocketBelow(void* client, int levels)
{
    for (int level = 0; level < levels && client != nullptr; ++level) client = *static_cast<void**>(client);
    int fd = -1;
    if (client == nullptr || idevice_connection_get_fd(static_cast<idevice_connection_t>(client), &fd) != IDEVICE_E_SUCCESS)
        return -1;
    struct stat status {};
    return fd >= 0 && fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode) ? fd : -1;
}

}  // namespace

int BackupClientSocket(mobilebackup2_client_t client)
{
    return SocketBelow(client, 4);
}

int PropertyListClientSocket(property_list_service_client_t client)
{
    return SocketBelow(client, 2);
}

SocketState WaitOnSocket(int fd, int waitMs)
{
    if (fd < 0) return SocketState::kClosed;
    pollfd watched{fd, POLLIN | POLLRDHUP, 0};
    int ready = 0;
    do {
        ready = poll(&watched, 1, waitMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0 || (watched.revents & POLLNVAL) != 0) return SocketState::kClosed;
    if (ready == 0) return SocketState::kQuiet;
    // Bytes still waiting come first, even from a connection that has ended since.
    char next = 0;
    const ssize_t peeked = recv(fd, &next, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked > 0) return SocketState::kReadable;
    if (peeked == 0) return SocketState::kClosed;
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return SocketState::kClosed;
    return (watched.revents & (POLLHUP | POLLERR | POLLRDHUP)) != 0 ? SocketState::kClosed : SocketState::kQuiet;
}
