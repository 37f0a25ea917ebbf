// What every network test sets for its own span and gives back afterwards: trust in the
// shared test authority (TestTlsIdentity::Shared) instead of the system's store, time-outs
// that a loaded machine never reaches by accident (tests of the time-outs shorten them
// with an environment of their own), and no proxy from the environment unless the test
// names one.
#pragma once

#include "foundation/tests/test_certs.h"
#include "platform/http/http_settings.h"

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

class NetTestEnvironment {
public:
    explicit NetTestEnvironment(std::chrono::milliseconds connect = std::chrono::milliseconds(5000),
                                std::chrono::milliseconds idle = std::chrono::milliseconds(5000),
                                std::chrono::milliseconds text = std::chrono::milliseconds(60000))
        : m_savedTimeouts(GetHttpTimeouts()), m_savedTrust(GetTrustedCertificates())
    {
        for (const char* name : kProxyVariables) {
            const char* value = std::getenv(name);
            m_savedVariables[name] = value ? std::optional<std::string>(value) : std::nullopt;
            ::unsetenv(name);
        }
        SetHttpTimeouts({connect, idle, text});
        SetTrustedCertificates(TestTlsIdentity::Shared().AuthorityPem());
    }
    ~NetTestEnvironment()
    {
        for (const auto& [name, value] : m_savedVariables) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
        SetHttpTimeouts(m_savedTimeouts);
        SetTrustedCertificates(m_savedTrust);
    }
    NetTestEnvironment(const NetTestEnvironment&) = delete;
    NetTestEnvironment& operator=(const NetTestEnvironment&) = delete;

    // Names the proxy of plain and secure addresses, as a desktop session would.
    void UseProxy(const std::string& proxyUrl) const
    {
        ::setenv("http_proxy", proxyUrl.c_str(), 1);
        ::setenv("https_proxy", proxyUrl.c_str(), 1);
    }

private:
    static constexpr const char* kProxyVariables[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                                      "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
    HttpTimeouts m_savedTimeouts;
    std::string m_savedTrust;
    std::map<std::string, std::optional<std::string>> m_savedVariables;
};
