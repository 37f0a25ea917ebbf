/*
 * Implements the UI thread's queue: windows are ids in a map behind one mutex, posts, cross-thread
 * sends and tasks share one deque, and timers are a vector scanned for the earliest due time. A
 * worker's Send or RunTask queues an Entry holding a shared SendSlot and sleeps on it. PumpOne
 * delivers that entry on the UI thread and answers the slot, or RemoveWindow answers it with 0.
 * PumpOne prefers queued work to a pending quit, a wake request or a due timer. Every change to
 * the queue calls NotifyLocked, so a waiting PumpOne or the installed event pump looks again.
 */
#include "platform/duilib/core/message_loop.h"

#include <algorithm>

#include "platform/duilib/core/window.h"

namespace DuiLib {

// The slot is shared by the waiting sender and its queued entry and has its own mutex, so the
// sender never holds m_lock while it sleeps. The answered flag also covers an Answer that arrives
// before the wait begins.
struct CUiMessageLoop::SendSlot {
    std::mutex lock;
    std::condition_variable done;
    bool answered = false;
    LRESULT result = 0;

    void Answer(LRESULT r)
    {
        std::lock_guard<std::mutex> guard(lock);
        result = r;
        answered = true;
        done.notify_all();
    }
};

namespace {

// Handles are table ids cast to pointers. Since ids start at 1, a null HWND never names a window.
std::uintptr_t IdOf(HWND hwnd) { return reinterpret_cast<std::uintptr_t>(hwnd); }
HWND HandleOf(std::uintptr_t id) { return reinterpret_cast<HWND>(id); }

}  // namespace

CUiMessageLoop& CUiMessageLoop::Get()
{
    // A function-local static is initialised once even when threads race, so the dispatcher is
    // installed exactly once.
    static CUiMessageLoop* loop = [] {
        // Lives for the whole process: workers may reach it until the very end.
        auto* created = new CUiMessageLoop();
        SetMessageDispatcher(created);
        return created;
    }();
    return *loop;
}

void CUiMessageLoop::BindUiThread()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_uiThread = std::this_thread::get_id();
}

bool CUiMessageLoop::IsUiThread() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_uiThread == std::this_thread::get_id();
}

HWND CUiMessageLoop::AddWindow(CWindowWnd* window)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // If BindUiThread was never called, the thread that makes the first window becomes the UI
    // thread.
    if (m_uiThread == std::thread::id()) m_uiThread = std::this_thread::get_id();
    // Ids only ever increase, so a handle is never reused.
    std::uintptr_t id = m_nextId++;
    m_windows[id] = window;
    return HandleOf(id);
}

std::vector<CUiMessageLoop::DroppedMessage> CUiMessageLoop::RemoveWindow(HWND hwnd)
{
    std::vector<std::shared_ptr<SendSlot>> orphans;
    std::vector<DroppedMessage> dropped;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_windows.erase(IdOf(hwnd));
        std::erase_if(m_timers, [hwnd](const Timer& t) { return t.hwnd == hwnd; });
        std::erase_if(m_queue, [hwnd, &orphans, &dropped](const Entry& e) {
            if (e.hwnd != hwnd) return false;
            if (e.reply) orphans.push_back(e.reply);
            else dropped.push_back(DroppedMessage{e.msg, e.wParam, e.lParam});
            return true;
        });
    }
    // Pending sends are answered only after m_lock is released; each of those senders then returns
    // 0.
    for (const auto& slot : orphans) slot->Answer(0);
    return dropped;
}

std::vector<CWindowWnd*> CUiMessageLoop::Windows() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<CWindowWnd*> windows;
    for (const auto& [id, window] : m_windows) windows.push_back(window);
    return windows;
}

CWindowWnd* CUiMessageLoop::FromHandle(HWND hwnd) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_windows.find(IdOf(hwnd));
    return it == m_windows.end() ? nullptr : it->second;
}

bool CUiMessageLoop::Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A post to a handle that is not in the table fails at once and is never queued.
    if (m_windows.count(IdOf(hwnd)) == 0) return false;
    m_queue.push_back(Entry{hwnd, msg, wParam, lParam, {}, {}});
    NotifyLocked();
    return true;
}

LRESULT CUiMessageLoop::Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // On the UI thread the window is called directly, because queuing would leave the thread
    // waiting on itself.
    if (IsUiThread()) {
        CWindowWnd* window = FromHandle(hwnd);
        return window != nullptr ? window->RouteMessage(msg, wParam, lParam) : 0;
    }
    return WaitForReply(Entry{hwnd, msg, wParam, lParam, {}, {}});
}

bool CUiMessageLoop::IsWindow(HWND hwnd)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_windows.count(IdOf(hwnd)) != 0;
}

void CUiMessageLoop::PostTask(std::function<void()> fn)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Tasks carry a null hwnd, so RemoveWindow never drops them. The wrapper answers 0.
    m_queue.push_back(Entry{nullptr, 0, 0, 0, [fn = std::move(fn)] { fn(); return LRESULT{0}; }, {}});
    NotifyLocked();
}

LRESULT CUiMessageLoop::RunTask(std::function<LRESULT()> fn)
{
    if (IsUiThread()) return fn();
    return WaitForReply(Entry{nullptr, 0, 0, 0, std::move(fn), {}});
}

LRESULT CUiMessageLoop::WaitForReply(Entry entry)
{
    auto slot = std::make_shared<SendSlot>();
    entry.reply = slot;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The liveness check and the push happen under one lock. Either the send is refused with
        // 0, or it is queued where a later RemoveWindow will answer it.
        if (entry.hwnd != nullptr && m_windows.count(IdOf(entry.hwnd)) == 0) return 0;
        m_queue.push_back(std::move(entry));
        NotifyLocked();
    }
    std::unique_lock<std::mutex> wait(slot->lock);
    slot->done.wait(wait, [&slot] { return slot->answered; });
    return slot->result;
}

