/*
 * These tests run guarded calls in the test process itself. They check that each kind of fault is
 * caught with its code and address, and that a normal call runs once. They also check that no
 * blocked signal or stale record is left behind, that nested guards catch the right faults, that
 * exceptions end a guard, and that guards are kept per thread. The one case where a fault must end
 * the process runs in a forked child.
 */
#include "platform/crash/fault_guard.h"

#include "platform/crash/tests/fault_makers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

struct FaultCase {
    const char* what;
    void (*fault)();
    int signalNumber;
    std::uint32_t exceptionCode;
    const void* address;
};

// Only the real write reports an address (0x18). The raised signals carry si_code <= 0, so their
// expected address is null.
const FaultCase kFaultCases[] = {
    {"write to 0x18", [] { WriteThrough(0x18); }, SIGSEGV, kExceptionAccessViolation,
     reinterpret_cast<const void*>(0x18)},
    {"raise SIGBUS", [] { raise(SIGBUS); }, SIGBUS, kExceptionAccessViolation, nullptr},
    {"raise SIGFPE", [] { raise(SIGFPE); }, SIGFPE, kExceptionIntDivideByZero, nullptr},
    {"raise SIGILL", [] { raise(SIGILL); }, SIGILL, kExceptionIllegalInstruction, nullptr},
};

TEST(FaultGuardTest, CatchesEachFaultWithItsCodeAndAddress)
{
    for (const auto& c : kFaultCases) {
        FaultRecord fault;
        EXPECT_TRUE(RunGuarded(c.fault, fault)) << c.what;
        EXPECT_EQ(fault.signalNumber, c.signalNumber) << c.what;
        EXPECT_EQ(fault.exceptionCode, c.exceptionCode) << c.what;
        EXPECT_EQ(fault.exceptionAddress, c.address) << c.what;
    }
#if defined(__x86_64__) || defined(__i386__)
    FaultRecord fault;
    EXPECT_TRUE(RunGuarded(DivideByZero, fault));
    EXPECT_EQ(fault.exceptionCode, kExceptionIntDivideByZero);
    EXPECT_NE(fault.exceptionAddress, nullptr) << "a hardware fault reports its instruction";
#endif
}

TEST(FaultGuardTest, NormalCallRunsOnceAndReportsNoFault)
{
    int calls = 0;
    FaultRecord fault;
    // A normal return gives false and leaves the record at its default code of 0.
    EXPECT_FALSE(RunGuarded([&] { ++calls; }, fault));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(fault.exceptionCode, 0u);
}

TEST(FaultGuardTest, NothingLeaksIntoTheNextGuard)
{
    for (int round = 0; round < 3; ++round)
        for (const auto& c : kFaultCases) {
            FaultRecord fault;
            ASSERT_TRUE(RunGuarded(c.fault, fault)) << c.what << " round " << round;
            EXPECT_EQ(fault.signalNumber, c.signalNumber) << c.what;

            sigset_t blocked;
            // The handler never returns, so the caught signal would stay blocked. sigsetjmp's
            // saved mask, restored by the jump, must unblock it.
            pthread_sigmask(SIG_SETMASK, nullptr, &blocked);
            EXPECT_EQ(sigismember(&blocked, c.signalNumber), 0) << c.what << " left blocked";

            FaultRecord next;
            // A fresh guard right after a caught fault must report nothing, so no earlier record
            // or link survives.
            EXPECT_FALSE(RunGuarded([] {}, next)) << "after " << c.what;
            EXPECT_EQ(next.exceptionCode, 0u) << "after " << c.what;
        }
}

TEST(FaultGuardTest, GuardsNestAndAFaultGoesToTheInnermost)
{
    FaultRecord inner, outer;
    bool innerCaught = false;
    const bool outerCaught = RunGuarded(
        [&] {
            // When the inner guard catches 0x28 and returns, its destructor links the outer guard
            // back as the innermost one.
            innerCaught = RunGuarded([] { WriteThrough(0x28); }, inner);
            WriteThrough(0x38);  // the inner guard has ended: this one is the outer's
        },
        outer);
    EXPECT_TRUE(innerCaught);
    EXPECT_EQ(inner.exceptionAddress, reinterpret_cast<const void*>(0x28));
    EXPECT_TRUE(outerCaught);
    EXPECT_EQ(outer.exceptionAddress, reinterpret_cast<const void*>(0x38));
}

TEST(FaultGuardTest, ExceptionsPassThroughAndEndTheGuard)
{
    FaultRecord fault;
    // The exception unwinds through RunGuardedCall, and the FaultGuard destructor unlinks the
    // guard on the way out.
    EXPECT_THROW(RunGuarded([] { throw std::runtime_error("thrown"); }, fault),
                 std::runtime_error);
    // Were the thrown-through guard still linked, this fault would jump into its dead frame.
    EXPECT_TRUE(RunGuarded([] { WriteThrough(0x48); }, fault));
    EXPECT_EQ(fault.exceptionAddress, reinterpret_cast<const void*>(0x48));
}

TEST(FaultGuardTest, EachThreadFaultsIntoItsOwnGuard)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 50;
    std::vector<int> caughtOwn(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &caughtOwn] {
            // Threads 0 to 3 write to 0x100, 0x110, 0x120 and 0x130. A fault caught by another
            // thread's guard would show the wrong address and would not be counted.
            const std::uintptr_t address = 0x100 + 0x10 * static_cast<std::uintptr_t>(t);
            for (int round = 0; round < kRounds; ++round) {
                FaultRecord fault;
                if (RunGuarded([address] { WriteThrough(address); }, fault) &&
                    fault.exceptionAddress == reinterpret_cast<const void*>(address))
                    ++caughtOwn[t];
            }
        });
    for (auto& thread : threads) thread.join();
    // Every one of the 50 rounds must be caught by the thread's own guard.
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(caughtOwn[t], kRounds) << "thread " << t;
}

TEST(FaultGuardTest, AGuardOnAnotherThreadDoesNotCatch)
{
    // The child's main thread faults without a guard while a second thread sits inside one:
    // the fault must end the child, not jump into the other thread's guard.
    const int status = RunInChild([] {
        // Static, so the capture-less lambdas can reach it; atomic, because the guarded thread
        // sets it while the main thread polls it.
        static std::atomic<bool> insideGuard{false};
        std::thread guarded([] {
            FaultRecord fault;
            RunGuarded(
                [] {
                    insideGuard = true;
                    // pause() keeps this thread inside its guard for the rest of the child's life.
                    pause();
                },
                fault);
        });
        // Detached because it never returns; the main thread's fault ends the child.
        guarded.detach();
        while (!insideGuard) usleep(1000);
        // innermostGuard is thread_local and null on this thread, and no report writer is
        // installed, so the earlier default action ends the child with SIGSEGV.
        WriteThrough(0x58);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
}

}  // namespace
