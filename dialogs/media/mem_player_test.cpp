// The file player on playbin with clips made by the test, played into fakesink (sound,
// clocked) and appsink (pictures, counted): durations, positions while playing and paused,
// seeks and their clamps, the end of the stream, failures and the volume mapping.
#include "dialogs/media/mem_player.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "dialogs/media/tests/media_clips.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The clips from media_test are checked against this length, within kTolerance.
constexpr std::int64_t kTwoSeconds = 2 * kMediaUnitsPerSecond;
constexpr std::int64_t kTolerance = kMediaUnitsPerSecond / 20;  // 50 ms

// Shared by every appsink that TestSinks makes. The streaming thread increments it and SetUp
// resets it, hence the atomic.
std::atomic<int> g_frames{0};

// Called for each new sample. It takes the sample from the sink, drops it at once and counts one
// frame. Returning GST_FLOW_OK keeps the stream going.
GstFlowReturn CountFrame(GstAppSink* sink, gpointer)
{
    if (GstSample* sample = gst_app_sink_pull_sample(sink)) {
        gst_sample_unref(sample);
        ++g_frames;
    }
    return GST_FLOW_OK;
}

// Setting sync to TRUE on both sinks makes them render against the pipeline clock. Positions then
// advance in real time and stay still while paused, which the timing checks rely on.
MediaSinkFactory TestSinks()
{
    MediaSinkFactory sinks;
    sinks.audio = [] {
        GstElement* sink = gst_element_factory_make("fakesink", nullptr);
        g_object_set(sink, "sync", TRUE, nullptr);
        return sink;
    };
    sinks.video = [] {
        GstElement* sink = gst_element_factory_make("appsink", nullptr);
        g_object_set(sink, "sync", TRUE, nullptr);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = CountFrame;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, nullptr, nullptr);
        return sink;
    };
    return sinks;
}

// Polls until the condition holds or the time is up.
template <class Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit = 3000ms)
{
    // The condition is checked before the first sleep, so a condition that already holds returns
    // true at once. The poll interval is 10 ms.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class media_player_gst : public ::testing::Test {
protected:
    // The clips are made once for the whole suite. The && chain stops at the first clip that
    // fails, leaving madeClips_ false, and each fixture test then fails in SetUp.
    static void SetUpTestSuite()
    {
        folder_ = new ScopedTempFolder("media_player_gst-");
        const std::string base = folder_->Path();
        madeClips_ = media_test::MakeMovClip(base + "/IMG_0001.MOV") && media_test::MakeWebmClip(base + "/clip.webm") &&
                     media_test::MakeWavClip(base + "/clip.wav") && media_test::MakeHeaderlessAmr(base + "/raw.aud");
        if (!madeClips_) return;
        // The AMR file the player window writes: the 6-byte header, then the frames.
        std::ifstream raw(base + "/raw.aud", std::ios::binary);
        std::ofstream amr(base + "/voice.amr", std::ios::binary);
        // Streaming rdbuf copies the whole headerless file after the header.
        amr << "#!AMR\n" << raw.rdbuf();
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(madeClips_) << "the test clips could not be made (GStreamer plug-ins missing?)";
        g_frames = 0;
        // Each fixture test gets fresh sinks and, from the line before, a frame count of zero.
        player_.SetSinkFactory(TestSinks());
    }

    static std::wstring Clip(const char* name) { return Utf8ToWide(folder_->File(name)); }

    static ScopedTempFolder* folder_;
    static bool madeClips_;
    CMemPlayer player_;
};

ScopedTempFolder* media_player_gst::folder_ = nullptr;
bool media_player_gst::madeClips_ = false;

// Percents of 0 or below map to -10000, and percents from 98 up (including 250) map to 0. On the
// linear side -10000 is exactly 0, while other values follow ten to the power of value/2000: 0
// gives 1 and -2000 gives 0.1.
TEST(media_player_tables, volume_table_and_linear_volume)
{
    const struct {
        int percent;
        int volume;
    } cases[] = {{-10000, -10000}, {0, -10000}, {7, -9017}, {16, -3153}, {66, -784}, {98, 0}, {99, 0}, {100, 0}, {250, 0}};
    for (const auto& c : cases) EXPECT_EQ(VolumeTableEntry(c.percent), c.volume) << c.percent;
    EXPECT_EQ(TableVolumeToLinear(-10000), 0.0);
    EXPECT_DOUBLE_EQ(TableVolumeToLinear(0), 1.0);
    EXPECT_NEAR(TableVolumeToLinear(-2000), 0.1, 1e-12);
}

