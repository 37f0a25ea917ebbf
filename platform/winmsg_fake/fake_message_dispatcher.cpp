/*
 * Keeps the set of live fake handles, a queue of accepted posts and a log of sends under one
 * mutex. Each post wakes WaitForPosts through the condition variable, and TakePosted empties the
 * queue that WaitForPosts counts.
 */
#include "platform/winmsg_fake/fake_message_dispatcher.h"

#include <utility>

HWND FakeMessageDispatcher::CreateWindow()
{
    std::lock_guard lock(m_mutex);
    // Ids start at 1 and only grow, so no handle is null and a destroyed handle is not handed out
    // again.
    HWND hwnd = reinterpret_cast<HWND>(m_nextId++);
    m_windows.insert(hwnd);
    return hwnd;
}

void FakeMessageDispatcher::DestroyWindow(HWND hwnd)
{
    std::lock_guard lock(m_mutex);
    m_windows.erase(hwnd);
}

void FakeMessageDispatcher::SetSendHandler(SendHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_sendHandler = std::move(handler);
}

bool FakeMessageDispatcher::Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Notified under the lock: a test may destroy the double as soon as it has seen the
    // post, while a detached poster is still on its way out.
    std::lock_guard lock(m_mutex);
    if (!m_windows.contains(hwnd)) return false;
    m_posts.push_back({hwnd, msg, wParam, lParam});
    m_posted.notify_all();
    return true;
}

LRESULT FakeMessageDispatcher::Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const RecordedMessage message{hwnd, msg, wParam, lParam};
    SendHandler handler;
    {
        std::lock_guard lock(m_mutex);
        if (!m_windows.contains(hwnd)) return 0;
        m_sends.push_back(message);
        // Copied under the lock and called after it is released: the handler may call back into
        // the double, whose mutex is not recursive, and SetSendHandler may replace it meanwhile.
        handler = m_sendHandler;
    }
    return handler ? handler(message) : 0;
}

bool FakeMessageDispatcher::IsWindow(HWND hwnd)
{
    std::lock_guard lock(m_mutex);
    return m_windows.contains(hwnd);
}

std::vector<RecordedMessage> FakeMessageDispatcher::TakePosted()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_posts, {});
}

std::vector<RecordedMessage> FakeMessageDispatcher::Sent() const
{
    std::lock_guard lock(m_mutex);
    return m_sends;
}

bool FakeMessageDispatcher::WaitForPosts(std::size_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_posted.wait_for(lock, timeout, [&] { return m_posts.size() >= count; });
}
