// A watch on a device's silence while work with it runs: when the device has given no sign
// for the bound, the watch's thread calls onSilence once for that work. The silence counts
// only while the work waits on the device (a request, a send or a receive, CDeviceWait): the
// computer's own work between two of its messages (the disk, the files it writes) counts for
// nothing, however long it takes. A device that waits on its owner is not watched meanwhile.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// How long a device may answer nothing before work with it ends as "the device does not
// answer".
constexpr std::chrono::milliseconds kNoAnswerBound{30000};

// The time a silence watch counts in: the steady clock, or one that a test moves.
class CSilenceClock {
public:
    using Clock = std::chrono::steady_clock;
    virtual ~CSilenceClock() = default;
    virtual Clock::time_point Now() const { return Clock::now(); }
    // How long the watch sleeps at most, with left to go before the bound, until it reads the
    // time again: all of it on the steady clock.
    virtual Clock::duration Nap(Clock::duration left) const { return left; }
};

class CSilenceWatch {
public:
    // clock: null counts on the steady clock.
    CSilenceWatch(std::chrono::milliseconds bound, std::function<void()> onSilence,
                  std::shared_ptr<const CSilenceClock> clock = nullptr);
    ~CSilenceWatch();
    CSilenceWatch(const CSilenceWatch&) = delete;
    CSilenceWatch& operator=(const CSilenceWatch&) = delete;

    // The work begins (no silence counted yet), or ends.
    void Begin();
    void End();
    // The device answered (or took what was sent): its silence counts anew. Any thread.
    void Heard();
    // A wait on the device begins or ends (see CDeviceWait); nested waits count once.
    void WaitBegins();
    void WaitEnds();
    // While waiting, the silence has no bound; it counts anew from its end.
    void SetOwnerWait(bool waiting);
    // Whether onSilence ran for the work begun last: the work was cut by the silence.
    bool Silenced() const;
    // The bound of the work begun from now on.
    void SetBound(std::chrono::milliseconds bound);
    // The clock from now on (null: the steady clock); a silence being counted counts anew on
    // it, as a time of one clock says nothing on another.
    void SetClock(std::shared_ptr<const CSilenceClock> clock);

private:
    using Clock = CSilenceClock::Clock;
    // Whether the silence counts now.
    bool CountingLocked() const { return m_working && m_waits > 0 && !m_ownerWait; }
    // The silence counts from now, none of it counted before.
    void CountAnewLocked()
    {
        m_silent = Clock::duration::zero();
        m_since = m_clock->Now();
    }
    void Watch();

    std::shared_ptr<const CSilenceClock> m_clock;
    Clock::duration m_bound;
    const std::function<void()> m_onSilence;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_working = false;
    int m_waits = 0;
    bool m_ownerWait = false;
    bool m_told = false;  // onSilence ran for this work
    bool m_ending = false;
    Clock::duration m_silent{0};  // counted in waits since the last sign, before the current one
    Clock::time_point m_since;    // the current wait's count runs from here
    std::thread m_thread;         // started with the first work
};

// A wait of the work on the device, for as long as it lives; without a watch, nothing.
class CDeviceWait {
public:
    explicit CDeviceWait(CSilenceWatch* watch) : m_watch(watch)
    {
        if (m_watch) m_watch->WaitBegins();
    }
    ~CDeviceWait()
    {
        if (m_watch) m_watch->WaitEnds();
    }
    CDeviceWait(const CDeviceWait&) = delete;
    CDeviceWait& operator=(const CDeviceWait&) = delete;

private:
    CSilenceWatch* const m_watch;
};
