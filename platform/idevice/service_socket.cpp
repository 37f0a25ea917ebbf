/*
 * Tells, without taking any bytes, whether a connection's socket has data, has ended, stayed quiet
 * or was woken, from poll and a one-byte MSG_PEEK; BytesWaiting reads the count from FIONREAD.
 */
#include "platform/idevice/service_socket.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>

SocketState WaitOnSocket(int fd, int waitMs, int wakeFd)
{
    if (fd < 0) return SocketState::kUnknown;
    pollfd watched[2] = {{fd, POLLIN | POLLRDHUP, 0}, {wakeFd, POLLIN, 0}};
    const nfds_t count = wakeFd >= 0 ? 2 : 1;
    int ready = 0;
    do {
        ready = poll(watched, count, waitMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0 || (watched[0].revents & POLLNVAL) != 0) return SocketState::kClosed;
    if (ready == 0) return SocketState::kQuiet;
    // Only the wake descriptor fired: nothing came on the socket.
    if (watched[0].revents == 0) return SocketState::kWoken;
    // Bytes still waiting come first, even from a connection that has ended since.
    char next = 0;
    const ssize_t peeked = recv(fd, &next, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked > 0) return SocketState::kReadable;
    if (peeked == 0) return SocketState::kClosed;
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return SocketState::kClosed;
    // With nothing to read yet, the connection counts as closed only when poll reported a hangup
    // or error on it.
    return (watched[0].revents & (POLLHUP | POLLERR | POLLRDHUP)) != 0 ? SocketState::kClosed : SocketState::kQuiet;
}

size_t BytesWaiting(int fd)
{
    int count = 0;
    if (fd < 0 || ioctl(fd, FIONREAD, &count) != 0 || count < 0) return 0;
    return static_cast<size_t>(count);
}
