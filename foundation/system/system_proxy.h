// The system's proxy for web access. On this platform the system's proxy is the one the
// environment names for web requests (https_proxy, http_proxy, all_proxy, each also in
// upper case, in that order), as curl and the desktop's other programs take it.
#pragma once

#include <string>
#include <string_view>

struct SystemProxyConfig {
    int kind = 0;      // 0 none, 1 HTTP(S) proxy, 2 SOCKS proxy
    std::string host;  // without brackets for an IPv6 address
    int port = 0;
};

// True when the environment names a proxy.
bool IsSystemProxyEnabled();
// The first proxy the environment names; kind 0 when there is none or it cannot be read.
void GetSystemProxyConfig(SystemProxyConfig& config);
// One proxy value ("[scheme://][user[:password]@]host[:port][/]"): kind 1 for "http",
// "https" or no scheme, 2 for "socks", "socks4", "socks4a", "socks5" and "socks5h"; the
// port the value gives, else 80 (http), 443 (https) or 1080 (socks). Kind 0 for another
// scheme, a missing host or a port outside 1-65535.
SystemProxyConfig ParseProxyValue(std::string_view value);
