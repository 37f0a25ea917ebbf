// The stand-in of the platform's web layer: one GET or POST through the system proxy or
// directly, with the rules of curl_handle.h, handing the final response's head and then its
// body, block by block, to a sink.
#pragma once

#include "platform/http/curl_handle.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct HttpRequest {
    std::string url;
    std::string method = "GET";        // "GET" or "POST"
    ProxyMode proxy = ProxyMode::System;
    std::string agent;                 // empty: no User-Agent header
    std::vector<std::string> headers;  // "Name: value" lines
    std::string_view body;             // sent with a POST
    std::chrono::milliseconds connectTimeout{0};  // see CurlHandle::Prepare
    std::chrono::milliseconds timeLimit{0};       // the whole transfer's; 0: none
    bool publicHostsOnly = false;                 // see CurlHandle::RestrictToPublicHosts
    const std::atomic<bool>* stop = nullptr;
};

// The final response's status line and headers, after any redirect.
struct HttpHead {
    long status = 0;
    // The announced body length; none when the reply is chunked or names no length.
    std::optional<std::int64_t> contentLength;
};

class HttpSink {
public:
    virtual ~HttpSink() = default;
    // Once per request, before the first body block; false ends the transfer (the body is
    // not read).
    virtual bool OnHead(const HttpHead& head) = 0;
    // One block of the body, as it arrived; false ends the transfer.
    virtual bool OnBody(const char* data, std::size_t size) = 0;
};

struct HttpResult {
    std::string error;  // why the transfer failed; empty when the whole reply arrived
    long status = 0;    // the final response's status; 0 when none came
    bool ok() const { return error.empty(); }
};

HttpResult PerformHttp(const HttpRequest& request, HttpSink& sink);

// Collects a reply of at most maxBytes bytes; a larger one ends the transfer as failed.
class CappedBodySink : public HttpSink {
public:
    explicit CappedBodySink(std::size_t maxBytes) : m_maxBytes(maxBytes) {}
    bool OnHead(const HttpHead& head) override;
    bool OnBody(const char* data, std::size_t size) override;

    const std::string& Body() const { return m_body; }
    bool OverCap() const { return m_overCap; }

private:
    std::size_t m_maxBytes;
    std::string m_body;
    bool m_overCap = false;
};

// GET or POST of a small reply: the whole body when the transfer completed with a 2xx
// status and at most maxBytes; else nothing, with the reason in *error when given. The
// transfer takes at most the process-wide text limit (http_settings.h), or the request's
// own when that is shorter.
std::optional<std::string> FetchHttpText(const HttpRequest& request, std::size_t maxBytes, std::string* error);

// The process-wide text limit, or the requested one (milliseconds, when above 0) if shorter.
std::chrono::milliseconds TextTimeLimit(std::chrono::milliseconds requested = {});
