// Reading HTTP/1.x messages as servers send them: status lines, header lines, lengths,
// chunked bodies, and a whole response read up to the close of its connection. The input
// is outside data: every function reads only within the bytes it is given and answers
// "nothing" for anything malformed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct HttpHeader {
    std::string name;
    std::string value;  // without surrounding blanks
};

// Limits of what a reply may hold before it counts as malformed.
inline constexpr std::size_t kMaxHeaderBlockBytes = 64 * 1024;
inline constexpr std::size_t kMaxHeaderCount = 256;

// "HTTP/1.1 200 OK" (line end optional): the status, 100 to 999.
std::optional<long> ParseStatusLine(std::string_view line);
// "Name: value" (line end optional); the name may not be empty or hold blanks.
std::optional<HttpHeader> ParseHeaderLine(std::string_view line);
// Header names compare without regard to ASCII case.
bool HeaderNameIs(const HttpHeader& header, std::string_view name);
// A Content-Length value: decimal digits only, at most 2^63-1.
std::optional<std::int64_t> ParseContentLength(std::string_view value);

struct HttpResponse {
    long status = 0;
    std::vector<HttpHeader> headers;
    std::string body;
    // The first header of that name, or nothing.
    std::optional<std::string> Header(std::string_view name) const;
};

// A whole response as read until the server closed the connection: the body by its
// Content-Length (more bytes are ignored), chunked (trailers skipped) or, with neither,
// everything after the head. Nothing when the head is malformed or the body is cut short.
std::optional<HttpResponse> ParseHttpResponse(std::string_view bytes);

// The body of a chunked message; nothing when it is malformed or has no last chunk.
std::optional<std::string> DecodeChunkedBody(std::string_view bytes);
