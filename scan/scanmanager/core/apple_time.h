// Time encodings of iOS databases, turned into seconds since 1970-01-01 UTC (0 = no time).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>

// Seconds from 1970-01-01 to 2001-01-01, the epoch of Apple's "absolute time".
inline constexpr std::int64_t kAppleEpochOffset = 978307200;

// Seconds (often with a fraction) since 2001; 0 and non-finite values mean no time.
inline std::int64_t AppleSecondsToUnix(double seconds)
{
    if (!std::isfinite(seconds) || seconds == 0 || std::fabs(seconds) > 1e12) return 0;
    return static_cast<std::int64_t>(std::floor(seconds)) + kAppleEpochOffset;
}

// sms.db dates: seconds since 2001 in older files, nanoseconds since iOS 11; no second
// count of a real message exceeds 1e11, so larger values are nanoseconds.
inline std::int64_t MessageDateToUnix(std::int64_t value)
{
    if (value == 0) return 0;
    const std::int64_t seconds = std::llabs(value) > 100000000000LL ? value / 1000000000LL : value;
    return seconds + kAppleEpochOffset;
}
