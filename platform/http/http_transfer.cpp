/*
 * Runs one HTTP transfer through a CurlHandle and routes what arrives to an HttpSink. PerformHttp
 * configures the handle, then makes one HeadTracker the context of both libcurl's header and write
 * callbacks; the tracker watches each head's lines, decides which head is the final one and only
 * after reporting it lets body blocks through to the sink. A false from the sink makes a callback
 * return 0, which libcurl takes as a failure that aborts the transfer, and the tracker's stopped
 * flag then turns that into its own error text. FetchHttpText adds a size cap and the text time
 * limit on top.
 */
#include "platform/http/http_transfer.h"

#include "platform/http/http_message.h"
#include "platform/http/http_settings.h"

#include <algorithm>
#include <memory>

namespace {

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Follows the header lines of each response (redirects and interim replies included) and
// tells the sink about the final one when its blank line arrives.
class HeadTracker {
public:
    HeadTracker(HttpSink& sink, bool followsRedirects) : m_sink(sink), m_followsRedirects(followsRedirects) {}

    // False ends the transfer.
    bool OnLine(std::string_view line)
    {
        // A status line starts a new head (after a redirect or an interim reply), so the per-head
        // state is reset; an unparsable status becomes 0, which OnHeadEnd then skips like an
        // interim reply.
        if (line.starts_with("HTTP/")) {
            m_status = ParseStatusLine(line).value_or(0);
            m_location = false;
            m_length.reset();
            m_chunked = false;
            return true;
        }
        // The blank line that ends each head is passed to this callback too; both the CRLF and the
        // bare LF form count.
        if (line == "\r\n" || line == "\n") return OnHeadEnd();
        const auto header = ParseHeaderLine(line);
        // A header line that does not parse is ignored rather than failing the transfer.
        if (!header) return true;
        if (HeaderNameIs(*header, "Location")) m_location = true;
        // Any Transfer-Encoding header, whatever its value, counts as chunked here; its only
        // effect is to drop the announced length from the reported head.
        if (HeaderNameIs(*header, "Transfer-Encoding")) m_chunked = true;
        // A later Content-Length replaces an earlier one, and an unparsable value clears it to
        // nothing.
        if (HeaderNameIs(*header, "Content-Length")) m_length = ParseContentLength(header->value);
        return true;
    }

    bool Reported() const { return m_reported; }
    bool Stopped() const { return m_stopped; }
    void MarkStopped() { m_stopped = true; }
    HttpSink& Sink() { return m_sink; }

private:
    bool OnHeadEnd()
    {
        if (m_status < 200) return true;  // an interim reply ("100 Continue")
        const bool redirect = m_status == 301 || m_status == 302 || m_status == 303 || m_status == 307 ||
                              m_status == 308;
        // With redirects followed, a redirect status that names a Location is taken to lead on, so
        // its head is not reported; one without a Location is final and reaches the sink.
        if (redirect && m_location && m_followsRedirects) return true;
        m_reported = true;
        HttpHead head;
        head.status = m_status;
        // A chunked reply's Content-Length does not give the body length, so the head carries
        // none.
        if (!m_chunked) head.contentLength = m_length;
        if (!m_sink.OnHead(head)) {
            m_stopped = true;
            return false;
        }
        return true;
    }

    HttpSink& m_sink;
    bool m_followsRedirects;
    long m_status = 0;
    bool m_location = false;
    std::optional<std::int64_t> m_length;
    bool m_chunked = false;
    bool m_reported = false;
    bool m_stopped = false;
};

size_t OnHeaderLine(char* data, size_t size, size_t count, void* context)
{
    auto* tracker = static_cast<HeadTracker*>(context);
    const size_t total = size * count;
    // Returning anything other than the byte count it was given makes libcurl abort the transfer.
    return tracker->OnLine(std::string_view(data, total)) ? total : 0;
}

size_t OnBodyBlock(char* data, size_t size, size_t count, void* context)
{
    auto* tracker = static_cast<HeadTracker*>(context);
    const size_t total = size * count;
    // Body data that arrives before a final head was reported ends the transfer.
    if (!tracker->Reported()) return 0;
    if (!tracker->Sink().OnBody(data, total)) {
        tracker->MarkStopped();
        return 0;
    }
    return total;
}

} // namespace

