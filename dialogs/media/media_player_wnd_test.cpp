// The player window headless with a file player double: the page each kind and failure
// shows, the title and time texts, the buttons, the timer, and what the preparation makes
// of ".aud" files (SILK voice notes to PCM for the voice player, within the converter's
// bounds, headerless AMR to ".amr"), always in a private folder that goes with the window,
// the backup left as it was.
#include "dialogs/media/media_player_wnd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "dialogs/media/tests/player_window_fixture.h"
#include "export/voice/tests/silk_test_files.h"
#include "export/voice/voice_converter.h"
#include "platform/duilib/controls/layouts.h"
#include "platform/duilib/controls/progress.h"

using namespace DuiLib;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Shared with the test so the calls stay readable after the window and its player are gone;
// openResult is what every OpenFile call returns.
struct PlayerJournal {
    std::vector<std::wstring> opened;  // paths
    std::vector<int> volumes;
    std::vector<std::string> calls;
    int positionQueries = 0;
    std::int32_t openResult = 0;
};

// Records each call instead of playing. It reports fixed values (position 65 s plus 4,000,000
// units, duration 125 s, 520 permille), which the tests expect as "00:01:05/00:02:05" and slider
// 520.
class FakePlayer : public CMemPlayer {
public:
    explicit FakePlayer(std::shared_ptr<PlayerJournal> journal) : m_journal(std::move(journal)) {}
    std::int32_t OpenFile(const std::wstring& path, int) override
    {
        m_journal->opened.push_back(path);
        return m_journal->openResult;
    }
    void SetPlaying(bool run) override { m_journal->calls.push_back(run ? "run" : "pause"); }
    void Stop() override { m_journal->calls.push_back("stop"); }
    void SeekBackward() override { m_journal->calls.push_back("back"); }
    void SeekForward() override { m_journal->calls.push_back("forward"); }
    void SeekPermille(int permille) override { m_journal->calls.push_back("permille " + std::to_string(permille)); }
    std::int64_t GetCurrentPosition() override
    {
        ++m_journal->positionQueries;
        // The extra units stay under a second, so whole-second division drops them from the label.
        return 65 * kMediaUnitsPerSecond + 4'000'000;
    }
    std::int64_t GetDuration() const override { return 125 * kMediaUnitsPerSecond; }
    int GetPositionPermille() override { return 520; }
    void SetVolumePercent(int percent) override { m_journal->volumes.push_back(percent); }

private:
    std::shared_ptr<PlayerJournal> m_journal;
};

// Collects what the voice player plays.
class BytesSink : public IPcmSink {
public:
    explicit BytesSink(std::shared_ptr<std::string> bytes) : m_bytes(std::move(bytes)) {}
    bool Open() override { return true; }
    // Appends every chunk, so played_ ends up holding the whole PCM stream the voice player wrote,
    // in order.
    bool Write(const std::uint8_t* bytes, std::size_t count) override
    {
        m_bytes->append(reinterpret_cast<const char*>(bytes), count);
        return true;
    }
    void Drain() override {}

private:
    std::shared_ptr<std::string> m_bytes;
};

std::string ReadFile(const fs::path& path)
{
    // A missing or unreadable file reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class media_player_window : public media_test::PlayerWindowTest {
protected:
    void TearDown() override
    {
        // The window goes first so its destructor joins the preparation thread and removes the
        // work folder before the fixture cleans its own folders.
        window_.reset();
        media_test::PlayerWindowTest::TearDown();
    }

    // Opens the window for the file and waits until the preparation has ended.
    void Open(int kind, const std::string& path, const std::wstring& extension)
    {
        MediaPlayerParts parts;
        // The lambda reads journal_ when the constructor calls it, so a case that replaces
        // journal_ before Open gets a window writing to the new journal.
        parts.filePlayer = [this] { return std::make_unique<FakePlayer>(journal_); };
        parts.voicePlayer = [this] {
            // Called only when a PCM note is prepared, and reads played_ at that moment.
            return std::make_unique<CPcmWavePlayer>([this] { return std::make_unique<BytesSink>(played_); });
        };
        window_ = std::make_unique<CMediaPlayerWnd>(std::move(parts));
        window_->SetMedia(kind, Utf8ToWide(path), extension);
        // WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX
        window_->Create(parent_.GetHWND(), L"", 0x10CB0000u, 0x110);
        // The title starts with "Player " only after WM_MEDIA_PREPARED has been handled; the
        // following pump drains the page message and anything else still queued.
        ASSERT_TRUE(test::PumpUntil([this] { return window_->GetDlgItemTextW(L"PlayerTitle").rfind(L"Player ", 0) == 0; }));
        test::PumpPending();
    }

    int Page() { return dynamic_cast<CTabLayoutUI*>(window_->m_pm.FindControl(L"tabCaption"))->GetCurSel(); }
    bool Visible(const wchar_t* name) { return window_->m_pm.FindControl(name)->IsVisible(); }
    void ClickOn(const wchar_t* name)
    {
        TNotifyUI msg;
        msg.sType = L"click";
        msg.pSender = window_->m_pm.FindControl(name);
        ASSERT_NE(msg.pSender, nullptr) << WideToUtf8(name);
        window_->Notify(msg);
    }

    std::shared_ptr<PlayerJournal> journal_ = std::make_shared<PlayerJournal>();
    std::shared_ptr<std::string> played_ = std::make_shared<std::string>();
    std::unique_ptr<CMediaPlayerWnd> window_;
};

