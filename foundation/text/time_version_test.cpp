#include "foundation/text/time_version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Runs the test body in a fixed time zone and restores the previous one.
class LocalTimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
        hadTz_ = std::getenv("TZ") != nullptr;
        setenv("TZ", "Asia/Shanghai", 1);
        tzset();
    }
    void TearDown() override
    {
        if (hadTz_) setenv("TZ", saved_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

    static std::string Format(std::int64_t time, const char* format)
    {
        char buffer[kLocalTimeBufferSize];
        std::fill(buffer, buffer + sizeof buffer, 'x');
        FormatLocalTime(time, format, buffer);
        return buffer;
    }

private:
    std::string saved_;
    bool hadTz_ = false;
};

TEST_F(LocalTimeTest, FormatsInLocalTime)
{
    struct Case {
        std::int64_t time;
        const char* format;
        const char* text;
    };
    const Case cases[] = {
        {0, "%Y/%m/%d %H:%M:%S", "1970/01/01 08:00:00"},
        {1700000000, "%Y/%m/%d %H:%M", "2023/11/15 06:13"},
        {1700000000, "%Y-%m-%d", "2023-11-15"},
        {4102444799, "%Y/%m/%d %H:%M:%S", "2100/01/01 07:59:59"},  // beyond 32 bits
        {-1, "%Y", ""},
        {-1700000000, "%Y", ""},
        {1700000000, "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Format(c.time, c.format), c.text) << c.time << " " << c.format;
}

TEST_F(LocalTimeTest, FollowsTheZoneAndItsSummerTime)
{
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    EXPECT_EQ(Format(1688169600, "%H:%M %Z"), "02:00 CEST");  // 2023-07-01 00:00 UTC
    EXPECT_EQ(Format(1704067200, "%H:%M %Z"), "01:00 CET");   // 2024-01-01 00:00 UTC
}

TEST_F(LocalTimeTest, ResultThatDoesNotFitLeavesEmptyBuffer)
{
    const std::string format(200, 'Y');  // 200 literal characters fit
    EXPECT_EQ(Format(0, format.c_str()), format);
    const std::string tooLong = std::string(259, 'a') + "b";
    EXPECT_EQ(Format(0, tooLong.c_str()), "");
    const std::string longest(259, 'a');
    EXPECT_EQ(Format(0, longest.c_str()), longest);
}

TEST(CompareVersion, ComparesPartsAsNumbers)
{
    struct Case {
        const wchar_t* first;
        const wchar_t* second;
        int result;
    };
    const Case cases[] = {
        {L"1.8.8.3", L"1.8.8.3", 0},
        {L"1.9", L"1.10", -1},
        {L"1.10", L"1.9", 1},
        {L"2", L"1.99", 1},
        {L"1.0.0", L"1", 0},
        {L"1", L"1.0.1", -1},
        {L"1.0.1", L"1", 1},
        {L"1.8", L"1.8.0.0", 0},
        {L"", L"0", 0},
        {L"0", L"", 0},
        {L"", L"", 0},
        {L"", L"1.0", -1},  // no patch stored yet: any non-zero version beats it
        {L"1.2.3", L"", 1},
        {L" 1.2", L"1.2", 0},   // leading blanks skipped
        {L"1.2beta", L"1.2", 0},  // the number stops at the first non-digit
        {L"1.x", L"1.0", 0},     // no digits give 0
        {L"1.-1", L"1", 0},      // a surplus part counts only above 0
        {L"1.+3", L"1.2", 1},
        {L"01.002", L"1.2", 0},
        {L"1..2", L"1.0.2", 0},  // an empty part is 0
        {L"1.00000000000000000002", L"1.1", 1},  // a part longer than 15 characters is read whole
        {L"4294967296", L"1", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(CompareVersion(c.first, c.second), c.result) << c.first << " vs " << c.second;
}

}  // namespace
