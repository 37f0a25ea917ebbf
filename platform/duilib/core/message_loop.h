// CUiMessageLoop: the one UI thread's message queue, window table and timers, and the real
// dispatcher behind the PostMessage / SendMessage / IsWindow seam.
//
// - A window handle is the id of a live window in the table; ids are never reused, so a
//   handle of a destroyed window stays invalid for good.
// - PostMessage from any thread queues the message; it is dropped when the window dies
//   before it is handled.
// - SendMessage on the UI thread calls the window; from a worker it queues the message and
//   blocks until the UI thread has handled it (or the window died: answer 0). Every pump of
//   the queue serves it, so nested modal loops and message-pumping waits never deadlock a
//   worker that sends.
// - Timers fire only when the queue is empty, like window timers.
// This headless loop waits on its own condition variable; the display backend wakes and
// drives the same queue from its main context.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/duilib/core/ui_types.h"

namespace DuiLib {

class CWindowWnd;

// A display backend's event loop that serves this queue: the loop wakes it when work
// arrives from any thread, and nested loops iterate it instead of waiting on their own.
class IEventPump {
public:
    virtual ~IEventPump() = default;
    virtual void Wake() = 0;
    // Blocks until something (a display event or queued work) has been handled.
    virtual void Iterate() = 0;
    // Handles what is ready, waiting at most maxWait for something; true when it did.
    virtual bool IterateFor(std::chrono::milliseconds maxWait) = 0;
};

class CUiMessageLoop : public IMessageDispatcher {
public:
    // The process-wide loop; the first call installs it as the seam's dispatcher.
    static CUiMessageLoop& Get();

    // Makes the calling thread the UI thread (the first window or SetInstance does it).
    void BindUiThread();
    bool IsUiThread() const;

    // [window table: UI thread only, except IsWindow]
    HWND AddWindow(CWindowWnd* window);
    struct DroppedMessage {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    // Forgets the window: drops its queued messages and timers, answers its pending sends 0.
    // Returns the posted messages dropped, in queue order, for their payloads to be freed.
    std::vector<DroppedMessage> RemoveWindow(HWND hwnd);
    CWindowWnd* FromHandle(HWND hwnd) const;
    // The live windows, in the order they were made.
    std::vector<CWindowWnd*> Windows() const;

    bool Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool IsWindow(HWND hwnd) override;

    // Runs fn on the UI thread later (any thread may call).
    void PostTask(std::function<void()> fn);
    // Runs fn on the UI thread and waits for its result: the way a worker shows a modal box.
    // On the UI thread itself fn runs at once.
    LRESULT RunTask(std::function<LRESULT()> fn);

    void SetTimer(HWND hwnd, UINT_PTR id, unsigned milliseconds);
    void KillTimer(HWND hwnd, UINT_PTR id);

    // Handles one queued message, task or due timer, waiting at most maxWait for one. False
    // when nothing was handled (time-out, Wake, or a quit is pending).
    bool PumpOne(std::chrono::milliseconds maxWait);
    // One turn for a waiting UI thread: through the backend's loop when there is one.
    bool PumpOrIterate(std::chrono::milliseconds maxWait);
    // Pumps until done() holds or a quit is pending.
    void RunUntil(const std::function<bool()>& done);
    // A window's modal loop (ShowModal): pumps until the window is gone or a quit is pending.
    void RunModalLoop(HWND window);
    // Told, on the UI thread, the window of a modal loop that ran past the limit; the window
    // is destroyed right after, which ends its loop.
    using ModalLoopOverdue = std::function<void(HWND window)>;
    // Limits every modal loop that starts from now on (tests set a limit, so that a box that
    // nothing answers fails the test instead of holding it); an empty overdue takes the limit
    // away. None by default. UI thread only.
    void SetModalLoopLimit(std::chrono::milliseconds limit, ModalLoopOverdue overdue);
    // Ends the main loop (and every nested loop on the way out).
    void PostQuit(int code);
    bool IsQuitPending() const;
    // The main loop's end: clears the pending quit and returns its code.
    int TakeQuit();
    // Makes a waiting PumpOne return so that its caller can look at its condition again.
    void Wake();

    // Installs the backend's event loop (before any other thread uses the queue).
    void SetEventPump(IEventPump* pump);
    // Milliseconds until queued work or a timer is due: 0 when some is ready, -1 when
    // there is none at all.
    int MillisecondsToNextWork() const;

private:
    struct SendSlot;
    struct Entry {
        HWND hwnd = nullptr;
        UINT msg = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
        std::function<LRESULT()> task;
        std::shared_ptr<SendSlot> reply;
    };
    struct Timer {
        HWND hwnd = nullptr;
        UINT_PTR id = 0;
        std::chrono::milliseconds interval{0};
        std::chrono::steady_clock::time_point due;
    };

    CUiMessageLoop() = default;
    LRESULT Deliver(const Entry& entry);
    LRESULT WaitForReply(Entry entry);
    // Wakes whoever waits for work; the caller holds m_lock.
    void NotifyLocked();

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::thread::id m_uiThread;
    std::map<std::uintptr_t, CWindowWnd*> m_windows;
    std::uintptr_t m_nextId = 1;
    std::deque<Entry> m_queue;
    std::vector<Timer> m_timers;
    bool m_quitPending = false;
    int m_quitCode = 0;
    bool m_wakeRequested = false;
    IEventPump* m_pump = nullptr;
    std::chrono::milliseconds m_modalLimit{0};
    ModalLoopOverdue m_modalOverdue;
};

}  // namespace DuiLib