TEST_F(media_player_window, each_kind_and_failure_shows_its_page)
{
    // A 5000-byte file gives a nonzero size, so failures write their code; the "missing" row has
    // size 0 and keeps the kind's page with no text.
    const std::string clip = backup_.Write("clip", std::string(5000, 'x'));
    const struct {
        int kind;
        const wchar_t* extension;
        std::string path;
        std::int32_t openResult;
        bool packInstalled;
        int page;
        const wchar_t* errCode;
        const wchar_t* errCode2;
        bool opened;
    } cases[] = {
        {0, L"mp3", clip, 0, false, 0, L"", L"", true},
        {1, L"MOV", clip, 0, false, 1, L"", L"", true},
        {2, L"dat", clip, 0, false, 2, L"", L"", true},  // kind 2 keeps its page while playing
        {1, L"MOV", clip, kMediaNoDecoder, false, 2, L"Failed -2147220891", L"", true},
        {1, L"MOV", clip, kMediaNoDecoder, true, 6, L"", L"Failed -2147220891", true},
        {1, L"MOV", backup_.File("missing"), kMediaFileMissing, false, 1, L"", L"", true},  // size 0: no text
        {2, L"jpg", clip, 0, false, 7, L"", L"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.extension) + " kind " + std::to_string(c.kind) + " result " + std::to_string(c.openResult));
        // Each row gets a fresh journal and pack flag before Open, because the window's factory
        // captures the journal when the window is built.
        journal_ = std::make_shared<PlayerJournal>();
        journal_->openResult = c.openResult;
        DecoderPackInstalled.store(c.packInstalled);
        Open(c.kind, c.path, c.extension);
        EXPECT_EQ(Page(), c.page);
        EXPECT_EQ(window_->GetDlgItemTextW(L"errCode"), c.errCode);
        EXPECT_EQ(window_->GetDlgItemTextW(L"errCode2"), c.errCode2);
        EXPECT_EQ(journal_->opened.size(), c.opened ? 1u : 0u);
        // The play controls are on once the file goes to the player.
        EXPECT_EQ(window_->m_pm.FindControl(L"sliderPlay")->IsEnabled(), c.opened);
        // The window is destroyed before the next row so two windows never share the parent or the
        // global flag's effect.
        window_.reset();
    }
    // Restores the default so later tests see no installed pack.
    DecoderPackInstalled.store(false);
}

TEST_F(media_player_window, title_time_and_slider_show_size_and_position)
{
    Open(1, backup_.Write("IMG_0001.MOV", std::string(2048, 'm')), L"MOV");
    // 2048 bytes shows as 2.00KB in the title.
    EXPECT_EQ(window_->GetDlgItemTextW(L"PlayerTitle"), L"Player 2.00KB");
    // Called directly rather than waiting a second for the timer.
    window_->UpdateProgress();
    EXPECT_EQ(window_->GetDlgItemTextW(L"labelPlayTime"), L"00:01:05/00:02:05");
    EXPECT_EQ(dynamic_cast<CSliderUI*>(window_->m_pm.FindControl(L"sliderPlay"))->GetValue(), 520);
}

TEST_F(media_player_window, buttons_drive_the_player)
{
    Open(1, backup_.Write("IMG_0001.MOV", "m"), L"MOV");
    ClickOn(L"btnPause");
    EXPECT_TRUE(Visible(L"btnPlay"));
    EXPECT_FALSE(Visible(L"btnPause"));
    ClickOn(L"btnPlay");
    EXPECT_FALSE(Visible(L"btnPlay"));
    ClickOn(L"btnFastForward");
    ClickOn(L"btnFastBackward");
    // Mute, move the volume slider, unmute: the slider's volume comes back.
    ClickOn(L"btnVolume");
    EXPECT_TRUE(Visible(L"btnVolumeZero"));
    EXPECT_FALSE(Visible(L"btnVolume"));
    dynamic_cast<CSliderUI*>(window_->m_pm.FindControl(L"sliderVol"))->SetValue(40);
    ClickOn(L"btnVolumeZero");
    EXPECT_TRUE(Visible(L"btnVolume"));
    EXPECT_EQ(journal_->volumes, (std::vector<int>{-10000, 40}));
    // The position slider seeks to its value plus one.
    window_->UpdateProgress();
    TNotifyUI changed;
    changed.sType = L"valuechanged";
    changed.pSender = window_->m_pm.FindControl(L"sliderPlay");
    // Goes through the delegate that Init attached to the slider, as a real drag would.
    changed.pSender->OnNotify(&changed);
    EXPECT_EQ(journal_->calls, (std::vector<std::string>{"pause", "run", "forward", "back", "permille 521"}));
}

TEST_F(media_player_window, stop_ends_the_refresh_timer)
{
    Open(0, backup_.Write("song.mp3", "a"), L"mp3");
    // Waits for at least one timer-driven refresh; the timer fires every 1000 ms.
    ASSERT_TRUE(test::PumpUntil([this] { return journal_->positionQueries > 0; }, 3000));
    ClickOn(L"btnStop");
    const int queries = journal_->positionQueries;
    // 1.3 s is longer than one timer period, so a timer still running would raise the count.
    const auto end = std::chrono::steady_clock::now() + 1300ms;
    while (std::chrono::steady_clock::now() < end) PumpMessageOnce(10);
    EXPECT_EQ(journal_->positionQueries, queries);
    EXPECT_EQ(journal_->calls.back(), "stop");
}

TEST_F(media_player_window, aud_files_become_playable_copies_beside_the_backup_never_in_it)
{
    const std::string silk = ReadFileBytes(kSilkVectorFolder + kCutVector.bitstream);
    ASSERT_FALSE(silk.empty());
    const std::string amr = "\x3c\x48\xf5\x1f\x96\x66\x79\xe1\xe0\x01\xe7\xcf\xf0";
    // One packet then lost ones: the copy ends after a second of them.
    const std::string lost = LostPacketNote(kWeChatHeader, SplitSilkPackets(silk)[0], 65000);
    const struct {
        const char* name;
        std::string bytes;
        const wchar_t* extension;
        bool voice;    // played as PCM
        bool amrCopy;  // played from an ".amr" copy
        std::size_t pcmBytes = 0;  // the voice copy's length
    } cases[] = {
        {"voice.aud", "\x02" + silk, L"aud", true, false, kCutVector.packets * kCutPacketPcmBytes},
        {"lost.aud", lost, L"aud", true, false, (1 + 1000 / kCutVector.packetMs) * kCutPacketPcmBytes},
        {"plain_silk.aud", silk, L"aud", false, true},  // no 0x02: headerless AMR
        {"speech.aud", amr, L"aud", false, true},
        {"empty.aud", "", L"aud", false, true},
        {"caps.AUD", "\x02" + silk, L"AUD", false, false},  // capitals go to the player unchanged
    };
    // Fresh journal and byte sink per file, read by the factories when each window is built.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        journal_ = std::make_shared<PlayerJournal>();
        played_ = std::make_shared<std::string>();
        const std::string source = backup_.Write(c.name, c.bytes);
        Open(0, source, c.extension);
        if (c.voice) {
            ASSERT_NE(window_->VoicePlayer(), nullptr);
            // The voice player writes on its own, so the bytes are compared only after it reports
            // done.
            ASSERT_TRUE(window_->VoicePlayer()->WaitDone(10s));
            // The reference PCM is converted into a separate folder so the backup and the work
            // folder receive nothing extra.
            ScopedTempFolder elsewhere("media_reference-");
            const std::string reference = elsewhere.File("reference.pcm");
            ASSERT_EQ(SilkToPcmFile(source, reference, nullptr), 1);
            EXPECT_EQ(*played_, ReadFile(reference));
            EXPECT_EQ(played_->size(), c.pcmBytes);
            EXPECT_TRUE(journal_->opened.empty());
            // Voice notes hide the video area and never enable the play controls, since the file
            // player is not used.
            EXPECT_FALSE(Visible(L"ctnPlayWnd"));
            EXPECT_FALSE(window_->m_pm.FindControl(L"sliderPlay")->IsEnabled());
        } else {
            ASSERT_EQ(journal_->opened.size(), 1u);
            const std::string opened = WideToUtf8(journal_->opened[0]);
            if (c.amrCopy) {
                EXPECT_EQ(fs::path(opened).filename().string(), std::string(c.name) + ".amr");
                // The copy sits in a subfolder of the shared work root, the window's private
                // folder.
                EXPECT_EQ(fs::path(opened).parent_path().parent_path(), fs::path(work_.Path()));
                // The copy is the original bytes behind an "#!AMR\n" header; an empty note still
                // gets the header.
                EXPECT_EQ(ReadFile(opened), "#!AMR\n" + c.bytes);
            } else {
                // Files that need no copy, such as capital ".AUD", go to the player at their
                // backup path.
                EXPECT_EQ(opened, source);
            }
        }
        window_.reset();
        // The destructor's removal of the private folder leaves the work root empty.
        EXPECT_EQ(WorkEntries(), 0u) << "the private folder goes with the window";
        EXPECT_EQ(ReadFile(source), c.bytes);
        // Removing the source leaves the backup folder empty only if nothing else was written into
        // it.
        fs::remove(source);
        EXPECT_TRUE(fs::is_empty(backup_.Path())) << "nothing is written into the backup";
    }
}

}  // namespace
