// The stop of an engine call: a cut or the run's cancel shuts down the connections the call
// holds, by descriptors of its own, so that a number the library closed and the process used
// again is never shut down; a new call forgets a cut and the device's cancel, never the run's
// cancel; and a wait for the device wakes as soon as the call is told to end. A device that
// says nothing for the bound in the call's waits on it ends the call the same way, but while
// it waits on its owner; and a connection that cannot be held fails the call.
#include "backup/engine/backup_connection.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "platform/testing/moved_clock.h"

namespace {

struct SocketPair {
    SocketPair()
    {
        int fds[2] = {-1, -1};
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        own = UniqueFd(fds[0]);
        peer = UniqueFd(fds[1]);
    }
    UniqueFd own;
    UniqueFd peer;
};

TEST(CallStop, ACutShutsDownTheHeldConnectionAndNoNumberUsedAgain)
{
    CCallStop stop;
    stop.Begin();
    SocketPair held;
    ASSERT_TRUE(stop.Hold(held.own.get()));
    const int number = held.own.get();
    held.own.reset();  // closed by the library while the call still runs
    SocketPair next;   // takes the lowest free number: the one just closed
    ASSERT_EQ(next.own.get(), number);
    stop.Cut();
    char byte = 0;
    EXPECT_EQ(recv(held.peer.get(), &byte, 1, 0), 0) << "the held connection ended";
    EXPECT_EQ(WaitOnSocket(next.own.get(), 0), SocketState::kQuiet) << "the new socket of that number stands";
    EXPECT_EQ(send(next.own.get(), "x", 1, MSG_NOSIGNAL), 1);
}

// Whether the peer of a held connection saw it end.
bool Ended(const SocketPair& connection)
{
    char byte = 0;
    return recv(connection.peer.get(), &byte, 1, MSG_DONTWAIT) == 0;
}

TEST(CallStop, ACallForgetsACutAndTheDevicesCancelNeverTheRunsCancel)
{
    CCallStop stop;
    stop.Begin();
    const SocketPair early;
    ASSERT_TRUE(stop.Hold(early.own.get()));
    EXPECT_EQ(WaitForDevice(early.own.get(), stop, 0), SocketState::kQuiet);

    stop.Cut();
    EXPECT_TRUE(Ended(early));
    const SocketPair late;
    EXPECT_FALSE(stop.Hold(late.own.get())) << "a connection opened after the removal";
    EXPECT_TRUE(Ended(late)) << "ended before the call sends on it";
    EXPECT_EQ(WaitForDevice(late.own.get(), stop, 20000), SocketState::kWoken);

    stop.Begin();
    EXPECT_FALSE(stop.IsCut());
    const SocketPair next;
    EXPECT_TRUE(stop.Hold(next.own.get()));
    EXPECT_EQ(WaitForDevice(next.own.get(), stop, 0), SocketState::kQuiet);

    SocketPair closed;
    ASSERT_TRUE(stop.Hold(closed.own.get()));
    const int number = closed.own.get();
    closed.own.reset();  // by the library, the call going on
    EXPECT_FALSE(Ended(closed)) << "held by the call's own descriptor";
    stop.Release(number);
    EXPECT_TRUE(Ended(closed)) << "released: the device sees the end";

    stop.CancelCall();
    EXPECT_TRUE(stop.Cancelled());
    EXPECT_EQ(WaitForDevice(next.own.get(), stop, 20000), SocketState::kWoken);
    EXPECT_FALSE(Ended(next)) << "the device that asked keeps its connection";
    stop.Begin();
    EXPECT_FALSE(stop.Cancelled()) << "the device's cancel was its call's";

    const SocketPair last;
    ASSERT_TRUE(stop.Hold(last.own.get()));
    stop.Cancel();
    EXPECT_TRUE(Ended(last));
    for (int call = 0; call < 2; ++call) {
        stop.Begin();
        EXPECT_TRUE(stop.Cancelled());
        EXPECT_EQ(WaitForDevice(-1, stop, 20000), SocketState::kWoken);
    }
}

// The bound counts on a clock the test moves, and only in the call's waits on the device: the
// computer's own work between them counts for nothing, the waits add up until the device is
// heard, and a wait on the owner has no bound.
TEST(CallStop, OnlyTheWaitsOnTheDeviceCountItsSilenceButNotWhileItWaitsOnItsOwner)
{
    using namespace std::chrono_literals;
    constexpr auto kBound = 1000ms;
    // Long enough for the watch to look at the moved clock, had it anything to see.
    constexpr auto kLook = 50ms;
    const auto clock = std::make_shared<MovedClock>();
    CCallStop stop(kBound, clock);
    const SocketPair connection;
    {
        const CCallScope call(stop);
        ASSERT_TRUE(stop.Hold(connection.own.get()));
        clock->Move(10 * kBound);  // the computer's own work
        for (int turn = 0; turn < 3; ++turn) {
            const CDeviceWait waiting(stop.Silence());
            clock->Move(kBound / 4);
            std::this_thread::sleep_for(kLook);
        }
        EXPECT_FALSE(stop.NoAnswer()) << "three quarters of the bound in waits";
        stop.Heard();
        {
            const CDeviceWait waiting(stop.Silence());
            clock->Move(3 * kBound / 4);
            std::this_thread::sleep_for(kLook);
            EXPECT_FALSE(stop.NoAnswer()) << "the silence before the device was heard counted";
            stop.SetOwnerWait(true);
            clock->Move(3 * kBound);
            std::this_thread::sleep_for(kLook);
            EXPECT_FALSE(stop.NoAnswer()) << "a wait on the owner counted";
            stop.SetOwnerWait(false);
        }
        // Silence in a wait for the device: the wait ends, the call is told to end, and its
        // connection is shut down, once the bound has passed in it.
        auto waited = std::async(std::launch::async, [&] { return WaitForDevice(connection.own.get(), stop, 60000); });
        auto moved = 0ms;
        while (waited.wait_for(10ms) != std::future_status::ready) {
            clock->Move(kBound / 10);
            moved += kBound / 10;
        }
        const SocketState ended = waited.get();
        EXPECT_GE(moved, kBound);
        EXPECT_TRUE(ended == SocketState::kWoken || ended == SocketState::kClosed);
        EXPECT_TRUE(stop.Stopping());
        EXPECT_TRUE(stop.NoAnswer());
        EXPECT_TRUE(Ended(connection));
        const SocketPair late;
        EXPECT_FALSE(stop.Hold(late.own.get())) << "a connection opened after the silence";
    }
    // The next call begins anew, and silence between calls counts for none.
    clock->Move(2 * kBound);
    const CCallScope call(stop);
    const CDeviceWait waiting(stop.Silence());
    std::this_thread::sleep_for(kLook);
    EXPECT_FALSE(stop.NoAnswer());
    EXPECT_FALSE(stop.Stopping());
}

TEST(CallStop, AConnectionThatCannotBeHeldFailsTheCall)
{
    CCallStop stop;
    stop.Begin();
    const SocketPair connection;
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    // Every number below a lowered limit in use: no descriptor of the call's own can be had.
    rlimit lowered = limit;
    lowered.rlim_cur = static_cast<rlim_t>(connection.peer.get()) + 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::vector<UniqueFd> filler;
    for (UniqueFd next(dup(connection.own.get())); next; next = UniqueFd(dup(connection.own.get())))
        filler.push_back(std::move(next));
    const bool held = stop.Hold(connection.own.get());
    filler.clear();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_FALSE(held);
    EXPECT_TRUE(stop.HoldFailed());
    stop.Begin();
    EXPECT_FALSE(stop.HoldFailed());
    EXPECT_TRUE(stop.Hold(connection.own.get()));
}

}  // namespace
