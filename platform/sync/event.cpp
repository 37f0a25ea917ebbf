/*
 * Implements the event: a flag under a mutex plus a condition variable, woken for all waiters in
 * manual mode and for one waiter in automatic mode.
 */
#include "platform/sync/event.h"

#include <chrono>

Event::Event(ResetMode mode, bool initiallySet) : mode_(mode), set_(initiallySet) {}

void Event::Set()
{
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    // Notifies after the lock is released, so a woken waiter need not block on the mutex again.
    if (mode_ == ResetMode::Manual)
        changed_.notify_all();
    else
        changed_.notify_one();
}

void Event::Reset()
{
    std::lock_guard lock(mutex_);
    set_ = false;
}

bool Event::Wait(std::uint32_t timeoutMs)
{
    std::unique_lock lock(mutex_);
    const auto isSet = [this] { return set_; };
    if (timeoutMs == kInfiniteWait)
        changed_.wait(lock, isSet);
    else if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), isSet))
        return false;
    // Only the wait that saw the flag set clears it, so each Set releases one wait.
    if (mode_ == ResetMode::Automatic) set_ = false;
    return true;
}
