/*
 * Tests Event from several threads, polling atomic counters and using short sleeps where the order
 * between threads matters.
 */
#include "platform/sync/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Polls until the counter reaches the value; false after ten seconds.
bool ReachesSoon(const std::atomic<int>& counter, int value)
{
    // Ten seconds only bounds a test that would otherwise hang; a correct event releases waiters
    // long before that.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (counter.load() < value) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(milliseconds(1));
    }
    return true;
}

TEST(EventTest, ManualResetReleasesEveryWaiterAndStaysSet)
{
    Event event(Event::ResetMode::Manual);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    // Waiters may reach Wait before or after Set. A manual event releases them either way.
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            if (event.Wait()) ++released;
        });
    event.Set();
    for (auto& waiter : waiters) waiter.join();
    EXPECT_EQ(released.load(), 4);
    // A manual event stays set, so repeated zero-time waits all succeed.
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.Wait(0));

    event.Reset();
    EXPECT_FALSE(event.Wait(0));
}

TEST(EventTest, AutomaticResetReleasesOneWaiterPerSet)
{
    Event event(Event::ResetMode::Automatic);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&] {
            if (event.Wait()) ++released;
        });

    event.Set();
    ASSERT_TRUE(ReachesSoon(released, 1));
    // Gives the second waiter time to be woken wrongly before the count is checked.
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(released.load(), 1) << "one Set released two waiters";

    event.Set();
    ASSERT_TRUE(ReachesSoon(released, 2));
    for (auto& waiter : waiters) waiter.join();
    // Both automatic releases consumed their Set, so the event is unset again.
    EXPECT_FALSE(event.Wait(0)) << "the released waiter did not reset the event";
}

TEST(EventTest, AutomaticSetWithoutWaiterIsKeptForOneWait)
{
    Event event(Event::ResetMode::Automatic);
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0));

    Event initiallySet(Event::ResetMode::Automatic, true);
    EXPECT_TRUE(initiallySet.Wait(0));
    EXPECT_FALSE(initiallySet.Wait(0));
}

TEST(EventTest, TimedWaitsExpireOnAnUnsetEvent)
{
    for (auto mode : {Event::ResetMode::Manual, Event::ResetMode::Automatic})
        for (std::uint32_t timeout : {0u, 1u, 40u}) {
            Event event(mode);
            const auto start = Clock::now();
            EXPECT_FALSE(event.Wait(timeout)) << timeout << " ms";
            // A wait that times out has lasted at least its timeout, including 0 and 1 ms.
            EXPECT_GE(Clock::now() - start, milliseconds(timeout)) << timeout << " ms";
        }
}

TEST(EventTest, TimedWaitEndsWhenSetFromAnotherThread)
{
    Event event(Event::ResetMode::Automatic);
    std::thread setter([&] {
        std::this_thread::sleep_for(milliseconds(20));
        event.Set();
    });
    // The long timeout only bounds the test; the wait ends once the other thread sets the event
    // after about 20 ms.
    EXPECT_TRUE(event.Wait(60000));
    setter.join();
}

}  // namespace
