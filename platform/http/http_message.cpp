/*
 * Parses a whole HTTP response held in memory: the status line, the header lines up to the blank
 * line, then the body. Lines may end in CRLF or a bare LF, header names compare without regard to
 * ASCII case, and blanks are spaces and tabs only. ParseHttpResponse drives the other functions.
 * It rejects a header block larger than kMaxHeaderBlockBytes or with more than kMaxHeaderCount
 * headers. It frames the body by a chunked Transfer-Encoding first, by Content-Length second, and
 * otherwise takes every remaining byte. A malformed status line, header, chunk or length makes it
 * return nullopt instead of a partial response.
 */
#include "platform/http/http_message.h"

#include <charconv>

namespace {

constexpr std::string_view kBlanks = " \t";

// Returns an empty view when text is all blanks; "  a b\t" gives "a b".
std::string_view Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// Drops at most one "\n" and then one "\r", so "abc\r\n" gives "abc" and a line ending only in
// "\r" loses it too.
std::string_view WithoutLineEnd(std::string_view line)
{
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

// Only A to Z are folded; other bytes, including non-ASCII ones, must match exactly.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

// Takes the next line (up to and without "\r\n" or "\n") off the front of text.
std::optional<std::string_view> TakeLine(std::string_view& text)
{
    const auto end = text.find('\n');
    // Without a "\n" nothing is taken and text stays as it was, so a last line lacking its end is
    // never returned.
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view line = WithoutLineEnd(text.substr(0, end + 1));
    text.remove_prefix(end + 1);
    return line;
}

bool ContainsChunked(std::string_view value)
{
    // The last coding is the one that frames the body.
    const auto comma = value.rfind(',');
    // Example: "gzip, chunked" ends in "chunked" and counts; "chunked, gzip" does not.
    const std::string_view last = Trim(comma == std::string_view::npos ? value : value.substr(comma + 1));
    return EqualsNoCase(last, "chunked");
}

} // namespace

std::optional<long> ParseStatusLine(std::string_view line)
{
    line = WithoutLineEnd(line);
    if (!line.starts_with("HTTP/")) return std::nullopt;
    const auto space = line.find(' ');
    // Needs three characters after the first space: for "HTTP/1.1 200 OK" the space is at 8 and
    // the code is "200".
    if (space == std::string_view::npos || line.size() < space + 4) return std::nullopt;
    const std::string_view code = line.substr(space + 1, 3);
    long status = 0;
    for (char c : code) {
        if (c < '0' || c > '9') return std::nullopt;
        status = status * 10 + (c - '0');
    }
    // The code must end the line or be followed by a space, so "HTTP/1.1 2000" is refused; codes
    // below 100, such as "099", are refused too.
    if (line.size() > space + 4 && line[space + 4] != ' ') return std::nullopt;
    if (status < 100) return std::nullopt;
    return status;
}

std::optional<HttpHeader> ParseHeaderLine(std::string_view line)
{
    line = WithoutLineEnd(line);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const std::string_view name = line.substr(0, colon);
    // A name with blanks, as in "Host : x", is refused rather than trimmed.
    if (name.find_first_of(" \t\r\n") != std::string_view::npos) return std::nullopt;
    return HttpHeader{std::string(name), std::string(Trim(line.substr(colon + 1)))};
}

bool HeaderNameIs(const HttpHeader& header, std::string_view name) { return EqualsNoCase(header.name, name); }

std::optional<std::int64_t> ParseContentLength(std::string_view value)
{
    value = Trim(value);
    // Digits only, so signs, "0x" and inner spaces fail; from_chars still fails on values beyond
    // int64, so an overlong number gives nullopt.
    if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::int64_t length = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
    return length;
}

std::optional<std::string> HttpResponse::Header(std::string_view name) const
{
    for (const HttpHeader& header : headers) {
        // The first header with the name wins; later duplicates are never seen.
        if (HeaderNameIs(header, name)) return header.value;
    }
    return std::nullopt;
}

std::optional<std::string> DecodeChunkedBody(std::string_view bytes)
{
    std::string body;
    while (true) {
        const auto sizeLine = TakeLine(bytes);
        if (!sizeLine) return std::nullopt;
        std::string_view digits = *sizeLine;
        if (const auto extension = digits.find(';'); extension != std::string_view::npos) {
            digits = digits.substr(0, extension);
        }
        digits = Trim(digits);
        std::uint64_t size = 0;
        // Chunk extensions after ';' are dropped and the size is hex, so "1a;name=x" gives 26.
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size, 16);
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
        if (size == 0) break;
        // A chunk longer than what is left means the reply was cut, and the parse fails.
        if (size > bytes.size()) return std::nullopt;
        body.append(bytes.data(), static_cast<std::size_t>(size));
        bytes.remove_prefix(static_cast<std::size_t>(size));
        // Each chunk's data must be followed by its own line end.
        if (bytes.starts_with("\r\n")) bytes.remove_prefix(2);
        else if (bytes.starts_with("\n")) bytes.remove_prefix(1);
        else return std::nullopt;
    }
    // Trailer lines up to the blank line; a reply cut inside them still has its whole body.
    while (const auto trailer = TakeLine(bytes)) {
        if (trailer->empty()) break;
    }
    return body;
}

std::optional<HttpResponse> ParseHttpResponse(std::string_view bytes)
{
    HttpResponse response;
    std::string_view rest = bytes;
    const auto statusLine = TakeLine(rest);
    if (!statusLine) return std::nullopt;
    const auto status = ParseStatusLine(*statusLine);
    if (!status) return std::nullopt;
    response.status = *status;
    bool ended = false;
    while (const auto line = TakeLine(rest)) {
        // Measured from the start of the buffer after each line is taken, so the status line and
        // the blank line count toward the limit.
        if (static_cast<std::size_t>(rest.data() - bytes.data()) > kMaxHeaderBlockBytes) return std::nullopt;
        if (line->empty()) {
            ended = true;
            break;
        }
        auto header = ParseHeaderLine(*line);
        // One header beyond kMaxHeaderCount fails the whole parse rather than being dropped.
        if (!header || response.headers.size() == kMaxHeaderCount) return std::nullopt;
        response.headers.push_back(std::move(*header));
    }
    // No blank line means the header block is incomplete.
    if (!ended) return std::nullopt;

    const auto encoding = response.Header("Transfer-Encoding");
    // Chunked framing is tried first, so a Content-Length sent alongside it is ignored.
    if (encoding && ContainsChunked(*encoding)) {
        auto body = DecodeChunkedBody(rest);
        if (!body) return std::nullopt;
        response.body = std::move(*body);
        return response;
    }
    if (const auto lengthText = response.Header("Content-Length")) {
        const auto length = ParseContentLength(*lengthText);
        // Bytes past the stated length are left out; fewer bytes than stated fail the parse.
        if (!length || static_cast<std::uint64_t>(*length) > rest.size()) return std::nullopt;
        response.body.assign(rest.data(), static_cast<std::size_t>(*length));
        return response;
    }
    // With neither framing header, everything after the headers is the body.
    response.body.assign(rest);
    return response;
}
