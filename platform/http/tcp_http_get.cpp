#include "platform/http/tcp_http_get.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

class Socket {
public:
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

struct AddrInfoDeleter {
    void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

// How often a wait looks at the stop flag.
constexpr std::chrono::milliseconds kStopSlice{100};

using Clock = std::chrono::steady_clock;

// Waits until the socket is ready for the events; false on time-out (the wait's own, or the
// exchange's end), error or a stop.
bool WaitFor(int fd, short events, std::chrono::milliseconds timeout, Clock::time_point end,
             const std::atomic<bool>* stop)
{
    const auto deadline = std::min(Clock::now() + timeout, end);
    while (stop == nullptr || !stop->load()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min(left, kStopSlice).count()));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
    return false;
}

std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The address to connect to, with the port set: a dotted IPv4 address as it stands, else
// the first address of a name lookup.
bool ResolveAddress(const std::string& host, int port, sockaddr_storage& address, socklen_t& length, std::string& error)
{
    std::memset(&address, 0, sizeof(address));
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    if (::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        length = sizeof(sockaddr_in);
        return true;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int code = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    std::unique_ptr<addrinfo, AddrInfoDeleter> owned(found);
    if (code != 0 || found == nullptr) {
        error = std::string("name lookup: ") + gai_strerror(code);
        return false;
    }
    std::memcpy(&address, found->ai_addr, found->ai_addrlen);
    length = found->ai_addrlen;
    return true;
}

} // namespace

TcpReply TcpHttpGet(const std::string& host, int port, const std::string& hostHeader, const std::string& target,
                    std::chrono::milliseconds connectTimeout, std::chrono::milliseconds idleTimeout,
                    std::chrono::milliseconds totalTimeout, std::size_t maxBytes, const std::atomic<bool>* stop)
{
    const Clock::time_point end = Clock::now() + totalTimeout;
    // A wait that ended with the exchange's time is told as such.
    const auto timedOut = [end, totalTimeout](std::string reason) {
        return Clock::now() >= end ? "not done within " + std::to_string(totalTimeout.count()) + " ms" : reason;
    };
    TcpReply reply;
    sockaddr_storage address;
    socklen_t addressLength = 0;
    if (!ResolveAddress(host, port, address, addressLength, reply.error)) return reply;

    Socket socket(::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.fd() < 0) {
        reply.error = ErrnoText("socket");
        return reply;
    }
    if (::connect(socket.fd(), reinterpret_cast<sockaddr*>(&address), addressLength) != 0) {
        if (errno != EINPROGRESS) {
            reply.error = ErrnoText("connect");
            return reply;
        }
        if (!WaitFor(socket.fd(), POLLOUT, connectTimeout, end, stop)) {
            reply.error = timedOut("connect timed out");
            return reply;
        }
        int failure = 0;
        socklen_t size = sizeof(failure);
        ::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &failure, &size);
        if (failure != 0) {
            errno = failure;
            reply.error = ErrnoText("connect");
            return reply;
        }
    }

    const std::string request = "GET " + target + " HTTP/1.1\r\nHOST:" + hostHeader + "\r\nConnection: Close\r\n\r\n";
    std::size_t sent = 0;
    while (sent < request.size()) {
        if (!WaitFor(socket.fd(), POLLOUT, idleTimeout, end, stop)) {
            reply.error = timedOut("send timed out");
            return reply;
        }
        const ssize_t count = ::send(socket.fd(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno != EAGAIN && errno != EINTR) {
            reply.error = ErrnoText("send");
            return reply;
        }
        if (count > 0) sent += static_cast<std::size_t>(count);
    }

    char block[16384];
    while (true) {
        if (!WaitFor(socket.fd(), POLLIN, idleTimeout, end, stop)) {
            reply.error = timedOut("nothing received for " + std::to_string(idleTimeout.count()) + " ms");
            return reply;
        }
        const ssize_t count = ::recv(socket.fd(), block, sizeof(block), 0);
        if (count == 0) break;
        if (count < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            reply.error = ErrnoText("recv");
            return reply;
        }
        if (static_cast<std::size_t>(count) > maxBytes - reply.bytes.size()) {
            reply.error = "reply over " + std::to_string(maxBytes) + " bytes";
            return reply;
        }
        reply.bytes.append(block, static_cast<std::size_t>(count));
    }
    if (reply.bytes.empty()) reply.error = "no reply";
    return reply;
}
