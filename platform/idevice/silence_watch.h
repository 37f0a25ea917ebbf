// A watch on a device's silence while work with it runs: when the device has given no sign
// for the bound, the watch's thread calls onSilence once for that work. A device that waits
// on its owner is not watched meanwhile.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// How long a device may answer nothing before work with it ends as "the device does not
// answer".
constexpr std::chrono::milliseconds kNoAnswerBound{30000};

class CSilenceWatch {
public:
    CSilenceWatch(std::chrono::milliseconds bound, std::function<void()> onSilence);
    ~CSilenceWatch();
    CSilenceWatch(const CSilenceWatch&) = delete;
    CSilenceWatch& operator=(const CSilenceWatch&) = delete;

    // The work begins (the device's silence counts from now), or ends.
    void Begin();
    void End();
    // The device answered (or took what was sent). Any thread.
    void Heard() const;
    // While waiting, the silence has no bound; it counts anew from its end.
    void SetOwnerWait(bool waiting);
    // Whether onSilence ran for the work begun last: the work was cut by the silence.
    bool Silenced() const;
    // The bound of the work begun from now on.
    void SetBound(std::chrono::milliseconds bound);

private:
    void Watch();

    std::chrono::steady_clock::duration m_bound;
    const std::function<void()> m_onSilence;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_working = false;
    bool m_ownerWait = false;
    bool m_told = false;  // onSilence ran for this work
    bool m_ending = false;
    mutable std::atomic<std::chrono::steady_clock::rep> m_heard{0};
    std::thread m_thread;  // started with the first work
};
