// The voice-note player buffer by buffer into a fake sink: sizes at the buffer boundary, an
// empty and a missing file, no output, stop at a boundary after the player is gone, the
// file deleted once.
#include "dialogs/media/pcm_wave_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Notes every write; a gate, when closed, holds the first write until it is opened.
struct SinkJournal {
    // Shared by the test and every FakeSink made from it. All fields are read and written under
    // this lock.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::size_t> writes;
    std::vector<std::uint8_t> bytes;
    int drains = 0;
    // This is the value FakeSink::Open returns. False stands for no output: the thread then goes
    // straight to deleting the file.
    bool opens = true;
    bool gateOpen = true;
    // Set when a Write begins, even while the gate is closed, so the test can tell the thread is
    // inside its first write.
    bool writing = false;
};

class FakeSink : public IPcmSink {
public:
    explicit FakeSink(std::shared_ptr<SinkJournal> journal) : m_journal(std::move(journal)) {}
    bool Open() override { return m_journal->opens; }
    // Writing is flagged and announced before waiting at the gate, so the test can wait for it.
    // The buffer is recorded only after the gate opens.
    bool Write(const std::uint8_t* bytes, std::size_t count) override
    {
        std::unique_lock<std::mutex> hold(m_journal->lock);
        m_journal->writing = true;
        m_journal->changed.notify_all();
        m_journal->changed.wait(hold, [this] { return m_journal->gateOpen; });
        m_journal->writes.push_back(count);
        m_journal->bytes.insert(m_journal->bytes.end(), bytes, bytes + count);
        return true;
    }
    void Drain() override
    {
        std::lock_guard<std::mutex> hold(m_journal->lock);
        ++m_journal->drains;
    }

private:
    std::shared_ptr<SinkJournal> m_journal;
};

PcmSinkFactory FakeSinks(const std::shared_ptr<SinkJournal>& journal)
{
    // Every call makes a new sink on the same journal. The lambda's copy of the pointer keeps the
    // journal alive for as long as the player thread needs it.
    return [journal] { return std::make_unique<FakeSink>(journal); };
}

std::string Pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    // Each byte depends on its position. The i / 251 term keeps the sequence from repeating every
    // 256 bytes, so a buffer out of place or repeated changes the content.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    return bytes;
}

TEST(pcm_player, writes_whole_buffers_then_the_rest_and_deletes_the_file)
{
    const struct {
        std::size_t size;
        std::vector<std::size_t> writes;
    } cases[] = {{0, {}}, {1, {1}}, {102'400, {102'400}}, {102'401, {102'400, 1}}, {250'001, {102'400, 102'400, 45'201}}};
    ScopedTempFolder folder("pcm_player-");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string content = Pattern(c.size);
        // The same path can be reused for each case because the previous playback has already
        // deleted its file.
        const std::string path = folder.Write("voice.aud.pcm", content);
        auto journal = std::make_shared<SinkJournal>();
        CPcmWavePlayer player(FakeSinks(journal));
        ASSERT_TRUE(player.Play(Utf8ToWide(path)));
        ASSERT_TRUE(player.WaitDone(5s));
        EXPECT_EQ(journal->writes, c.writes);
        EXPECT_EQ(std::string(journal->bytes.begin(), journal->bytes.end()), content);
        EXPECT_EQ(journal->drains, 1);
        EXPECT_FALSE(fs::exists(path));
    }
}

TEST(pcm_player, a_missing_file_plays_nothing)
{
    ScopedTempFolder folder("pcm_player-");
    auto journal = std::make_shared<SinkJournal>();
    CPcmWavePlayer player(FakeSinks(journal));
    EXPECT_FALSE(player.Play(Utf8ToWide(folder.File("none.pcm"))));
    // A Play that failed started no thread, so even a zero wait returns true.
    EXPECT_TRUE(player.WaitDone(0ms));
    EXPECT_TRUE(journal->writes.empty());
}

TEST(pcm_player, no_output_still_deletes_the_file_once)
{
    ScopedTempFolder folder("pcm_player-");
    const std::string path = folder.Write("voice.pcm", Pattern(1000));
    auto journal = std::make_shared<SinkJournal>();
    journal->opens = false;
    CPcmWavePlayer player(FakeSinks(journal));
    ASSERT_TRUE(player.Play(Utf8ToWide(path)));
    ASSERT_TRUE(player.WaitDone(5s));
    EXPECT_FALSE(fs::exists(path));
    // A file made afterwards at the same place is left alone.
    folder.Write("voice.pcm", "later");
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(fs::exists(path));
}

TEST(pcm_player, stop_ends_at_the_buffer_boundary_even_after_the_player_is_gone)
{
    ScopedTempFolder folder("pcm_player-");
    const std::string path = folder.Write("voice.pcm", Pattern(3 * 102'400));
    auto journal = std::make_shared<SinkJournal>();
    // With the gate closed, the first Write blocks until the test opens it.
    journal->gateOpen = false;
    {
        CPcmWavePlayer player(FakeSinks(journal));
        ASSERT_TRUE(player.Play(Utf8ToWide(path)));
        std::unique_lock<std::mutex> hold(journal->lock);
        // Once the thread is inside its first Write, leaving this block destroys the player, whose
        // destructor sets the stop flag.
        ASSERT_TRUE(journal->changed.wait_for(hold, 5s, [&] { return journal->writing; }));
    }  // the player goes while its first buffer plays: that sets the stop flag
    {
        std::lock_guard<std::mutex> hold(journal->lock);
        journal->gateOpen = true;
    }
    journal->changed.notify_all();
    for (int i = 0; i < 500 && fs::exists(path); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(fs::exists(path));
    std::lock_guard<std::mutex> hold(journal->lock);
    // The stop was seen at the next buffer boundary: only the first buffer was written, and there
    // was no drain because the file did not end.
    EXPECT_EQ(journal->writes, std::vector<std::size_t>{102'400});
    EXPECT_EQ(journal->drains, 0);
}

}  // namespace