void CUiMessageLoop::SetTimer(HWND hwnd, UINT_PTR id, unsigned milliseconds)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_windows.count(IdOf(hwnd)) == 0) return;
    // Setting an existing hwnd/id pair replaces that timer. Zero milliseconds becomes 1, and the
    // first firing comes one interval from now.
    std::erase_if(m_timers, [hwnd, id](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    auto interval = std::chrono::milliseconds(std::max(1u, milliseconds));
    m_timers.push_back(Timer{hwnd, id, interval, std::chrono::steady_clock::now() + interval});
    NotifyLocked();
}

void CUiMessageLoop::KillTimer(HWND hwnd, UINT_PTR id)
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::erase_if(m_timers, [hwnd, id](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
}

LRESULT CUiMessageLoop::Deliver(const Entry& entry)
{
    if (entry.task) return entry.task();
    CWindowWnd* window = FromHandle(entry.hwnd);
    // A message whose window died after it was dequeued yields 0.
    return window != nullptr ? window->RouteMessage(entry.msg, entry.wParam, entry.lParam) : 0;
}

bool CUiMessageLoop::PumpOne(std::chrono::milliseconds maxWait)
{
    auto deadline = std::chrono::steady_clock::now() + maxWait;
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        if (!m_queue.empty()) {
            Entry entry = std::move(m_queue.front());
            m_queue.pop_front();
            // The entry is moved out and the lock released before delivery. The handler may post,
            // send or set timers, which all take m_lock.
            lock.unlock();
            LRESULT result = Deliver(entry);
            if (entry.reply) entry.reply->Answer(result);
            return true;
        }
        // The queue is checked first, so queued work, including workers' sends, is still served
        // while a quit is pending. Timers are not.
        if (m_quitPending) return false;
        if (m_wakeRequested) {
            // A wake is consumed by the first PumpOne that sees it.
            m_wakeRequested = false;
            return false;
        }
        auto now = std::chrono::steady_clock::now();
        auto next = std::min_element(m_timers.begin(), m_timers.end(),
                                     [](const Timer& a, const Timer& b) { return a.due < b.due; });
        if (next != m_timers.end() && next->due <= now) {
            // The next due time counts from now, not from the old due time, so a late timer does
            // not fire in a burst. For example, a 100 ms timer served 250 ms late next fires 100
            // ms after this firing.
            next->due = now + next->interval;
            HWND hwnd = next->hwnd;
            UINT_PTR id = next->id;
            lock.unlock();
            Deliver(Entry{hwnd, WM_TIMER, id, 0, {}, {}});
            return true;
        }
        if (now >= deadline) return false;
        // The wait sleeps until the deadline or the earliest timer, whichever comes first.
        // NotifyLocked ends it sooner.
        auto until = next != m_timers.end() ? std::min(deadline, next->due) : deadline;
        m_wake.wait_until(lock, until);
    }
}

void CUiMessageLoop::RunUntil(const std::function<bool()>& done)
{
    while (!done() && !IsQuitPending()) {
        if (m_pump != nullptr) m_pump->Iterate();
        else PumpOne(std::chrono::hours(1));
    }
}

void CUiMessageLoop::RunModalLoop(HWND window)
{
    // The callback is copied, so changing the limit during this loop does not affect it.
    const ModalLoopOverdue overdue = m_modalOverdue;
    if (!overdue) return RunUntil([this, window] { return !IsWindow(window); });
    const auto deadline = std::chrono::steady_clock::now() + m_modalLimit;
    while (IsWindow(window) && !IsQuitPending()) {
        // Rounding up keeps a fraction of a millisecond from counting as 0: 0.4 ms left becomes 1
        // ms.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() > 0) {
            PumpOrIterate(left);
            continue;
        }
        overdue(window);
        // If the callback already destroyed the window, FromHandle returns null. Either way
        // IsWindow is false next and the loop ends.
        if (CWindowWnd* open = FromHandle(window)) open->DestroyWindow();
    }
}

void CUiMessageLoop::SetModalLoopLimit(std::chrono::milliseconds limit, ModalLoopOverdue overdue)
{
    m_modalLimit = limit;
    m_modalOverdue = std::move(overdue);
}

bool CUiMessageLoop::PumpOrIterate(std::chrono::milliseconds maxWait)
{
    return m_pump != nullptr ? m_pump->IterateFor(maxWait) : PumpOne(maxWait);
}

void CUiMessageLoop::NotifyLocked()
{
    // Both are notified because either the headless wait or the backend's loop may be the one
    // sleeping.
    m_wake.notify_all();
    if (m_pump != nullptr) m_pump->Wake();
}

void CUiMessageLoop::SetEventPump(IEventPump* pump)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_pump = pump;
}

int CUiMessageLoop::MillisecondsToNextWork() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_queue.empty()) return 0;
    if (m_timers.empty()) return -1;
    auto next = std::min_element(m_timers.begin(), m_timers.end(),
                                 [](const Timer& a, const Timer& b) { return a.due < b.due; });
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(next->due - std::chrono::steady_clock::now());
    // A timer that is already overdue clamps to 0 rather than going negative.
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, wait.count()));
}

void CUiMessageLoop::PostQuit(int code)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_quitPending = true;
    m_quitCode = code;
    NotifyLocked();
}

bool CUiMessageLoop::IsQuitPending() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_quitPending;
}

int CUiMessageLoop::TakeQuit()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The quit is cleared so that a later main loop can run again.
    m_quitPending = false;
    return m_quitCode;
}

void CUiMessageLoop::Wake()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_wakeRequested = true;
    NotifyLocked();
}

}  // namespace DuiLib
