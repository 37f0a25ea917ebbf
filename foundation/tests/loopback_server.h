// A web server of the tests' own on 127.0.0.1: plain HTTP/1.1, HTTPS with the shared test
// authority (or another identity), or a forward proxy (absolute addresses and CONNECT).
//
// Each path answers with a scripted reply (status, headers, body, chunked or to the close,
// redirect, delay, silence, a cut, a trickle, raw bytes); unscripted paths answer 404. Every
// request is recorded. Each connection serves one request and is then closed. Destroying the
// server ends every connection, silent ones included, and joins its threads.
#pragma once

#include "foundation/tests/test_certs.h"
#include "platform/http/http_message.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct ScriptedReply {
    enum class Framing {
        Length,   // Content-Length (announcedLength, else the body's size)
        Chunked,  // Transfer-Encoding: chunked
        Close,    // neither: the body ends when the connection closes
    };

    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // A body made while it is sent, for sizes that should not sit in memory: generatedSize
    // bytes, each piece filled by generate(offset, out, count).
    std::uint64_t generatedSize = 0;
    std::function<void(std::uint64_t offset, char* out, std::size_t count)> generate;
    Framing framing = Framing::Length;
    std::optional<std::uint64_t> announcedLength;
    std::chrono::milliseconds delay{0};       // before the status line
    bool silent = false;                       // read the request and never answer
    std::optional<std::uint64_t> cutAfter;     // body bytes sent before the connection is cut
    std::size_t trickleBytes = 0;              // body sent in pieces of this size...
    std::chrono::milliseconds trickleInterval{0};  // ...with this pause after each
    std::optional<std::string> raw;            // sent as it stands instead of a built reply

    static ScriptedReply Text(std::string body, int status = 200);
    static ScriptedReply Redirect(std::string location, int status = 302);
    // A body of size bytes of the byte, made while it is sent.
    static ScriptedReply Filled(std::uint64_t size, char byte = 'x');
};

struct RecordedRequest {
    std::string method;
    std::string target;  // as sent: a path, an absolute address (proxy) or host:port (CONNECT)
    std::string head;    // the request line and headers exactly as they arrived
    std::vector<HttpHeader> headers;
    std::string body;
    bool tls = false;

    std::optional<std::string> Header(std::string_view name) const;
    // The target's path without its query.
    std::string Path() const;
};

class LoopbackServer {
public:
    enum class Kind { Http, Https, Proxy };

    // An Https server presents the identity's server certificate (the shared one by default).
    explicit LoopbackServer(Kind kind = Kind::Http, const TestTlsIdentity* identity = nullptr);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int Port() const { return m_port; }
    // "http://127.0.0.1:<port>" or "https://...".
    std::string BaseUrl() const;
    // "127.0.0.1:<port>".
    std::string HostPort() const;
    std::string Url(std::string_view path) const { return BaseUrl() + std::string(path); }

    // Every request for the path (its query ignored) gets the reply.
    void Script(const std::string& path, ScriptedReply reply);
    // One reply per request, in order; the last one answers every later request.
    void ScriptSequence(const std::string& path, std::vector<ScriptedReply> replies);

    std::vector<RecordedRequest> Requests() const;
    std::size_t RequestCount(std::string_view path) const;
    // A connection to an Https server that did not start with a TLS hand-shake.
    bool SawPlainText() const { return m_sawPlainText.load(); }

    // Proxy: a host name that only this proxy can reach, standing for 127.0.0.1:port.
    void AddProxyHost(const std::string& hostPort, int port);

private:
    class Connection;

    void AcceptLoop();
    void Serve(int fd);
    void ServeOrigin(Connection& connection);
    void ServeProxy(Connection& connection);
    ScriptedReply NextReply(const std::string& path);
    void Record(const RecordedRequest& request);
    void SendReply(Connection& connection, const ScriptedReply& reply);
    // Sleeps unless the server stops first; false when it stops.
    bool Pause(std::chrono::milliseconds time);
    void WaitForStop();

    Kind m_kind;
    int m_listenFd = -1;
    int m_wakeFd = -1;
    int m_port = 0;
    void* m_tls = nullptr;  // the SSL_CTX of an Https server
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_sawPlainText{false};

    mutable std::mutex m_lock;
    std::condition_variable m_stopped;
    std::map<std::string, std::vector<ScriptedReply>> m_scripts;
    std::map<std::string, std::size_t> m_served;
    std::map<std::string, int> m_proxyHosts;
    std::vector<RecordedRequest> m_requests;
    std::vector<int> m_connectionFds;
    std::vector<std::thread> m_connections;
    std::thread m_acceptor;
};
