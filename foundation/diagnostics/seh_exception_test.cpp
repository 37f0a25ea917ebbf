/*
 * Checks that faults made inside RunWithSeTranslator come back as CSEHException with the expected
 * code and address. It also checks that a call without a fault runs once and throws nothing, and
 * that catch (...) catches the exception as well.
 */
#include "foundation/diagnostics/seh_exception.h"

#include "platform/crash/tests/fault_makers.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(SehExceptionTest, FaultsBecomeCSEHExceptionWithTheWindowsCode)
{
    struct {
        const char* what;
        void (*fault)();
        std::uint32_t exceptionCode;
        const void* address;
    } const cases[] = {
        {"null-page write", [] { WriteThrough(0x8); }, 0xC0000005,
         reinterpret_cast<const void*>(0x8)},
        {"raise SIGFPE", [] { raise(SIGFPE); }, 0xC0000094, nullptr},
        {"raise SIGILL", [] { raise(SIGILL); }, 0xC000001D, nullptr},
    };
    // Each case has its own try, so a case that throws nothing is reported and the loop goes on;
    // the raised signals expect a null address.
    for (const auto& c : cases) {
        try {
            RunWithSeTranslator(c.fault);
            ADD_FAILURE() << c.what << ": nothing thrown";
        } catch (const CSEHException& exception) {
            EXPECT_EQ(exception.GetExceptionCode(), c.exceptionCode) << c.what;
            EXPECT_EQ(exception.GetExceptionAddress(), c.address) << c.what;
        }
    }
}

TEST(SehExceptionTest, CallWithoutFaultThrowsNothing)
{
    int calls = 0;
    EXPECT_NO_THROW(RunWithSeTranslator([&] { ++calls; }));
    EXPECT_EQ(calls, 1);
}

TEST(SehExceptionTest, CatchAllHandlersCatchItToo)
{
    bool caught = false;
    try {
        RunWithSeTranslator([] { WriteThrough(0x10); });
    } catch (...) {
        caught = true;
    }
    EXPECT_TRUE(caught);
}

}  // namespace
