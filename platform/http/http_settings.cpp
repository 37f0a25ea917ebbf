/*
 * Keeps the process-wide HTTP settings in one function-local static guarded by one mutex. Each
 * getter returns a copy made under the lock, so no caller keeps a reference into the shared state.
 */
#include "platform/http/http_settings.h"

#include <mutex>

namespace {

struct Settings {
    std::mutex lock;
    HttpTimeouts timeouts;
    std::string trustedPem;
    int publicLoopbackPort = 0;
};

// The static is built on the first call, and C++ makes that first construction thread-safe.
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

void SetPublicLoopbackPort(int port)
{
    std::lock_guard guard(State().lock);
    State().publicLoopbackPort = port;
}

int GetPublicLoopbackPort()
{
    std::lock_guard guard(State().lock);
    return State().publicLoopbackPort;
}
