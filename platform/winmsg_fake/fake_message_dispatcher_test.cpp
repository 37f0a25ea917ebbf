/*
 * Exercises FakeMessageDispatcher as the target of PostPayload, TakePayload and SendMessage,
 * mostly from a worker thread. A dispatcher installed with ScopedMessageDispatcher records each
 * post and send on a window it created. PostPayload takes ownership of a heap payload: on success
 * the pointer travels in wParam until the receiver reclaims it with TakePayload, and on failure
 * PostPayload frees it itself. The tests check recorded order and contents, the answer of a send
 * handler, and that a payload is destroyed exactly once when the target window is gone or no
 * dispatcher is installed.
 */
#include "platform/winmsg_fake/fake_message_dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr UINT kProgressMessage = WM_USER + 10;
constexpr UINT kJobMessage = WM_USER + 13;

struct ProgressPayload {
    int value = 0;
    std::wstring text;
};

struct CountedPayload {
    // Counts its own destruction through a shared atomic, so a test can see how often a payload
    // was freed; the counter is atomic because the worker thread may run the destructor.
    explicit CountedPayload(std::atomic<int>& destroyed) : m_destroyed(destroyed) {}
    ~CountedPayload() { ++m_destroyed; }
    std::atomic<int>& m_destroyed;
};

TEST(FakeMainWindow, WorkerPostsPayloadsAndSendsThroughTheSeam)
{
    FakeMessageDispatcher window;
    // Installs the dispatcher for this scope; the last test leaves this out and expects every post
    // to fail.
    ScopedMessageDispatcher installed(window);
    const HWND main = window.CreateWindow();

    // The "UI thread" answers a send with a value it reads from the sender's job, which
    // stays the sender's: it is valid only during the call.
    window.SetSendHandler([](const RecordedMessage& m) {
        // wParam carries the address of the worker's local int, so the handler doubles the
        // caller's value (21 gives 42); any other message answers 0.
        return m.msg == kJobMessage ? static_cast<LRESULT>(*reinterpret_cast<const int*>(m.wParam) * 2) : 0;
    });

    LRESULT answer = 0;
    std::thread worker([&] {
        for (int i = 1; i <= 3; ++i) {
            EXPECT_TRUE(PostPayload(main, kProgressMessage, std::make_unique<ProgressPayload>(ProgressPayload{i, L"step"})));
        }
        int job = 21;
        answer = SendMessage(main, kJobMessage, reinterpret_cast<WPARAM>(&job), 0);
    });
    // Three posts are awaited before join; answer is read only after join, so the worker's write
    // to it is complete.
    ASSERT_TRUE(window.WaitForPosts(3, std::chrono::seconds(10)));
    worker.join();

    EXPECT_EQ(answer, 42);
    const auto posts = window.TakePosted();
    ASSERT_EQ(posts.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(posts[i].hwnd, main);
        EXPECT_EQ(posts[i].msg, kProgressMessage);
        // TakePayload turns wParam back into an owning pointer, freed at the end of each pass;
        // posts keep their order, so post i carries value i + 1.
        const auto payload = TakePayload<ProgressPayload>(posts[i].wParam);  // the receiver frees it
        EXPECT_EQ(payload->value, i + 1);
        EXPECT_EQ(payload->text, L"step");
    }
    ASSERT_EQ(window.Sent().size(), 1u);
    EXPECT_EQ(window.Sent()[0].msg, kJobMessage);
}

TEST(FakeMainWindow, PostToADestroyedWindowFreesThePayloadOnceOnTheSenderSide)
{
    FakeMessageDispatcher window;
    ScopedMessageDispatcher installed(window);
    const HWND main = window.CreateWindow();
    // The window is destroyed before the worker runs, so both the post and the send find no
    // window.
    window.DestroyWindow(main);
    EXPECT_FALSE(IsWindow(main));

    std::atomic<int> destroyed{0};
    std::thread worker([&] {
        // The post fails and PostPayload destroys the CountedPayload itself, which the counter
        // checks below.
        EXPECT_FALSE(PostPayload(main, kProgressMessage, std::make_unique<CountedPayload>(destroyed)));
        EXPECT_EQ(SendMessage(main, kJobMessage, 0, 0), 0);
    });
    worker.join();

    EXPECT_EQ(destroyed.load(), 1);  // freed by PostPayload, exactly once (ASan checks the rest)
    EXPECT_TRUE(window.TakePosted().empty());
    EXPECT_TRUE(window.Sent().empty());
}

TEST(FakeMainWindow, WithoutADispatcherEveryWindowIsGone)
{
    // No ScopedMessageDispatcher is installed here, so even a window this dispatcher created
    // counts as gone.
    FakeMessageDispatcher window;
    const HWND main = window.CreateWindow();
    std::atomic<int> destroyed{0};
    EXPECT_FALSE(PostPayload(main, kProgressMessage, std::make_unique<CountedPayload>(destroyed)));
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_TRUE(window.TakePosted().empty());
}

} // namespace
