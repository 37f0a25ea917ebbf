/*
 * Fetches small replies as text through up to four ways that run in turn while the text stays
 * empty: libcurl, the web layer through the system proxy, the web layer directly, and a raw socket
 * GET. HttpGetText fixes one deadline before the first way. Each later way gets only the time that
 * is left and starts only if at least 50 ms remain, and the stop flag is checked the same way. The
 * socket way parses the raw reply itself and keeps only the brace-delimited part. Every failure is
 * logged with its way and reason and turns into empty text.
 */
#include "foundation/net/http_text.h"

#include "foundation/diagnostics/log.h"
#include "foundation/net/curl_client.h"
#include "foundation/net/reply_text.h"
#include "platform/http/http_message.h"
#include "platform/http/http_settings.h"
#include "platform/http/http_transfer.h"
#include "platform/http/tcp_http_get.h"
#include "platform/http/url_parts.h"
#include "platform/text/utf.h"

#include <algorithm>
#include <chrono>

namespace {

// The fallback ways' own limit: 20 seconds. The process-wide time-outs are never exceeded;
// tests shorten them.
constexpr int kFallbackTimeoutMs = 20000;

// A positive request can only shorten the process-wide value. Example: 30000 ms process-wide with
// 20000 requested gives 20000; with 0 requested it gives 30000.
std::chrono::milliseconds Shortened(std::chrono::milliseconds processWide, int requestedMs)
{
    return requestedMs > 0 ? std::min(processWide, std::chrono::milliseconds(requestedMs)) : processWide;
}

// A null flag never stops a fetch.
bool Stopped(const std::atomic<bool>* stop) { return stop != nullptr && stop->load(); }

using Clock = std::chrono::steady_clock;

// The end of a whole text fetch, every way of it together.
Clock::time_point TextDeadline() { return Clock::now() + TextTimeLimit(); }

// The time left until the deadline; none (0 or less) once it has passed.
std::chrono::milliseconds Left(Clock::time_point deadline)
{
    // Rounds up, so 1.2 ms left counts as 2 ms; only a deadline that has truly passed gives 0 or
    // less.
    return std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
}

// Whether a way may start: not stopped, and time enough left to fetch anything. The way
// before may end a moment short of the deadline (its own clock's rounding); a way started in
// that moment would still reach the server.
bool TimeForAWay(const std::atomic<bool>* stop, Clock::time_point deadline)
{
    constexpr std::chrono::milliseconds kLeastTimeForAWay{50};
    return !Stopped(stop) && Left(deadline) >= kLeastTimeForAWay;
}

std::wstring FetchThroughWebLayer(const std::string& url, int utf8, int connectTimeoutMs, ProxyMode proxy,
                                  const std::atomic<bool>* stop, Clock::time_point deadline)
{
    if (!TimeForAWay(stop, deadline)) return {};
    HttpRequest request;
    request.stop = stop;
    request.url = url;
    request.proxy = proxy;
    request.connectTimeout = std::chrono::milliseconds(connectTimeoutMs);
    // The web layer's own time limit is whatever is left of the shared deadline.
    request.timeLimit = Left(deadline);
    std::string error;
    const auto body = FetchHttpText(request, kMaxReplyBytes, &error);
    if (!body) {
        LogRequestFailure(proxy == ProxyMode::System ? "GET through the proxy" : "GET direct", url, error);
        return {};
    }
    return DecodeReply(*body, utf8);
}

std::wstring WebLayerText(const std::wstring& url, int utf8, int connectTimeoutMs, const std::atomic<bool>* stop,
                         Clock::time_point deadline)
{
    const std::string address = WideToUtf8(url);
    std::wstring text = FetchThroughWebLayer(address, utf8, connectTimeoutMs, ProxyMode::System, stop, deadline);
    // An empty body from the proxy way also triggers the direct attempt, not only a failure.
    if (text.empty()) text = FetchThroughWebLayer(address, utf8, connectTimeoutMs, ProxyMode::Direct, stop, deadline);
    return text;
}

std::wstring SocketGetText(const std::wstring& url, int timeoutMs, const std::atomic<bool>* stop,
                          Clock::time_point deadline)
{
    if (!TimeForAWay(stop, deadline)) return {};
    const std::string address = WideToUtf8(url);
    const auto parts = CrackUrl(address);
    if (!parts) return {};
    // Refused before any connection is made, so nothing meant for https is ever sent in clear.
    if (parts->IsHttps()) return {};  // the socket speaks plain text only
    const HttpTimeouts timeouts = GetHttpTimeouts();
    // The raw reply carries its head and framing beside the body.
    const TcpReply reply = TcpHttpGet(parts->host, parts->port, parts->HostHeader(), parts->PathAndQuery(),
                                      timeouts.connect, Shortened(timeouts.idle, timeoutMs), Left(deadline),
                                      kMaxReplyBytes + kMaxHeaderBlockBytes, stop);
    if (!reply.ok()) {
        LogRequestFailure("socket GET", address, reply.error);
        return {};
    }
    const auto response = ParseHttpResponse(reply.bytes);
    if (!response) {
        LogRequestFailure("socket GET", address, "malformed or cut reply");
        return {};
    }
    if (response->status < 200 || response->status > 299) {
        LogRequestFailure("socket GET", address, "status " + std::to_string(response->status));
        return {};
    }
    // The body alone must still fit kMaxReplyBytes; a body one byte over is refused rather than
    // cut.
    if (response->body.size() > kMaxReplyBytes) {
        LogRequestFailure("socket GET", address, "reply over " + std::to_string(kMaxReplyBytes) + " bytes");
        return {};
    }
    // The slice is taken on the raw bytes before decoding. A body without a "{" and a later "}"
    // yields empty text, so the fetch counts as failed.
    return DecodeReply(BraceSlice(response->body), 0);
}

std::wstring GuardedSocketGetText(const std::wstring& url, int timeoutMs, const std::atomic<bool>* stop,
                                 Clock::time_point deadline)
{
    // Any exception from the socket way becomes a fixed log line and empty text, so HttpGetText
    // still returns normally.
    try {
        return SocketGetText(url, timeoutMs, stop, deadline);
    } catch (...) {
        WriteLogLine(L"GetStringFromUrl except.");
        return {};
    }
}

} // namespace

