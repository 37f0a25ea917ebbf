// The system's proxy as the environment names it: which variable wins and how each form of
// value reads.
#include "foundation/system/system_proxy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Sets the proxy variables of one case and restores the test's environment afterwards.
using Variables = std::vector<std::pair<std::string, std::string>>;

class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const Variables& values)
    {
        for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
            const char* old = std::getenv(name);
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
            ::unsetenv(name);
        }
        for (const auto& [name, value] : values) ::setenv(name.c_str(), value.c_str(), 1);
    }
    ~ProxyEnvironment()
    {
        for (const auto& [name, value] : m_saved) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

TEST(SystemProxy, ValuesReadAsTheirKindHostAndPort)
{
    struct Case {
        const char* value;
        int kind;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"http://proxy.lan:3128/", 1, "proxy.lan", 3128},
        {"proxy.lan:8080", 1, "proxy.lan", 8080},
        {"proxy.lan", 1, "proxy.lan", 80},
        {"HTTPS://user:secret@proxy.lan", 1, "proxy.lan", 443},
        {"socks5h://127.0.0.1:9050", 2, "127.0.0.1", 9050},
        {"socks://gate", 2, "gate", 1080},
        {"http://[::1]:3128", 1, "::1", 3128},
        {"ftp://proxy.lan:21", 0, "", 0},
        {"http://proxy.lan:99999", 0, "", 0},
        {"http://proxy.lan:12ab", 0, "", 0},
        {"http://:3128", 0, "", 0},
        {"http://[::1", 0, "", 0},
        {"", 0, "", 0},
    };
    for (const Case& c : cases) {
        SystemProxyConfig config = ParseProxyValue(c.value);
        EXPECT_EQ(config.kind, c.kind) << c.value;
        EXPECT_EQ(config.host, c.host) << c.value;
        EXPECT_EQ(config.port, c.port) << c.value;
    }
}

TEST(SystemProxy, TheFirstVariableThatNamesAProxyCounts)
{
    {
        ProxyEnvironment none(Variables{});
        EXPECT_FALSE(IsSystemProxyEnabled());
        SystemProxyConfig config;
        config.kind = 9;
        GetSystemProxyConfig(config);
        EXPECT_EQ(config.kind, 0);
    }
    {
        ProxyEnvironment both(Variables{{"http_proxy", "http://plain:80"}, {"HTTPS_PROXY", "http://secure:3128"}, {"https_proxy", ""}});
        EXPECT_TRUE(IsSystemProxyEnabled());
        SystemProxyConfig config;
        GetSystemProxyConfig(config);
        EXPECT_EQ(config.host, "secure");
        EXPECT_EQ(config.port, 3128);
    }
    {
        ProxyEnvironment socks(Variables{{"ALL_PROXY", "socks5://gate:1081"}});
        SystemProxyConfig config;
        GetSystemProxyConfig(config);
        EXPECT_EQ(config.kind, 2);
        EXPECT_EQ(config.host, "gate");
    }
}

}  // namespace
