/*
 * Points the log at "run.dat" in a temporary folder before each test and clears the path after it.
 * The tests cover the line's form, the cutting of long messages and paths, the unlocked line
 * written while the lock is held, cuts between multi-byte characters, and writers on several
 * threads. Contents reads the file back so each test can match it whole.
 */
#include "foundation/diagnostics/log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/diagnostics/log_unlocked.h"
#include "platform/testing/scoped_temp_folder.h"

namespace {

class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = temp_.File("run.dat");
        // Widens each byte into its own wide character, so the path keeps its text only while it
        // is ASCII.
        SetLogFilePath(std::wstring(path_.begin(), path_.end()));
    }
    // With an empty path, later lines are dropped and the unlocked descriptor is switched to
    // /dev/null.
    void TearDown() override { SetLogFilePath(L""); }
    std::string Contents() const
    {
        // Binary mode keeps the CR LF of each line as it was written.
        std::ifstream in(path_, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    ScopedTempFolder temp_;
    std::string path_;
};

TEST_F(LogTest, LineHasTimeStampHyphenMessageAndCrLf)
{
    WriteLogLine(L"device %ls: %d", L"\u00E9t\u00E9", 5);
    WriteLogLineA("%s", "");
    // The message is written as it stands, so its own CR LF comes before the log's, giving the
    // doubled break the pattern expects.
    WriteLogLineA("ends with break\r\n");
    const std::string text = Contents();
    const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d-device \xC3\xA9t\xC3\xA9: 5\r\n)"
                          R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d-\r\n)"
                          R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d-ends with break\r\n\r\n)");
    EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST_F(LogTest, LongMessagesAreCutAndPathsLimited)
{
    WriteLogLine(L"%ls", std::wstring(600, L'x').c_str());
    const std::string text = Contents();
    // The 600 characters are cut to 511 by the format buffer: 19 stamp bytes, 1 hyphen, 511 and CR
    // LF make 533 bytes.
    EXPECT_EQ(text.size(), 19u + 1 + 511 + 2);

    // The folder prefix plus 300 characters is longer than 259, so SetLogFilePath keeps only the
    // first 259.
    const std::string longPath = temp_.File(std::string(300, 'p'));
    SetLogFilePath(std::wstring(longPath.begin(), longPath.end()));
    EXPECT_EQ(GetLogFilePath().size(), 259u);
}

// The line of the process's forced end: written while another thread holds the log's lock,
// in the same form, with the local time of its writing, into the file of the path set last.
TEST_F(LogTest, TheUnlockedLineNeedsNoLockAndKeepsTheLinesForm)
{
    auto now = [] {
        const std::time_t seconds = std::time(nullptr);
        std::tm local{};
        localtime_r(&seconds, &local);
        char text[32] = {};
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
        return std::string(text);
    };
    const std::string later = temp_.File("later.dat");
    // Setting a second path must move the unlocked descriptor onto later.dat's file, which the
    // empty run.dat checked below confirms.
    SetLogFilePath(std::wstring(later.begin(), later.end()));
    const std::string before = now();
    {
        // Holding the non-recursive lock here stands for a stuck thread; a write that took the
        // lock would block on this thread.
        const std::lock_guard<std::mutex> held(LogLock());
        WriteLogLineUnlocked("the end was forced");
    }
    const std::string after = now();
    EXPECT_EQ(Contents(), "");
    const std::string text = ScopedTempFolder::Read(later);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, std::regex(R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)-the end was forced\r\n)")))
        << text;
    // Stamps of the same fixed width compare as strings in time order, so the integer-formatted
    // stamp must fall between the two strftime readings.
    EXPECT_LE(before, match[1].str());
    EXPECT_LE(match[1].str(), after);
}

TEST_F(LogTest, MultiByteMessagesStayWithinTheLineAndWholeCharacters)
{
    // 511 characters make 1533 bytes, cut to the 541-byte limit at a character edge: 180
    // characters, or 540 bytes.
    WriteLogLine(L"%ls", std::wstring(511, L'\u4E2D').c_str());  // 3 bytes each in UTF-8
    const std::string text = Contents();
    const std::size_t message = text.size() - 19 - 1 - 2;
    EXPECT_LE(message, 541u);
    EXPECT_EQ(message % 3, 0u);
}

TEST_F(LogTest, ConcurrentWritersNeverInterleaveLines)
{
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < 200; ++i) WriteLogLineA("writer %d line %d %s", t, i, "payload");
        });
    for (auto& w : writers) w.join();
    std::istringstream in(Contents());
    std::string line;
    int count = 0;
    // getline splits at LF and leaves the CR at the end of each line.
    const std::regex shape(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d-writer \d line \d+ payload\r)");
    while (std::getline(in, line)) {
        EXPECT_TRUE(std::regex_match(line, shape)) << line;
        ++count;
    }
    // 4 threads times 200 lines; a lost or merged line changes the count or breaks the pattern.
    EXPECT_EQ(count, 800);
}

TEST(LogWithoutPath, LinesBeforeStartUpAreDropped)
{
    // There is no fixture here, so the path is cleared by hand; AppendLine returns before opening
    // any file.
    SetLogFilePath(L"");
    WriteLogLineA("nowhere");  // must not crash or create a file
    EXPECT_TRUE(GetLogFilePath().empty());
}

}  // namespace
