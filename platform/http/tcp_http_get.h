// The last resort of a text fetch: a hand-written HTTP/1.1 GET on a plain TCP connection.
// Plain text only, so callers use it for http addresses alone.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

struct TcpReply {
    std::string bytes;  // everything the server sent until it closed the connection
    std::string error;  // why the exchange failed; empty on success
    bool ok() const { return error.empty(); }
};

// Connects to host:port (a dotted IPv4 address, else the first address a name lookup
// gives), sends "GET <target> HTTP/1.1\r\nHOST:<hostHeader>\r\nConnection: Close\r\n\r\n"
// and reads until the server closes. Fails when the connection is not made within
// connectTimeout, when nothing moves for idleTimeout, when the whole exchange has not ended
// within totalTimeout, when the reply passes maxBytes, or soon after the stop flag is set.
TcpReply TcpHttpGet(const std::string& host, int port, const std::string& hostHeader, const std::string& target,
                    std::chrono::milliseconds connectTimeout, std::chrono::milliseconds idleTimeout,
                    std::chrono::milliseconds totalTimeout, std::size_t maxBytes,
                    const std::atomic<bool>* stop = nullptr);
