// A gate that opens once, for a test and the thread it holds up (a fake device's side that
// waits until the test lets it go on, or a test that waits for the device to get somewhere).
#pragma once

#include <chrono>
#include <future>
#include <mutex>

class Latch {
public:
    void Open()
    {
        std::call_once(m_once, [this] { m_open.set_value(); });
    }
    void Wait() const { m_opened.wait(); }
    bool Ready() const { return m_opened.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

private:
    std::once_flag m_once;
    std::promise<void> m_open;
    std::shared_future<void> m_opened = m_open.get_future().share();
};