// Example: "a{b}c}d" gives "{b}c}", since the last "}" is used. "}{" gives empty text, because the
// close comes before the open.
std::string_view BraceSlice(std::string_view body)
{
    const auto open = body.find('{');
    if (open == std::string_view::npos) return {};
    const auto close = body.rfind('}');
    if (close == std::string_view::npos || close < open) return {};
    return body.substr(open, close - open + 1);
}

std::wstring HttpGetText(const std::wstring& url, int utf8, const std::atomic<bool>* stop)
{
    const Clock::time_point deadline = TextDeadline();
    CCurlClient client(utf8);
    client.SetStopFlag(stop);
    // libcurl gets the whole budget, and the later ways get what it leaves. When it runs to the
    // deadline, they find under 50 ms and send nothing.
    client.SetTimeLimit(Left(deadline));
    std::wstring text = client.Get(url);
    if (text.empty()) text = WebLayerText(url, utf8, kFallbackTimeoutMs, stop, deadline);
    if (text.empty()) text = GuardedSocketGetText(url, kFallbackTimeoutMs, stop, deadline);
    return text;
}

std::wstring GetStringFromUrlWinInet(const std::wstring& url, int utf8, int connectTimeoutMs)
{
    // Starts its own deadline and takes no stop flag.
    return WebLayerText(url, utf8, connectTimeoutMs, nullptr, TextDeadline());
}

std::wstring GetStringFromUrl(const std::wstring& url, int timeoutMs)
{
    return GuardedSocketGetText(url, timeoutMs, nullptr, TextDeadline());
}
