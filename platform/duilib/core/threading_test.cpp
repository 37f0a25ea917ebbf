// Workers reaching windows while the UI thread waits in modal loops, nested loops and
// message-pumping waits: posts arrive, sends are answered, modal boxes run for workers,
// and nothing deadlocks. Also built under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/duilib/core/message_loop.h"
#include "platform/duilib/core/test_support.h"

namespace DuiLib {
namespace {

using test::XmlWindow;
constexpr const wchar_t* kXml = LR"(<Window size="100,50"><VerticalLayout/></Window>)";
constexpr UINT WM_COUNT = WM_USER + 6;
constexpr UINT WM_DOUBLE = WM_USER + 7;
constexpr int kMessages = 200;

// Counts posted messages, doubles sent values, and closes on request.
class CountingWindow : public XmlWindow {
public:
    CountingWindow() : XmlWindow(kXml) {}
    LRESULT HandleCustomMessage(UINT msg, WPARAM w, LPARAM, bool& handled) override
    {
        handled = msg == WM_COUNT || msg == WM_DOUBLE;
        if (msg == WM_COUNT) ++count;
        return msg == WM_DOUBLE ? static_cast<LRESULT>(w) * 2 : 0;
    }
    int count = 0;
};

TEST(WorkerMessages, PostsAndSendsAreServedInsideAModalLoop)
{
    CountingWindow dialog;
    HWND hwnd = dialog.Create(nullptr, L"", WS_POPUP, 0);
    std::atomic<long> sum{0};
    std::thread worker([hwnd, &sum] {
        for (int i = 0; i < kMessages; ++i) {
            PostMessage(hwnd, WM_COUNT, 0, 0);
            sum += SendMessage(hwnd, WM_DOUBLE, static_cast<WPARAM>(i), 0);
        }
        PostMessage(hwnd, WM_CLOSE, 4, 0);
    });
    EXPECT_EQ(dialog.ShowModal(), 4u);
    worker.join();
    EXPECT_EQ(dialog.count, kMessages);
    EXPECT_EQ(sum.load(), static_cast<long>(kMessages) * (kMessages - 1));
}

TEST(WorkerMessages, ASendIsServedByTheInnermostOfNestedLoops)
{
    CountingWindow outer;
    HWND outerHwnd = outer.Create(nullptr, L"", WS_POPUP, 0);
    std::atomic<LRESULT> answer{0};
    std::thread worker;
    outer.onNotify = [&](TNotifyUI& msg) {
        if (msg.sType != L"windowinit") return;
        XmlWindow inner(kXml);
        inner.Create(outerHwnd, L"", WS_POPUP, 0);
        inner.onNotify = [&](TNotifyUI& m) {
            if (m.sType != L"windowinit") return;
            // The worker sends to the outer window while the inner loop runs.
            worker = std::thread([&answer, outerHwnd, innerHwnd = inner.GetHWND()] {
                answer = SendMessage(outerHwnd, WM_DOUBLE, 21, 0);
                PostMessage(innerHwnd, WM_CLOSE, 1, 0);
            });
        };
        inner.ShowModal();
        outer.Close(2);
    };
    EXPECT_EQ(outer.ShowModal(), 2u);
    worker.join();
    EXPECT_EQ(answer.load(), 42);
}

TEST(WorkerMessages, AWorkerShowsAModalBoxOnTheUiThreadAndGetsItsAnswer)
{
    std::atomic<LRESULT> answer{0};
    std::thread::id boxThread;
    std::thread worker([&] {
        answer = RunOnUiThread([&boxThread] {
            boxThread = std::this_thread::get_id();
            XmlWindow box(kXml);
            box.Create(nullptr, L"", WS_POPUP, 0);
            box.onNotify = [&box](TNotifyUI& msg) {
                if (msg.sType == L"windowinit") box.Close(6);
            };
            return static_cast<LRESULT>(box.ShowModal());
        });
        PostToUiThread([] { PostQuitMessage(0); });
    });
    CPaintManagerUI::MessageLoop();
    worker.join();
    EXPECT_EQ(answer.load(), 6);
    EXPECT_EQ(boxThread, std::this_thread::get_id());
}

TEST(WorkerMessages, ASendToAWindowThatDiesBeforeHandlingItAnswersZero)
{
    class DiesOnFirstPost : public CountingWindow {
        LRESULT HandleCustomMessage(UINT msg, WPARAM w, LPARAM l, bool& handled) override
        {
            if (msg == WM_COUNT) {
                DestroyWindow();
                handled = true;
                return 0;
            }
            return CountingWindow::HandleCustomMessage(msg, w, l, handled);
        }
    } w;
    HWND hwnd = w.Create(nullptr, L"", WS_POPUP, 0);
    std::atomic<LRESULT> answer{-1};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        PostMessage(hwnd, WM_COUNT, 0, 0);
        answer = SendMessage(hwnd, WM_DOUBLE, 5, 0);
        done = true;
        CUiMessageLoop::Get().Wake();
    });
    while (!done) PumpMessageOnce(1000);
    worker.join();
    EXPECT_EQ(answer.load(), 0);
    EXPECT_FALSE(IsWindow(hwnd));
}

// The UI thread waits for a worker while pumping (the message-pumping wait of the program):
// the worker's send is served during the wait and its end wakes the wait at once.
TEST(WorkerMessages, AMessagePumpingWaitServesSendsAndWakesWhenTheWorkerEnds)
{
    CountingWindow w;
    HWND hwnd = w.Create(nullptr, L"", WS_POPUP, 0);
    std::atomic<bool> done{false};
    std::atomic<LRESULT> answer{0};
    std::thread worker([&] {
        answer = SendMessage(hwnd, WM_DOUBLE, 50, 0);
        done = true;
        CUiMessageLoop::Get().Wake();
    });
    while (!done) PumpMessageOnce(60000);
    worker.join();
    EXPECT_EQ(answer.load(), 100);
    w.DestroyWindow();
}

}  // namespace
}  // namespace DuiLib