// The match is case-insensitive but must be the whole extension: "mp", "mp44" and an empty
// extension are rejected.
TEST(media_player_tables, playable_extensions_ignore_case)
{
    const struct {
        const wchar_t* extension;
        bool playable;
    } cases[] = {{L"mp4", true}, {L"MP4", true}, {L"mP4", true}, {L"MOV", true}, {L"aud", true},
                 {L"dat", true}, {L"", false},    {L"jpg", false}, {L"mp", false}, {L"mp44", false}};
    for (const auto& c : cases) EXPECT_EQ(IsPlayableMediaExt(c.extension), c.playable) << WideToUtf8(c.extension);
}

// Each clip gets its own player, so no state carries from one clip to the next. SCOPED_TRACE names
// the clip in any failure.
TEST_F(media_player_gst, each_clip_plays_with_its_duration_and_moving_position)
{
    for (const char* name : {"IMG_0001.MOV", "clip.webm", "clip.wav", "voice.amr"}) {
        SCOPED_TRACE(name);
        CMemPlayer player;
        player.SetSinkFactory(TestSinks());
        ASSERT_EQ(player.OpenFile(Clip(name), 1), 0);
        EXPECT_TRUE(WaitFor([&] { return player.GetCurrentPosition() > kMediaUnitsPerSecond / 5; }));
        // The duration may become known later than the position, so the test waits for both before
        // comparing the duration with two seconds.
        EXPECT_TRUE(WaitFor([&] { return player.GetCurrentPosition() > 0 && player.GetDuration() > 0; }, 2500ms));
        EXPECT_NEAR(static_cast<double>(player.GetDuration()), static_cast<double>(kTwoSeconds), kTolerance);
        player.SetPlaying(false);
        // The 100 ms lets the pause take effect before the position is sampled. Afterwards it may
        // drift by at most kTolerance / 5, which is 10 ms.
        std::this_thread::sleep_for(100ms);
        const std::int64_t paused = player.GetCurrentPosition();
        std::this_thread::sleep_for(300ms);
        EXPECT_NEAR(static_cast<double>(player.GetCurrentPosition()), static_cast<double>(paused), kTolerance / 5);
        player.SetPlaying(false);  // paused already: stays paused
        player.SetPlaying(true);
        // After resuming, the position must move more than 100 ms past the paused one.
        EXPECT_TRUE(WaitFor([&] { return player.GetCurrentPosition() > paused + kMediaUnitsPerSecond / 10; }));
    }
}

TEST_F(media_player_gst, video_frames_reach_the_video_sink)
{
    ASSERT_EQ(player_.OpenFile(Clip("IMG_0001.MOV"), 1), 0);
    // Ten counted frames show that decoded pictures reach the appsink through CountFrame.
    EXPECT_TRUE(WaitFor([] { return g_frames.load() >= 10; }));
}

TEST_F(media_player_gst, seeks_land_where_asked_and_are_clamped)
{
    ASSERT_EQ(player_.OpenFile(Clip("clip.wav"), 0), 0);
    player_.SetPlaying(false);
    // 500 permille of a two-second clip is 1 s, checked to within 50 ms.
    player_.SeekPermille(500);
    EXPECT_TRUE(WaitFor([&] { return std::llabs(player_.GetCurrentPosition() - kTwoSeconds / 2) < kTolerance; }));
    player_.SeekBackward();  // 1 s - 5 s: the start
    EXPECT_TRUE(WaitFor([&] { return player_.GetCurrentPosition() < kTolerance; }));
    player_.SeekForward();  // 0 s + 5 s: the end
    player_.SetPlaying(true);
    // Playing from the clamped end, the position must equal the duration exactly, which also gives
    // 1000 permille.
    EXPECT_TRUE(WaitFor([&] { return player_.GetCurrentPosition() == player_.GetDuration(); }));
    EXPECT_EQ(player_.GetPositionPermille(), 1000);
    // The end is held while the pipeline keeps running.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(player_.GetCurrentPosition(), player_.GetDuration());
    // A seek to the start after the end must take effect again.
    player_.SeekPermille(0);
    EXPECT_TRUE(WaitFor([&] { return player_.GetCurrentPosition() < kTwoSeconds / 2; }));
}

