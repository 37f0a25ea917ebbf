// The stall watch on an injected clock: idle limit from "cd.dat", changes deep in the tree.
#include "backup/engine/backup_stall_watch.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "foundation/settings/process_values.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"
#include "foundation/settings/window_messages.h"
#include "platform/winmsg_fake/fake_message_dispatcher.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class BackupStallWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedUserData = UserDataFolder;
        UserDataFolder = Utf8ToWide(m_folder);
        SetMessageDispatcher(&m_windows);
        m_window = m_windows.CreateWindow();
    }
    void TearDown() override
    {
        SetMessageDispatcher(nullptr);
        UserDataFolder = m_savedUserData;
    }
    void WriteSettings(const std::string& text) { std::ofstream(m_folder + "/cd.dat") << text; }
    // Posts seen so far, once `expected` have arrived (waiting up to seconds on a slow
    // machine) and the idle thread has then had many more chances to post a surplus one.
    size_t PostsAfterAWhile(size_t expected)
    {
        for (int i = 0; i < 500 && m_seen < expected; ++i) {
            std::this_thread::sleep_for(10ms);
            Collect();
        }
        std::this_thread::sleep_for(60ms);
        Collect();
        return m_seen;
    }
    void Collect()
    {
        std::vector<RecordedMessage> posted = m_windows.TakePosted();
        for (const RecordedMessage& message : posted) {
            EXPECT_EQ(message.msg, WM_BACKUP_STALLED);
            EXPECT_EQ(message.wParam, 0u);
            EXPECT_EQ(message.lParam, 0);
        }
        m_seen += posted.size();
    }
    // Waits until the watch has seen a change at the clock's current time.
    void WaitForChangeAt(const CBackupStallWatch& watch, int64_t time)
    {
        for (int i = 0; i < 500 && watch.LastChange() != time; ++i) std::this_thread::sleep_for(10ms);
        ASSERT_EQ(watch.LastChange(), time);
    }

    ScopedTempFolder m_temp;
    const std::string m_folder = m_temp.Path();
    std::wstring m_savedUserData;
    FakeMessageDispatcher m_windows;
    HWND m_window = nullptr;
    std::atomic<int64_t> m_now{1000};
    size_t m_seen = 0;
};

TEST_F(BackupStallWatchTest, IdleLimitComesFromCheckDirTimeWithDefault900Seconds)
{
    const struct {
        const char* settings;  // null: no "cd.dat"
        int64_t limitMs;
    } cases[] = {
        {"[Config]\nCheckDirTime=10\n", 10000},
        {nullptr, 900000},
        {"[Config]\nRemainTime=1\n", 900000},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.limitMs);
        fs::remove(m_folder + "/cd.dat");
        if (test.settings) WriteSettings(test.settings);
        m_now = 1000;
        m_seen = 0;
        CBackupStallWatch watch([this] { return m_now.load(); }, 2ms);
        watch.Start(m_window, Utf8ToWide(m_folder + "/root").c_str());
        m_now = 1000 + test.limitMs;
        EXPECT_EQ(PostsAfterAWhile(0), 0u);
        m_now = 1000 + test.limitMs + 1;
        EXPECT_EQ(PostsAfterAWhile(1), 1u);
        m_now = 1000 + 5 * test.limitMs;
        EXPECT_EQ(PostsAfterAWhile(1), 1u);  // once per watch
        watch.Stop();
    }
}

TEST_F(BackupStallWatchTest, ChangesAnywhereBelowTheRootCount)
{
    WriteSettings("[Config]\nCheckDirTime=10\n");
    const std::string root = m_folder + "/root";
    fs::create_directories(root + "/device/Snapshot");
    CBackupStallWatch watch([this] { return m_now.load(); }, 2ms);
    watch.Start(m_window, Utf8ToWide(root).c_str());

    m_now = 6000;
    std::ofstream(root + "/device/Snapshot/Status.plist") << "x";
    WaitForChangeAt(watch, 6000);

    // A folder made during the watch is watched too.
    m_now = 7000;
    fs::create_directories(root + "/device/ab");
    WaitForChangeAt(watch, 7000);
    m_now = 8000;
    std::ofstream(root + "/device/ab/ab12") << "data";
    WaitForChangeAt(watch, 8000);

    // The write's later events (modify, close) may reach the watch only after the clock has
    // moved on, on a loaded machine: the limit counts from the last change it saw.
    m_now = 18000;
    EXPECT_EQ(PostsAfterAWhile(0), 0u);
    const int64_t last = watch.LastChange();
    ASSERT_TRUE(last == 8000 || last == 18000) << last;
    m_now = last + 10000;
    EXPECT_EQ(PostsAfterAWhile(0), 0u);
    m_now = last + 10001;
    EXPECT_EQ(PostsAfterAWhile(1), 1u);
}

}  // namespace
