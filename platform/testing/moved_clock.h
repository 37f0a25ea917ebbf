// A clock for watches on a device's silence that stands still until the test moves it, so
// that a bound runs out where the test says (after the device fell silent, or during work the
// test makes slow) and never because the machine is slow.
#pragma once

#include <algorithm>
#include <chrono>
#include <mutex>

#include "platform/idevice/silence_watch.h"

class MovedClock final : public CSilenceClock {
public:
    Clock::time_point Now() const override
    {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    // The watch looks at the time again soon after each move.
    Clock::duration Nap(Clock::duration left) const override
    {
        return std::min<Clock::duration>(left, std::chrono::milliseconds(5));
    }
    void Move(Clock::duration by)
    {
        std::lock_guard lock(m_mutex);
        m_now += by;
    }

private:
    mutable std::mutex m_mutex;
    Clock::time_point m_now;
};
