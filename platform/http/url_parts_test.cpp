#include "platform/http/url_parts.h"

#include <gtest/gtest.h>

namespace {

TEST(http_url_parts, SplitsSchemeHostPortPathAndQuery)
{
    struct Case {
        const char* url;
        const char* scheme;
        const char* host;
        int port;
        const char* pathAndQuery;
        const char* hostHeader;
        const char* forLog;
    };
    const Case cases[] = {
        {"http://Example.COM/a/b.htm", "http", "example.com", 80, "/a/b.htm", "example.com", "http://example.com/a/b.htm"},
        {"https://example.com", "https", "example.com", 443, "/", "example.com", "https://example.com/"},
        {"HTTPS://127.0.0.1:8443/x?aid=8&v=1.0", "https", "127.0.0.1", 8443, "/x?aid=8&v=1.0", "127.0.0.1:8443",
         "https://127.0.0.1:8443/x"},
        {"http://[::1]:81/p?q", "http", "[::1]", 81, "/p?q", "[::1]:81", "http://[::1]:81/p"},
        {"http://h:80/", "http", "h", 80, "/", "h", "http://h/"},
    };
    for (const Case& c : cases) {
        const auto parts = CrackUrl(c.url);
        ASSERT_TRUE(parts) << c.url;
        EXPECT_EQ(parts->scheme, c.scheme) << c.url;
        EXPECT_EQ(parts->host, c.host) << c.url;
        EXPECT_EQ(parts->port, c.port) << c.url;
        EXPECT_EQ(parts->PathAndQuery(), c.pathAndQuery) << c.url;
        EXPECT_EQ(parts->HostHeader(), c.hostHeader) << c.url;
        EXPECT_EQ(parts->ForLog(), c.forLog) << c.url;
    }
}

TEST(http_url_parts, RefusesWhatIsNoWebAddress)
{
    for (const char* url : {"", "example.com/a", "ftp://example.com/a", "file:///etc/passwd", "http://",
                            "https://user:secret@example.com/", "http://exa mple.com/", "http://h:99999/"}) {
        EXPECT_FALSE(CrackUrl(url)) << url;
    }
    EXPECT_FALSE(CrackUrl(std::string_view("http://a\0b/", 11)));
}

} // namespace
