// A stand-in for the windows behind the message seam, for tests of workers that report to
// the main window before that window exists.
//
// It owns fake window handles, records every message posted or sent to a live window (from
// any thread), answers sends with a programmable handler and can destroy a window: posts to
// it then fail, so a PostPayload caller keeps and frees its payload. Accepted posts hand
// their payloads to the double; a test takes them with TakePosted and frees them with
// TakePayload, as the real receiver would.
#pragma once

#include "platform/winmsg/window_message.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <cstdint>
#include <set>
#include <vector>

struct RecordedMessage {
    HWND hwnd = nullptr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

class FakeMessageDispatcher : public IMessageDispatcher {
public:
    using SendHandler = std::function<LRESULT(const RecordedMessage&)>;

    // A new live window; handles are ids, never pointers.
    HWND CreateWindow();
    void DestroyWindow(HWND hwnd);

    // Answers every later send to a live window (the default answers 0). Runs on the
    // sender's thread, outside the double's lock.
    void SetSendHandler(SendHandler handler);

    bool Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool IsWindow(HWND hwnd) override;

    // The accepted posts so far, in order, removed from the double.
    std::vector<RecordedMessage> TakePosted();
    // Every send to a live window so far, in order.
    std::vector<RecordedMessage> Sent() const;
    // Waits until at least count posts are waiting; false on time-out.
    bool WaitForPosts(std::size_t count, std::chrono::milliseconds timeout);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_posted;
    std::set<HWND> m_windows;
    std::uintptr_t m_nextId = 1;
    std::vector<RecordedMessage> m_posts;
    std::vector<RecordedMessage> m_sends;
    SendHandler m_sendHandler;
};

// Installs the double as the process-wide dispatcher for one scope.
class ScopedMessageDispatcher {
public:
    explicit ScopedMessageDispatcher(IMessageDispatcher& dispatcher) { SetMessageDispatcher(&dispatcher); }
    ~ScopedMessageDispatcher() { SetMessageDispatcher(nullptr); }
    ScopedMessageDispatcher(const ScopedMessageDispatcher&) = delete;
    ScopedMessageDispatcher& operator=(const ScopedMessageDispatcher&) = delete;
};
