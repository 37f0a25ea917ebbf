#include "platform/http/http_settings.h"

#include <mutex>

namespace {

struct Settings {
    std::mutex lock;
    HttpTimeouts timeouts;
    std::string trustedPem;
};

Settings& State()
{
    static Settings settings;
    return settings;
}

} // namespace

void SetHttpTimeouts(const HttpTimeouts& timeouts)
{
    std::lock_guard guard(State().lock);
    State().timeouts = timeouts;
}

HttpTimeouts GetHttpTimeouts()
{
    std::lock_guard guard(State().lock);
    return State().timeouts;
}

void SetTrustedCertificates(std::string pem)
{
    std::lock_guard guard(State().lock);
    State().trustedPem = std::move(pem);
}

std::string GetTrustedCertificates()
{
    std::lock_guard guard(State().lock);
    return State().trustedPem;
}
