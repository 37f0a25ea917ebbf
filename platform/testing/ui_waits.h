// Every wait of a test of windows ends by a deadline, and a wait that ends in vain names the
// windows still open with their texts: a box that nothing answers fails the test at once
// instead of holding it until CTest's limit.
// - ModalLoopDeadline: while it lives, a modal loop that runs past its limit fails the test
//   and its window is closed, so that the test goes on to its end.
// - WaitResult: what a wait for a condition came to; true when the condition held, else, in
//   an assertion, the windows open when the time was up.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>

#include "platform/duilib/core/message_loop.h"
#include "platform/duilib/core/test_support.h"
#include "platform/duilib/core/window.h"
#include "platform/text/utf.h"

namespace DuiLib::test {

class ModalLoopDeadline {
public:
    // Longer than any wait of a test, and well within CTest's limit of a test of windows.
    static constexpr std::chrono::seconds kLimit{120};

    explicit ModalLoopDeadline(std::chrono::milliseconds limit = kLimit)
    {
        CUiMessageLoop::Get().SetModalLoopLimit(limit, [limit](HWND window) {
            CWindowWnd* open = WindowFromHandle(window);
            ADD_FAILURE() << "nothing answered the modal window "
                          << (open != nullptr ? WideToUtf8(open->GetWindowClassName()) : std::string("?")) << " in "
                          << limit.count() << " ms; it is closed now. The windows open:" << DescribeOpenWindows();
        });
    }
    ~ModalLoopDeadline() { CUiMessageLoop::Get().SetModalLoopLimit({}, {}); }
    ModalLoopDeadline(const ModalLoopDeadline&) = delete;
    ModalLoopDeadline& operator=(const ModalLoopDeadline&) = delete;
};

class WaitResult {
public:
    static WaitResult Held() { return WaitResult(true, {}); }
    // The windows open now, named.
    static WaitResult TimedOut() { return WaitResult(false, DescribeOpenWindows()); }

    operator bool() const { return m_held; }
    operator ::testing::AssertionResult() const
    {
        if (m_held) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the wait ended without its condition; the windows open:" << m_windows;
    }

private:
    WaitResult(bool held, std::string windows) : m_held(held), m_windows(std::move(windows)) {}
    bool m_held;
    std::string m_windows;
};

}  // namespace DuiLib::test