TEST_F(media_player_gst, played_to_the_end_the_position_is_the_duration)
{
    ASSERT_EQ(player_.OpenFile(Clip("IMG_0001.MOV"), 1), 0);
    EXPECT_TRUE(WaitFor([&] { return player_.GetPositionPermille() == 1000; }, 5000ms));
    EXPECT_EQ(player_.GetCurrentPosition(), player_.GetDuration());
}

TEST_F(media_player_gst, stop_then_play_runs_again)
{
    ASSERT_EQ(player_.OpenFile(Clip("clip.wav"), 0), 0);
    // The second Stop must do no harm, and the position after a stop is 0.
    player_.Stop();
    player_.Stop();
    EXPECT_EQ(player_.GetCurrentPosition(), 0);
    player_.SetPlaying(true);
    EXPECT_TRUE(WaitFor([&] { return player_.GetCurrentPosition() > 0; }));
}

TEST_F(media_player_gst, volume_percent_sets_the_linear_volume)
{
    ASSERT_EQ(player_.OpenFile(Clip("clip.wav"), 0), 0);
    const struct {
        int percent;
        double linear;
    } cases[] = {{-10000, 0.0}, {7, std::pow(10.0, -9017 / 2000.0)}, {50, std::pow(10.0, -1408 / 2000.0)}, {100, 1.0}};
    for (const auto& c : cases) {
        player_.SetVolumePercent(c.percent);
        EXPECT_NEAR(player_.GetVolume(), c.linear, 1e-6) << c.percent;
    }
}

// A file that never gets ready to play (here: sinks that never see a buffer) is reported as
// not playable once the open wait runs out, not as playing.
TEST_F(media_player_gst, a_file_that_never_opens_is_not_reported_as_playing)
{
    MediaSinkFactory stuck;
    // The valve drops every buffer, so the sinks never preroll. TRUE ghosts the unlinked sink pad
    // so the bin can be linked as a sink.
    const auto neverFed = [] { return gst_parse_bin_from_description("valve drop=true ! fakesink", TRUE, nullptr); };
    stuck.audio = neverFed;
    stuck.video = neverFed;
    CMemPlayer player;
    player.SetSinkFactory(stuck);
    EXPECT_EQ(player.OpenFile(Clip("IMG_0001.MOV"), 1), kMediaFailed);
    EXPECT_EQ(player.GetPositionPermille(), 0);
}

TEST_F(media_player_gst, files_that_cannot_play_give_negative_codes)
{
    // Two broken files are made: the first third of the MOV clip, and 4096 repeated bytes. Cases
    // with code 0 only need a negative result. A missing file and a folder path must both give
    // kMediaFileMissing.
    const fs::path truncated = fs::path(folder_->File("truncated.MOV"));
    {
        std::ifstream whole(fs::path(WideToUtf8(Clip("IMG_0001.MOV"))), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
        std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 3);
    }
    const fs::path noise = fs::path(folder_->File("noise.mp4"));
    std::ofstream(noise, std::ios::binary) << std::string(4096, '\x5a');
    const struct {
        std::wstring path;
        std::int32_t code;
    } cases[] = {{Clip("missing.MOV"), kMediaFileMissing},
                 {Utf8ToWide(truncated.string()), 0},
                 {Utf8ToWide(noise.string()), 0},
                 {Utf8ToWide(folder_->Path()), kMediaFileMissing}};
    for (const auto& c : cases) {
        CMemPlayer player;
        player.SetSinkFactory(TestSinks());
        const std::int32_t result = player.OpenFile(c.path, 1);
        EXPECT_LT(result, 0) << WideToUtf8(c.path);
        if (c.code != 0) {
            EXPECT_EQ(result, c.code);
        }
        // Commands after a failed open do nothing.
        player.SeekForward();
        player.SetPlaying(true);
        EXPECT_EQ(player.GetPositionPermille(), 0);
    }
}

}  // namespace
