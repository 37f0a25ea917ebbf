// The flag bytes the program writes into the scan library's records (checked, hidden,
// selected, the bits of WeChat flags) are shared between the UI thread, the search worker
// and the export thread without a lock: each access is one relaxed atomic byte access.
#pragma once

#include <atomic>
#include <cstdint>

inline bool FlagSet(const std::uint8_t& flag)
{
    return std::atomic_ref<std::uint8_t>(const_cast<std::uint8_t&>(flag)).load(std::memory_order_relaxed) != 0;
}

inline void SetFlag(std::uint8_t& flag, bool value)
{
    std::atomic_ref<std::uint8_t>(flag).store(value ? 1 : 0, std::memory_order_relaxed);
}

inline bool BitsSet(const std::uint8_t& flags, std::uint8_t bits)
{
    return (std::atomic_ref<std::uint8_t>(const_cast<std::uint8_t&>(flags)).load(std::memory_order_relaxed) & bits) != 0;
}

// Sets or clears the bits and leaves the others of the byte as they are.
inline void SetBits(std::uint8_t& flags, std::uint8_t bits, bool value)
{
    std::atomic_ref<std::uint8_t> shared(flags);
    if (value) {
        shared.fetch_or(bits, std::memory_order_relaxed);
    } else {
        shared.fetch_and(static_cast<std::uint8_t>(~bits), std::memory_order_relaxed);
    }
}
