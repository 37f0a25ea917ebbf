/*
 * Checks the HTTP/1.x readers against good and malformed input: status and header lines,
 * Content-Length values, whole responses read to the close, and the limits on a head's size and
 * header count. Each test feeds literal bytes and compares the parsed result, and a case that must
 * be rejected checks that the optional is empty. The whole-response cases run from one table in
 * which status 0 marks input that must give nothing.
 */
#include "platform/http/http_message.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(http_message, StatusAndHeaderLines)
{
    EXPECT_EQ(ParseStatusLine("HTTP/1.1 200 OK\r\n"), 200);
    EXPECT_EQ(ParseStatusLine("HTTP/1.0 404"), 404);
    EXPECT_EQ(ParseStatusLine("HTTP/2 302 \r\n"), 302);
    // The bad lines cover too few and too many status digits, non-digits, a status below 100
    // ("099"), a protocol other than HTTP and a lower-case protocol name; "HTTP/2 302 \r\n" shows
    // a trailing blank with no reason text is still accepted.
    for (const char* bad : {"", "HTTP/1.1", "HTTP/1.1 20", "HTTP/1.1 2000 OK", "HTTP/1.1 abc OK", "HTTP/1.1 099 x",
                            "ICY 200 OK", "http/1.1 200 OK"}) {
        EXPECT_FALSE(ParseStatusLine(bad)) << bad;
    }
    // Both blanks after the colon and the blank before the line end are trimmed, so the value is
    // exactly "text/plain".
    const auto header = ParseHeaderLine("Content-Type:  text/plain \r\n");
    ASSERT_TRUE(header);
    EXPECT_EQ(header->name, "Content-Type");
    EXPECT_EQ(header->value, "text/plain");
    EXPECT_TRUE(HeaderNameIs(*header, "content-TYPE"));
    EXPECT_EQ(ParseHeaderLine("HOST:127.0.0.1")->value, "127.0.0.1");
    // ": x" fails for its empty name and "Bad Name: x" because the name holds a blank.
    for (const char* bad : {"", ": x", "No colon", "Bad Name: x"}) EXPECT_FALSE(ParseHeaderLine(bad)) << bad;

    // Blanks around the digits are allowed but not between them ("12 34"); "9223372036854775808"
    // is one past INT64_MAX and must be refused, not wrapped.
    EXPECT_EQ(ParseContentLength(" 42 "), 42);
    EXPECT_EQ(ParseContentLength("9223372036854775807"), INT64_MAX);
    for (const char* bad : {"", "-1", "+1", "1e3", "0x10", "9223372036854775808", "12 34"}) {
        EXPECT_FALSE(ParseContentLength(bad)) << bad;
    }
}

TEST(http_message, WholeResponses)
{
    struct Case {
        const char* name;
        std::string bytes;
        long status;  // 0: nothing
        std::string body;
    };
    // The rows pin down the body rules: bytes past Content-Length are dropped ("hello and more"
    // gives "hello"), chunked wins over Content-Length even after "gzip,", chunk extensions
    // (";x=y") and trailers ("T: v") are skipped, and a length or chunk larger than the bytes left
    // makes the whole response nothing. The last row uses the s suffix so the literal keeps its
    // zero byte instead of ending at it.
    const Case cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello and more", 200, "hello"},
        {"to the close", "HTTP/1.0 200 OK\r\nServer: x\r\n\r\n{\"a\":1}", 200, "{\"a\":1}"},
        {"bare line feeds", "HTTP/1.1 404 Not Found\nContent-Length: 2\n\nno", 404, "no"},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;x=y\r\n{\"a\"\r\n3\r\n:1}\r\n0\r\nT: v\r\n\r\n",
         200, "{\"a\":1}"},
        {"chunked wins over length",
         "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: gzip, chunked\r\n\r\n1\r\nx\r\n0\r\n\r\n", 200, "x"},
        {"empty body", "HTTP/1.1 204 No Content\r\n\r\n", 204, ""},
        {"cut before the length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf", 0, ""},
        {"chunk cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nshort", 0, ""},
        {"no last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nx\r\n", 0, ""},
        {"chunk size not hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nx\r\n0\r\n\r\n", 0, ""},
        {"huge chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffff\r\nx\r\n", 0, ""},
        {"head never ends", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n", 0, ""},
        {"bad header", "HTTP/1.1 200 OK\r\nno colon here\r\n\r\nx", 0, ""},
        {"bad length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nx", 0, ""},
        {"no status line", "hello\r\n\r\n", 0, ""},
        {"nothing", "", 0, ""},
        {"zero bytes inside", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\na\0b"s, 200, "a\0b"s},
    };
    for (const Case& c : cases) {
        const auto response = ParseHttpResponse(c.bytes);
        // Status 0 in a row means the parser must answer nothing; status and body are not compared
        // then.
        if (c.status == 0) {
            EXPECT_FALSE(response) << c.name;
            continue;
        }
        ASSERT_TRUE(response) << c.name;
        EXPECT_EQ(response->status, c.status) << c.name;
        EXPECT_EQ(response->body, c.body) << c.name;
    }
}

TEST(http_message, HeaderBlockLimits)
{
    std::string many = "HTTP/1.1 200 OK\r\n";
    // The loop runs kMaxHeaderCount + 1 times (i from 0 through the limit), one header over the
    // count limit.
    for (std::size_t i = 0; i <= kMaxHeaderCount; ++i) many += "X-" + std::to_string(i) + ": v\r\n";
    EXPECT_FALSE(ParseHttpResponse(many + "\r\n"));

    // This one header line alone is longer than kMaxHeaderBlockBytes, so the byte limit is hit
    // with a single header.
    const std::string longHeader = "HTTP/1.1 200 OK\r\nX: " + std::string(kMaxHeaderBlockBytes, 'a') + "\r\n\r\n";
    EXPECT_FALSE(ParseHttpResponse(longHeader));
}

} // namespace
