// A waitable event with manual or automatic reset, the signalling object that workers and
// their owners share (stop requests, "job done" hand-overs).
//
// Manual reset: Set releases every waiter and the event stays set until Reset.
// Automatic reset: Set releases one waiter; the wait that succeeds resets the event, and a
// Set with no one waiting stays until the next wait takes it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class Event {
public:
    enum class ResetMode { Manual, Automatic };

    static constexpr std::uint32_t kInfiniteWait = 0xFFFFFFFF;

    explicit Event(ResetMode mode, bool initiallySet = false);

    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // True when the event was set within the time (milliseconds; kInfiniteWait waits for
    // ever, 0 only looks); false when the time ran out.
    bool Wait(std::uint32_t timeoutMs = kInfiniteWait);

private:
    const ResetMode mode_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool set_;
};