HttpResult PerformHttp(const HttpRequest& request, HttpSink& sink)
{
    HttpResult result;
    CurlHandle handle;
    if (!handle.ok()) {
        result.error = "no transfer handle";
        return result;
    }
    CURL* curl = handle.get();
    handle.Prepare(request.url, request.proxy, request.connectTimeout, request.stop);
    if (request.timeLimit.count() > 0) handle.LimitTime(request.timeLimit);
    if (request.publicHostsOnly) handle.RestrictToPublicHosts();
    if (!request.agent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, request.agent.c_str());
    // The list is owned here so every early return frees it; it must outlive Perform, since the
    // handle is given only its pointer.
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const std::string& line : request.headers) {
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (grown == nullptr) {
            result.error = "out of memory";
            return result;
        }
        // curl_slist_append may return the same head node it was given, so the old pointer is
        // released before reset to keep the deleter from freeing the list that grown still uses;
        // on a null return the old list stays owned and is freed on return.
        headers.release();
        headers.reset(grown);
    }
    if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // POSTFIELDS is not copied by libcurl, so request.body must stay valid until Perform
        // returns.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    // The tracker lives on this frame and is handed to both callbacks, so it must outlive Perform.
    HeadTracker tracker(sink, true);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeaderLine);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &tracker);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBodyBlock);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &tracker);

    result.error = handle.Perform();
    result.status = handle.ResponseCode();
    // A sink's refusal surfaces from libcurl as a failed callback, so the stop is checked first
    // and its message replaces that error.
    if (tracker.Stopped()) result.error = "stopped by the receiver";
    else if (result.ok() && !tracker.Reported()) result.error = "no response";
    return result;
}

bool CappedBodySink::OnHead(const HttpHead& head)
{
    // A head that announces more than the cap ends the transfer before any body is read: a cap of
    // 1000 with Content-Length 5000 sets OverCap and returns false.
    if (head.contentLength && static_cast<std::uint64_t>(*head.contentLength) > m_maxBytes) {
        m_overCap = true;
        return false;
    }
    return true;
}

bool CappedBodySink::OnBody(const char* data, std::size_t size)
{
    // Written as a subtraction so the sum cannot overflow; m_body never grows past m_maxBytes, so
    // it never wraps. With cap 10, 8 bytes held and a block of 3, 3 > 2 and the reply is over the
    // cap.
    if (size > m_maxBytes - m_body.size()) {
        m_overCap = true;
        return false;
    }
    m_body.append(data, size);
    return true;
}

std::chrono::milliseconds TextTimeLimit(std::chrono::milliseconds requested)
{
    const std::chrono::milliseconds processWide = GetHttpTimeouts().text;
    // A requested 30 s with a process-wide 60 s gives 30 s; a requested 0 or less gives 60 s.
    return requested.count() > 0 ? std::min(requested, processWide) : processWide;
}

std::optional<std::string> FetchHttpText(const HttpRequest& request, std::size_t maxBytes, std::string* error)
{
    HttpRequest limited = request;
    limited.timeLimit = TextTimeLimit(request.timeLimit);
    CappedBodySink sink(maxBytes);
    HttpResult result = PerformHttp(limited, sink);
    // The cap is checked first because the sink's refusal also shows as a transfer error, which
    // the cap message replaces.
    if (sink.OverCap()) result.error = "reply over " + std::to_string(maxBytes) + " bytes";
    else if (result.ok() && (result.status < 200 || result.status > 299)) {
        result.error = "status " + std::to_string(result.status);
    }
    if (!result.ok()) {
        if (error != nullptr) *error = result.error;
        return std::nullopt;
    }
    return sink.Body();
}
