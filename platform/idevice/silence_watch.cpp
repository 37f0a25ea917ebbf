/*
 * Runs one watcher thread, started by the first Begin and joined by the destructor, that sleeps on
 * the condition variable until counting is on, then sleeps out what is left of the bound and calls
 * onSilence once per work. Counting is on only while work runs, at least one wait is open and no
 * owner wait holds; m_silent sums the closed waits and m_since marks the open one. Heard, Begin,
 * SetOwnerWait(false) and SetClock reset both, and every change notifies the thread so it reads
 * the time again.
 */
#include "platform/idevice/silence_watch.h"

namespace {

std::shared_ptr<const CSilenceClock> OrSteadyClock(std::shared_ptr<const CSilenceClock> clock)
{
    return clock ? std::move(clock) : std::make_shared<const CSilenceClock>();
}

}  // namespace

CSilenceWatch::CSilenceWatch(std::chrono::milliseconds bound, std::function<void()> onSilence,
                             std::shared_ptr<const CSilenceClock> clock)
    : m_clock(OrSteadyClock(std::move(clock))), m_bound(bound), m_onSilence(std::move(onSilence))
{
}

CSilenceWatch::~CSilenceWatch()
{
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void CSilenceWatch::Begin()
{
    std::lock_guard lock(m_mutex);
    m_working = true;
    m_ownerWait = false;
    m_told = false;
    CountAnewLocked();
    if (!m_thread.joinable()) m_thread = std::thread(&CSilenceWatch::Watch, this);
    m_changed.notify_all();
}

void CSilenceWatch::End()
{
    std::lock_guard lock(m_mutex);
    m_working = false;
    m_ownerWait = false;
    m_changed.notify_all();
}

void CSilenceWatch::Heard()
{
    std::lock_guard lock(m_mutex);
    CountAnewLocked();
}

void CSilenceWatch::WaitBegins()
{
    std::lock_guard lock(m_mutex);
    const bool counting = CountingLocked();
    ++m_waits;
    // Only the step from no open wait to one starts a span: waits going 0 to 1 set m_since and
    // wake the thread, while 1 to 2 returns here.
    if (counting || !CountingLocked()) return;
    m_since = m_clock->Now();
    m_changed.notify_all();
}

void CSilenceWatch::WaitEnds()
{
    std::lock_guard lock(m_mutex);
    const bool counting = CountingLocked();
    --m_waits;
    // The span just closed joins the total, so time between waits is never counted.
    if (counting && !CountingLocked()) m_silent += m_clock->Now() - m_since;
}

void CSilenceWatch::SetOwnerWait(bool waiting)
{
    std::lock_guard lock(m_mutex);
    m_ownerWait = waiting;
    if (!waiting) CountAnewLocked();
    m_changed.notify_all();
}

bool CSilenceWatch::Silenced() const
{
    std::lock_guard lock(m_mutex);
    return m_told;
}

void CSilenceWatch::SetBound(std::chrono::milliseconds bound)
{
    std::lock_guard lock(m_mutex);
    m_bound = bound;
    m_changed.notify_all();
}

void CSilenceWatch::SetClock(std::shared_ptr<const CSilenceClock> clock)
{
    std::lock_guard lock(m_mutex);
    m_clock = OrSteadyClock(std::move(clock));
    CountAnewLocked();
    m_changed.notify_all();
}

void CSilenceWatch::Watch()
{
    std::unique_lock lock(m_mutex);
    while (!m_ending) {
        if (!CountingLocked() || m_told) {
            m_changed.wait(lock);
            continue;
        }
        // Example: bound 30 s, 12 s summed from earlier waits, the current wait 10 s old: 8 s left
        // to sleep.
        const Clock::duration left = m_bound - m_silent - (m_clock->Now() - m_since);
        if (left > Clock::duration::zero()) {
            m_changed.wait_for(lock, m_clock->Nap(left));
            continue;
        }
        m_told = true;
        // onSilence runs with m_mutex held, so it must not call back into this watch.
        m_onSilence();
    }
}
