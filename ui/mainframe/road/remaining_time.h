// The time a backup still needs, from a running estimate of its whole duration.
#pragma once

#include <cstdint>
#include <string>

class RemainingTimeEstimate {
public:
    // "%02d:%02d:%02d" of the time left when percent of total is done, started at start
    // (seconds since 1970) and now at now; "00:00:00" for no start, percent at most 1 or
    // beyond total. The estimate of the whole duration starts at the first computation and
    // from then on is the mean of the new figure and the old estimate; it is never reset.
    // More than 356399 seconds show 99 hours.
    std::wstring Format(float percent, float total, std::int64_t start, std::int64_t now);

private:
    double m_estimate = 0;
    bool m_started = false;
};
