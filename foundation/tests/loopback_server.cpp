#include "foundation/tests/loopback_server.h"

#include "platform/http/url_parts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

constexpr std::size_t kMaxRequestHead = 64 * 1024;
constexpr std::size_t kSendPiece = 64 * 1024;

const char* ReasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    default: return "Status";
    }
}

int ConnectLoopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SendAllFd(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

} // namespace

// One accepted connection, plain or TLS, with a read buffer for the request head.
class LoopbackServer::Connection {
public:
    Connection(int fd, SSL* ssl) : m_fd(fd), m_ssl(ssl) {}
    ~Connection()
    {
        if (m_ssl != nullptr) SSL_free(m_ssl);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int fd() const { return m_fd; }
    bool tls() const { return m_ssl != nullptr; }

    // Some bytes; 0 when the peer closed or the read failed.
    std::size_t ReadSome(char* out, std::size_t size)
    {
        if (m_ssl != nullptr) {
            const int count = SSL_read(m_ssl, out, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
            return count > 0 ? static_cast<std::size_t>(count) : 0;
        }
        while (true) {
            const ssize_t count = ::recv(m_fd, out, size, 0);
            if (count < 0 && errno == EINTR) continue;
            return count > 0 ? static_cast<std::size_t>(count) : 0;
        }
    }

    bool WriteAll(std::string_view data)
    {
        if (m_ssl == nullptr) return SendAllFd(m_fd, data);
        while (!data.empty()) {
            const int count = SSL_write(m_ssl, data.data(), static_cast<int>(std::min<std::size_t>(data.size(), 1 << 30)));
            if (count <= 0) return false;
            data.remove_prefix(static_cast<std::size_t>(count));
        }
        return true;
    }

    // The request head up to its blank line; what was read after it stays in Buffered().
    std::optional<std::string> ReadHead()
    {
        while (true) {
            const auto end = m_buffer.find("\r\n\r\n");
            if (end != std::string::npos) {
                std::string head = m_buffer.substr(0, end + 4);
                m_buffer.erase(0, end + 4);
                return head;
            }
            if (m_buffer.size() > kMaxRequestHead) return std::nullopt;
            if (!Fill()) return std::nullopt;
        }
    }

    std::optional<std::string> ReadExactly(std::size_t size)
    {
        while (m_buffer.size() < size) {
            if (!Fill()) return std::nullopt;
        }
        std::string data = m_buffer.substr(0, size);
        m_buffer.erase(0, size);
        return data;
    }

    std::optional<std::string> ReadChunked()
    {
        while (true) {
            if (m_buffer.find("\r\n0\r\n") != std::string::npos || m_buffer.starts_with("0\r\n")) {
                if (auto body = DecodeChunkedBody(m_buffer)) return body;
            }
            if (!Fill()) return std::nullopt;
        }
    }

    std::string TakeBuffered()
    {
        std::string data;
        data.swap(m_buffer);
        return data;
    }

    // Ends the connection politely: the TLS close message, then the socket's write side.
    void Finish()
    {
        if (m_ssl != nullptr) SSL_shutdown(m_ssl);
        ::shutdown(m_fd, SHUT_WR);
    }
    // Ends it abruptly, as a dropped connection would.
    void Cut() { ::shutdown(m_fd, SHUT_RDWR); }

private:
    bool Fill()
    {
        char block[16384];
        const std::size_t count = ReadSome(block, sizeof(block));
        if (count == 0) return false;
        m_buffer.append(block, count);
        return true;
    }

    int m_fd;
    SSL* m_ssl;
    std::string m_buffer;
};

ScriptedReply ScriptedReply::Text(std::string body, int status)
{
    ScriptedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

ScriptedReply ScriptedReply::Redirect(std::string location, int status)
{
    ScriptedReply reply;
    reply.status = status;
    reply.headers.emplace_back("Location", std::move(location));
    return reply;
}

ScriptedReply ScriptedReply::Filled(std::uint64_t size, char byte)
{
    ScriptedReply reply;
    reply.generatedSize = size;
    reply.generate = [byte](std::uint64_t, char* out, std::size_t count) { std::fill(out, out + count, byte); };
    return reply;
}

std::optional<std::string> RecordedRequest::Header(std::string_view name) const
{
    for (const HttpHeader& header : headers) {
        if (HeaderNameIs(header, name)) return header.value;
    }
    return std::nullopt;
}

std::string RecordedRequest::Path() const
{
    std::string path = target;
    if (const auto parts = CrackUrl(target)) path = parts->path;
    return path.substr(0, path.find('?'));
}

LoopbackServer::LoopbackServer(Kind kind, const TestTlsIdentity* identity) : m_kind(kind)
{
    // TLS writes to a client that has gone raise SIGPIPE, which would end the test program.
    ::signal(SIGPIPE, SIG_IGN);
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(m_listenFd, 64) != 0 || ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("loopback server: no listening socket");
    }
    m_port = ntohs(address.sin_port);
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC);
    if (kind == Kind::Https) {
        const TestTlsIdentity& tls = identity != nullptr ? *identity : TestTlsIdentity::Shared();
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        if (context == nullptr || SSL_CTX_use_certificate(context, tls.server.get()) != 1 ||
            SSL_CTX_use_PrivateKey(context, tls.serverKey.get()) != 1) {
            throw std::runtime_error("loopback server: TLS set-up failed");
        }
        m_tls = context;
    }
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

LoopbackServer::~LoopbackServer()
{
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
        for (int fd : m_connectionFds) ::shutdown(fd, SHUT_RDWR);
    }
    m_stopped.notify_all();
    const std::uint64_t one = 1;
    if (::write(m_wakeFd, &one, sizeof(one)) < 0) {
        // The accept loop also wakes when the listening socket closes below.
    }
    m_acceptor.join();
    // No new connection starts now; the list is final.
    for (std::thread& connection : m_connections) connection.join();
    ::close(m_listenFd);
    ::close(m_wakeFd);
    if (m_tls != nullptr) SSL_CTX_free(static_cast<SSL_CTX*>(m_tls));
}

std::string LoopbackServer::BaseUrl() const
{
    return std::string(m_kind == Kind::Https ? "https://" : "http://") + HostPort();
}

std::string LoopbackServer::HostPort() const { return "127.0.0.1:" + std::to_string(m_port); }

void LoopbackServer::Script(const std::string& path, ScriptedReply reply)
{
    ScriptSequence(path, {std::move(reply)});
}

void LoopbackServer::ScriptSequence(const std::string& path, std::vector<ScriptedReply> replies)
{
    std::lock_guard guard(m_lock);
    m_scripts[path] = std::move(replies);
    m_served[path] = 0;
}

std::vector<RecordedRequest> LoopbackServer::Requests() const
{
    std::lock_guard guard(m_lock);
    return m_requests;
}

std::size_t LoopbackServer::RequestCount(std::string_view path) const
{
    std::lock_guard guard(m_lock);
    return static_cast<std::size_t>(std::count_if(m_requests.begin(), m_requests.end(),
                                                  [&](const RecordedRequest& r) { return r.Path() == path; }));
}

void LoopbackServer::AddProxyHost(const std::string& hostPort, int port)
{
    std::lock_guard guard(m_lock);
    m_proxyHosts[hostPort] = port;
}

void LoopbackServer::AcceptLoop()
{
    while (!m_stopping) {
        pollfd waits[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (waits[1].revents != 0) return;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        const int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
        std::lock_guard guard(m_lock);
        if (m_stopping) {
            ::close(fd);
            return;
        }
        m_connectionFds.push_back(fd);
        m_connections.emplace_back([this, fd] { Serve(fd); });
    }
}

void LoopbackServer::Serve(int fd)
{
    SSL* ssl = nullptr;
    bool serve = true;
    if (m_kind == Kind::Https) {
        unsigned char first = 0;
        const ssize_t peeked = ::recv(fd, &first, 1, MSG_PEEK);
        if (peeked == 1 && first != 0x16) m_sawPlainText = true;  // not a TLS hand-shake record
        serve = peeked == 1 && first == 0x16;
        if (serve) {
            ssl = SSL_new(static_cast<SSL_CTX*>(m_tls));
            SSL_set_fd(ssl, fd);
            serve = SSL_accept(ssl) == 1;
            ERR_clear_error();
        }
    }
    {
        Connection connection(fd, ssl);
        if (serve) {
            if (m_kind == Kind::Proxy) ServeProxy(connection);
            else ServeOrigin(connection);
        }
        ERR_clear_error();
    }
    std::lock_guard guard(m_lock);
    std::erase(m_connectionFds, fd);
    ::close(fd);
}

namespace {

// The request line and headers of a head; false when malformed.
bool ParseRequestHead(const std::string& head, RecordedRequest& request)
{
    std::string_view rest(head);
    const auto lineEnd = rest.find("\r\n");
    const std::string_view line = rest.substr(0, lineEnd);
    const auto firstSpace = line.find(' ');
    const auto secondSpace = line.rfind(' ');
    if (firstSpace == std::string_view::npos || secondSpace == firstSpace) return false;
    request.method = std::string(line.substr(0, firstSpace));
    request.target = std::string(line.substr(firstSpace + 1, secondSpace - firstSpace - 1));
    request.head = head;
    rest.remove_prefix(lineEnd + 2);
    while (!rest.empty()) {
        const auto end = rest.find("\r\n");
        if (end == 0) break;
        if (auto header = ParseHeaderLine(rest.substr(0, end))) request.headers.push_back(std::move(*header));
        rest.remove_prefix(end + 2);
    }
    return true;
}

} // namespace

void LoopbackServer::ServeOrigin(Connection& connection)
{
    RecordedRequest request;
    const auto head = connection.ReadHead();
    if (!head || !ParseRequestHead(*head, request)) return;
    request.tls = connection.tls();
    if (request.Header("Expect")) connection.WriteAll("HTTP/1.1 100 Continue\r\n\r\n");
    const auto encoding = request.Header("Transfer-Encoding");
    if (encoding && encoding->find("chunked") != std::string::npos) {
        auto body = connection.ReadChunked();
        if (!body) return;
        request.body = std::move(*body);
    } else if (const auto length = request.Header("Content-Length")) {
        const auto size = ParseContentLength(*length);
        if (!size) return;
        auto body = connection.ReadExactly(static_cast<std::size_t>(*size));
        if (!body) return;
        request.body = std::move(*body);
    }
    Record(request);
    SendReply(connection, NextReply(request.Path()));
}

void LoopbackServer::Record(const RecordedRequest& request)
{
    std::lock_guard guard(m_lock);
    m_requests.push_back(request);
}

ScriptedReply LoopbackServer::NextReply(const std::string& path)
{
    std::lock_guard guard(m_lock);
    const auto script = m_scripts.find(path);
    if (script == m_scripts.end() || script->second.empty()) return ScriptedReply::Text("not found", 404);
    std::size_t& served = m_served[path];
    const std::size_t index = std::min(served, script->second.size() - 1);
    ++served;
    return script->second[index];
}

bool LoopbackServer::Pause(std::chrono::milliseconds time)
{
    std::unique_lock lock(m_lock);
    return !m_stopped.wait_for(lock, time, [this] { return m_stopping.load(); });
}

void LoopbackServer::WaitForStop()
{
    std::unique_lock lock(m_lock);
    m_stopped.wait(lock, [this] { return m_stopping.load(); });
}

void LoopbackServer::SendReply(Connection& connection, const ScriptedReply& reply)
{
    if (reply.silent) {
        WaitForStop();
        return;
    }
    if (reply.delay.count() > 0 && !Pause(reply.delay)) return;
    if (reply.raw) {
        if (connection.WriteAll(*reply.raw)) connection.Finish();
        return;
    }
    const std::uint64_t size = reply.generate ? reply.generatedSize : reply.body.size();
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + ReasonOf(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    if (reply.framing == ScriptedReply::Framing::Length) {
        head += "Content-Length: " + std::to_string(reply.announcedLength.value_or(size)) + "\r\n";
    } else if (reply.framing == ScriptedReply::Framing::Chunked) {
        head += "Transfer-Encoding: chunked\r\n";
    }
    head += "Connection: close\r\n\r\n";
    if (!connection.WriteAll(head)) return;

    const std::uint64_t limit = std::min(size, reply.cutAfter.value_or(size));
    const std::size_t pieceSize = reply.trickleBytes > 0 ? reply.trickleBytes : kSendPiece;
    std::string piece;
    for (std::uint64_t offset = 0; offset < limit;) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(pieceSize, limit - offset));
        if (reply.generate) {
            piece.resize(count);
            reply.generate(offset, piece.data(), count);
        } else {
            piece.assign(reply.body, static_cast<std::size_t>(offset), count);
        }
        if (reply.framing == ScriptedReply::Framing::Chunked) {
            char size16[32];
            std::snprintf(size16, sizeof(size16), "%zx\r\n", count);
            piece = size16 + piece + "\r\n";
        }
        if (!connection.WriteAll(piece)) return;
        offset += count;
        if (reply.trickleInterval.count() > 0 && !Pause(reply.trickleInterval)) return;
    }
    if (reply.cutAfter && *reply.cutAfter < size) {
        connection.Cut();
        return;
    }
    if (reply.framing == ScriptedReply::Framing::Chunked && !connection.WriteAll("0\r\n\r\n")) return;
    connection.Finish();
}

void LoopbackServer::ServeProxy(Connection& connection)
{
    RecordedRequest request;
    const auto head = connection.ReadHead();
    if (!head || !ParseRequestHead(*head, request)) return;
    std::string hostPort = request.target;
    std::optional<UrlParts> parts;
    if (request.method != "CONNECT") {
        parts = CrackUrl(request.target);
        if (!parts) return;
        hostPort = parts->host + ":" + std::to_string(parts->port);
    }
    std::string body;
    if (const auto length = request.Header("Content-Length")) {
        const auto size = ParseContentLength(*length);
        auto read = size ? connection.ReadExactly(static_cast<std::size_t>(*size)) : std::nullopt;
        if (!read) return;
        body = std::move(*read);
        request.body = body;
    }
    Record(request);

    int port = 0;
    {
        std::lock_guard guard(m_lock);
        if (const auto mapped = m_proxyHosts.find(hostPort); mapped != m_proxyHosts.end()) port = mapped->second;
    }
    if (port == 0 && hostPort.starts_with("127.0.0.1:")) port = std::atoi(hostPort.c_str() + 10);
    const int upstream = port > 0 ? ConnectLoopback(port) : -1;
    if (upstream < 0) {
        connection.WriteAll("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        connection.Finish();
        return;
    }
    {
        std::lock_guard guard(m_lock);
        m_connectionFds.push_back(upstream);
        if (m_stopping) ::shutdown(upstream, SHUT_RDWR);
    }
    bool relay = true;
    if (request.method == "CONNECT") {
        relay = connection.WriteAll("HTTP/1.1 200 Connection established\r\n\r\n") &&
                SendAllFd(upstream, connection.TakeBuffered());
    } else {
        std::string forwarded = request.method + " " + parts->PathAndQuery() + " HTTP/1.1\r\n";
        for (const HttpHeader& header : request.headers) {
            if (HeaderNameIs(header, "Proxy-Connection") || HeaderNameIs(header, "Connection")) continue;
            forwarded += header.name + ": " + header.value + "\r\n";
        }
        forwarded += "Connection: close\r\n\r\n" + body;
        relay = SendAllFd(upstream, forwarded);
    }
    // Both directions until one side closes.
    char block[16384];
    while (relay && !m_stopping) {
        pollfd waits[2] = {{connection.fd(), POLLIN, 0}, {upstream, POLLIN, 0}};
        if (::poll(waits, 2, -1) <= 0) break;
        if (waits[0].revents != 0) {
            const ssize_t count = ::recv(connection.fd(), block, sizeof(block), 0);
            if (count <= 0 || !SendAllFd(upstream, std::string_view(block, static_cast<std::size_t>(count)))) break;
        }
        if (waits[1].revents != 0) {
            const ssize_t count = ::recv(upstream, block, sizeof(block), 0);
            if (count <= 0 || !SendAllFd(connection.fd(), std::string_view(block, static_cast<std::size_t>(count)))) break;
        }
    }
    connection.Finish();
    std::lock_guard guard(m_lock);
    std::erase(m_connectionFds, upstream);
    ::close(upstream);
}
