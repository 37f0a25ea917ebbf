/*
 * Works out where this process reaches usbmuxd from USBMUXD_SOCKET_ADDRESS, and whether a
 * connected socket's peer is that address. "UNIX:path" names a socket file and "host:port" a TCP
 * daemon, with the host optionally in brackets; anything else falls back to the default socket.
 * IsUsbmuxdConnection compares getpeername with that address, by file identity for a Unix socket
 * and by resolved address and port for TCP.
 */
#include "platform/idevice/usbmuxd_address.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr const char* kDefaultSocket = "/var/run/usbmuxd";
constexpr const char* kUnixPrefix = "UNIX:";

struct AddressListFree {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

// The same socket file: by name, or through another name of it (a link to its folder).
bool IsSameSocketFile(const std::string& peerPath, const std::string& path)
{
    if (peerPath.empty()) return false;  // unnamed or abstract
    if (peerPath == path) return true;
    struct stat peer {};
    struct stat named {};
    // Two different paths naming the same file match by device and inode, as through a linked
    // folder; if either stat fails they do not match.
    return stat(peerPath.c_str(), &peer) == 0 && stat(path.c_str(), &named) == 0 && peer.st_dev == named.st_dev &&
           peer.st_ino == named.st_ino;
}

bool IsSameTcpPeer(const sockaddr_storage& peer, const std::string& host, uint16_t port)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    // The port is passed as digits, while the host may still be a name: any of its resolved
    // addresses in the peer's family matches.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
    const std::unique_ptr<addrinfo, AddressListFree> owned(found);
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family != peer.ss_family) continue;
        if (peer.ss_family == AF_INET) {
            const auto* a = reinterpret_cast<const sockaddr_in*>(&peer);
            const auto* b = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
            // Both sides are in network byte order, so they compare directly.
            if (a->sin_port == b->sin_port && a->sin_addr.s_addr == b->sin_addr.s_addr) return true;
        } else if (peer.ss_family == AF_INET6) {
            const auto* a = reinterpret_cast<const sockaddr_in6*>(&peer);
            const auto* b = reinterpret_cast<const sockaddr_in6*>(entry->ai_addr);
            if (a->sin6_port == b->sin6_port && std::memcmp(&a->sin6_addr, &b->sin6_addr, sizeof a->sin6_addr) == 0)
                return true;
        }
    }
    return false;
}

UsbmuxdAddress UnixSocket(std::string path)
{
    // An empty host and port 0 mark the address as a Unix socket.
    return {std::move(path), "", 0};
}

}  // namespace

UsbmuxdAddress ProcessUsbmuxdAddress()
{
    const char* configured = std::getenv("USBMUXD_SOCKET_ADDRESS");
    if (!configured) return UnixSocket(kDefaultSocket);
    const std::string text = configured;
    // "UNIX:" with nothing after gives an empty path and an empty host, so IsUsbmuxdConnection
    // matches no connection for it.
    if (text.rfind(kUnixPrefix, 0) == 0) return UnixSocket(text.substr(std::strlen(kUnixPrefix)));
    // The last colon splits off the port, so an IPv6 host keeps its own colons: "[::1]:27015"
    // gives host "::1" and port 27015 once the brackets are stripped.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) return UnixSocket(kDefaultSocket);
    const char* portText = text.c_str() + colon + 1;
    char* end = nullptr;
    const long port = std::strtol(portText, &end, 10);
    std::string host = text.substr(0, colon);
    if (!host.empty() && host.front() == '[') {
        host.erase(0, 1);
        const size_t close = host.rfind(']');
        if (close != std::string::npos) host.erase(close);
    }
    if (*portText == '\0' || *end != '\0' || port <= 0 || port >= 65536 || host.empty())
        return UnixSocket(kDefaultSocket);
    return {"", host, static_cast<uint16_t>(port)};
}

bool IsUsbmuxdConnection(int fd)
{
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (fd < 0 || getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return false;
    const UsbmuxdAddress address = ProcessUsbmuxdAddress();
    if (!address.unixPath.empty()) {
        if (peer.ss_family != AF_UNIX || length <= offsetof(sockaddr_un, sun_path)) return false;
        const auto* named = reinterpret_cast<const sockaddr_un*>(&peer);
        // The path length comes from the returned address length, capped at the size of sun_path,
        // and strnlen stops at the first NUL, so a path that fills sun_path without a terminator
        // is still bounded.
        const size_t room = std::min<size_t>(length - offsetof(sockaddr_un, sun_path), sizeof named->sun_path);
        return IsSameSocketFile(std::string(named->sun_path, strnlen(named->sun_path, room)), address.unixPath);
    }
    return !address.host.empty() && IsSameTcpPeer(peer, address.host, address.port);
}
