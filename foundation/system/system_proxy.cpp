#include "foundation/system/system_proxy.h"

#include <charconv>
#include <cstdlib>

namespace {

// The environment's proxy variables in the order web clients consult them.
constexpr const char* kProxyVariables[] = {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"};

std::string_view FirstProxyValue()
{
    for (const char* name : kProxyVariables) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

}  // namespace

SystemProxyConfig ParseProxyValue(std::string_view value)
{
    SystemProxyConfig config;
    std::string scheme = "http";
    if (std::size_t sep = value.find("://"); sep != std::string_view::npos) {
        scheme = Lower(value.substr(0, sep));
        value.remove_prefix(sep + 3);
    }
    int kind = 0;
    int defaultPort = 0;
    if (scheme == "http") kind = 1, defaultPort = 80;
    else if (scheme == "https") kind = 1, defaultPort = 443;
    else if (scheme == "socks" || scheme == "socks4" || scheme == "socks4a" || scheme == "socks5" || scheme == "socks5h")
        kind = 2, defaultPort = 1080;
    if (kind == 0) return config;
    value = value.substr(0, value.find('/'));
    if (std::size_t at = value.rfind('@'); at != std::string_view::npos) value.remove_prefix(at + 1);
    std::string_view host = value;
    std::string_view port;
    if (!value.empty() && value.front() == '[') {
        std::size_t close = value.find(']');
        if (close == std::string_view::npos) return config;
        host = value.substr(1, close - 1);
        std::string_view rest = value.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return config;
            port = rest.substr(1);
        }
    } else if (std::size_t colon = value.rfind(':'); colon != std::string_view::npos) {
        host = value.substr(0, colon);
        port = value.substr(colon + 1);
    }
    int number = defaultPort;
    if (!port.empty()) {
        auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
        if (error != std::errc() || end != port.data() + port.size()) return config;
    }
    if (host.empty() || number < 1 || number > 65535) return config;
    config.kind = kind;
    config.host = std::string(host);
    config.port = number;
    return config;
}

bool IsSystemProxyEnabled() { return !FirstProxyValue().empty(); }

void GetSystemProxyConfig(SystemProxyConfig& config) { config = ParseProxyValue(FirstProxyValue()); }
