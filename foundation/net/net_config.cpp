/*
 * Holds one process-wide NetConfig behind a mutex. SetNetConfig replaces it whole and GetNetConfig
 * returns a copy, so a reader never sees a half-written value.
 */
#include "foundation/net/net_config.h"

#include <mutex>

namespace {

struct State {
    std::mutex lock;
    NetConfig config;
};

State& Shared()
{
    static State state;
    return state;
}

} // namespace

void SetNetConfig(NetConfig config)
{
    std::lock_guard guard(Shared().lock);
    Shared().config = std::move(config);
}

NetConfig GetNetConfig()
{
    std::lock_guard guard(Shared().lock);
    return Shared().config;
}
