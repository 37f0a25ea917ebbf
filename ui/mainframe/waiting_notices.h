// The notices of the main window that wait for their turn. A notice that a worker's report,
// a timer or a device brings never opens over a box, question or dialog open over the window:
// it waits until that is closed and then shows, after the notices that came before it. A
// waiting notice that a later event makes pointless is dropped instead of shown.
#pragma once

#include <deque>
#include <functional>

// What makes a waiting notice pointless.
enum class NoticeLapse {
    kNever,             // said whatever happens meanwhile
    kWhenDeviceGoes,    // about the connected device (its prompt pages close when it goes)
    kWhenDeviceArrives, // tells that the device went
};

class WaitingNotices {
public:
    using Notice = std::function<void()>;

    void Add(Notice notice, NoticeLapse lapse);
    // The first one, taken out; an empty function when none waits.
    Notice TakeFirst();
    bool Empty() const { return m_waiting.empty(); }
    // Drops the ones that the event makes pointless.
    void Drop(NoticeLapse lapse);
    void Clear() { m_waiting.clear(); }

private:
    struct Waiting {
        Notice notice;
        NoticeLapse lapse;
    };
    std::deque<Waiting> m_waiting;
};
