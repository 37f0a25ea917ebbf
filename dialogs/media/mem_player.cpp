/*
 * Drives one GStreamer playbin per CMemPlayer. OpenFile builds it, chooses the sinks, prerolls to
 * paused while reading the bus, records the duration and starts playing; the other commands then
 * change its state or seek. Times cross the interface in 100-nanosecond units and are multiplied
 * or divided by 100 where GStreamer works in nanoseconds. The bus is only polled, from OpenFile
 * and GetCurrentPosition, so the end of the stream and later durations reach m_ended and
 * m_duration only when the position is asked for. ReleaseGraph must run before another OpenFile,
 * which fails while a pipeline exists.
 */
#include "dialogs/media/mem_player.h"

#include <gst/gst.h>
#include <gst/pbutils/missing-plugins.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include "foundation/text/lower_case.h"
#include "platform/duilib/backend/wnd_ui.h"
#include "platform/text/utf.h"

namespace {

// Indexed by VolumeTableEntry after clamping to 0..99, and turned into playbin's volume by
// TableVolumeToLinear.
constexpr std::array<int, 100> kVolumeTable = {
    -10000, -6418, -6147, -6000, -5892, -4826, -4647, -9017, -4162, -3876,
    -3614,  -3500, -3492, -3374, -3261, -3100, -3153, -3048, -2947, -2849,
    -2755,  -2700, -2663, -2575, -2520, -2489, -2406, -2325, -2280, -2246,
    -2170,  -2095, -2050, -2023, -1952, -1900, -1884, -1834, -1820, -1800,
    -1780,  -1757, -1695, -1636, -1579, -1521, -1500, -1464, -1436, -1420,
    -1408,  -1353, -1299, -1246, -1195, -1144, -1096, -1060, -1049, -1020,
    -1003,  -957,  -912,  -868,  -800,  -774,  -784,  -760,  -744,  -705,
    -667,   -630,  -610,  -594,  -570,  -558,  -525,  -493,  -462,  -432,
    -403,   -375,  -348,  -322,  -297,  -285,  -273,  -250,  -228,  -207,
    -187,   -176,  -168,  -150,  -102,  -75,   -19,   -10,   0,     0,
};

// Compared against the lower-cased extension, so each entry must be lower case and without a dot.
constexpr std::array<const wchar_t*, 33> kPlayableExtensions = {
    L"avi", L"mov", L"mp4", L"wmv", L"3gp", L"mpg", L"rmvb", L"m4v", L"rm",  L"mkv", L"swf",
    L"m2ts", L"webm", L"flv", L"vob", L"mp3", L"wma", L"wav", L"amr", L"m4a", L"pcm", L"aif",
    L"au",  L"wv",  L"mp2", L"flac", L"ape", L"ac3", L"mmf", L"aud", L"mpa", L"mpv", L"dat",
};

// For example, at 3 s SeekBackward goes to max(3 s - 5 s, 0) = 0.
constexpr std::int64_t kSeekStep = 5 * kMediaUnitsPerSecond;
// A file that has neither opened nor failed by then is reported as not playable, never as
// playing: a damaged file can keep the demuxer busy for seconds on a loaded machine.
constexpr unsigned kPrerollWaitMs = 10000;
// Bounds how long SetPlaying and Stop wait on a state change still in progress. A query that runs
// out of time reports ASYNC, not failure, so its pending state is still used.
constexpr GstClockTime kStateQueryTimeout = 10 * GST_MSECOND;

bool GstReady()
{
    // Initialised once on first use; a failed init is remembered and every later OpenFile returns
    // kMediaFailed.
    static const bool ready = gst_init_check(nullptr, nullptr, nullptr) != FALSE;
    return ready;
}

// A missing or unreadable file maps to kMediaFileMissing, and a missing plug-in or codec to
// kMediaNoDecoder. Any other error, or none parsed, gives kMediaFailed.
std::int32_t ErrorCode(GstMessage* message)
{
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    std::int32_t code = kMediaFailed;
    if (error != nullptr) {
        if (error->domain == GST_RESOURCE_ERROR &&
            (error->code == GST_RESOURCE_ERROR_NOT_FOUND || error->code == GST_RESOURCE_ERROR_OPEN_READ)) {
            code = kMediaFileMissing;
        } else if ((error->domain == GST_CORE_ERROR && error->code == GST_CORE_ERROR_MISSING_PLUGIN) ||
                   (error->domain == GST_STREAM_ERROR && error->code == GST_STREAM_ERROR_CODEC_NOT_FOUND)) {
            code = kMediaNoDecoder;
        }
        g_error_free(error);
    }
    return code;
}

}  // namespace

bool IsPlayableMediaExt(const std::wstring& extension)
{
    // For example, "MP4" matches "mp4", but ".mp4" matches nothing.
    const std::wstring lower = LowerCaseText(extension);
    return std::any_of(kPlayableExtensions.begin(), kPlayableExtensions.end(),
                       [&](const wchar_t* known) { return lower == known; });
}

int VolumeTableEntry(int percent)
{
    // Out-of-range input is clamped: 150 reads entry 99 and -5 reads entry 0.
    return kVolumeTable[static_cast<std::size_t>(std::clamp(percent, 0, 99))];
}

double TableVolumeToLinear(int volume)
{
    // For example, -2000 gives 10^-1 = 0.1 and 0 gives 1.0.
    return volume <= -10000 ? 0.0 : std::pow(10.0, volume / 2000.0);
}

CMemPlayer::CMemPlayer() = default;

CMemPlayer::~CMemPlayer() { ReleaseGraph(); }

bool CMemPlayer::SetVideoWindow(DuiLib::CWndUI* window)
{
    if (window == nullptr) return false;
    m_videoWindow = window;
    return true;
}

std::int32_t CMemPlayer::OpenFile(const std::wstring& path, int)
{
    std::error_code error;
    // Checked before anything else, so a missing path is reported as missing even without
    // GStreamer.
    if (!std::filesystem::is_regular_file(std::filesystem::path(path), error)) return kMediaFileMissing;
    // A pipeline left from an earlier open, even a failed one, blocks this until ReleaseGraph.
    if (m_pipeline != nullptr || !GstReady()) return kMediaFailed;
    gchar* uri = gst_filename_to_uri(WideToUtf8(path).c_str(), nullptr);
    if (uri == nullptr) return kMediaFailed;
    m_pipeline = gst_element_factory_make("playbin", nullptr);
    if (m_pipeline == nullptr) {
        g_free(uri);
        return kMediaNoDecoder;
    }
    // Takes ownership of playbin's floating reference; ReleaseGraph drops it.
    gst_object_ref_sink(m_pipeline);
    g_object_set(m_pipeline, "uri", uri, nullptr);
    g_free(uri);

    // The factory's audio sink is used only when it returns an element; otherwise playbin keeps
    // its default.
    if (GstElement* audio = m_sinks.audio ? m_sinks.audio() : nullptr) g_object_set(m_pipeline, "audio-sink", audio, nullptr);
    GstElement* video = m_sinks.video ? m_sinks.video() : nullptr;
    if (video == nullptr && m_videoWindow != nullptr) {
        video = gst_element_factory_make("gtksink", nullptr);
        if (video != nullptr) {
            GtkWidget* widget = nullptr;
            // g_object_get hands back a reference to the sink's widget, which is dropped once the
            // widget is attached.
            g_object_get(video, "widget", &widget, nullptr);
            if (widget != nullptr) {
                m_videoWindow->Attach(widget);
                g_object_unref(widget);
            }
        }
    }
    // Never a window of playbin's own choosing.
    if (video == nullptr) video = gst_element_factory_make("fakesink", nullptr);
    if (video != nullptr) g_object_set(m_pipeline, "video-sink", video, nullptr);

    m_missingPlugins.clear();
    m_ended = false;
    std::int32_t result = 0;
    // An ASYNC change waits for the preroll or an error, up to kPrerollWaitMs. Otherwise the bus
    // is only drained of what is already there.
    const GstStateChangeReturn change = gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    if (change == GST_STATE_CHANGE_ASYNC) result = ReadBus(kPrerollWaitMs, true);
    else result = ReadBus(0, false);
    if (result == 0 && change == GST_STATE_CHANGE_FAILURE) result = kMediaFailed;
    if (result != 0) {
        // A missing plug-in outranks the error code, so the decoder installer can be offered.
        if (!m_missingPlugins.empty()) result = kMediaNoDecoder;
        // The pipeline is stopped but kept, so ReleaseGraph is still needed.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        return result;
    }
    TakeDuration();
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        const std::int32_t failure = ReadBus(0, false);
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        return failure != 0 ? failure : kMediaFailed;
    }
    return 0;
}

std::int32_t CMemPlayer::ReadBus(unsigned timeoutMs, bool stopAtPreroll)
{
    GstBus* bus = gst_element_get_bus(m_pipeline);
    if (bus == nullptr) return 0;
    std::int32_t result = 0;
    // The deadline is in microseconds, the clock's unit; gst_bus_timed_pop below takes
    // nanoseconds, hence the extra *1000.
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeoutMs) * 1000;
    for (bool done = false; !done;) {
        const gint64 left = deadline - g_get_monotonic_time();
        GstMessage* message = gst_bus_timed_pop(bus, left > 0 ? static_cast<GstClockTime>(left) * 1000 : 0);
        if (message == nullptr) {
            // Only in preroll mode does running out of time count as a failure; in polling mode an
            // empty bus is the normal end.
            if (stopAtPreroll && result == 0) result = kMediaFailed;
            break;
        }
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_EOS:
            m_ended = true;
            break;
        case GST_MESSAGE_ERROR:
            // Only the first error is kept, while the loop goes on collecting missing-plug-in
            // messages.
            if (result == 0) result = ErrorCode(message);
            done = stopAtPreroll;
            break;
        case GST_MESSAGE_ELEMENT:
            if (gst_is_missing_plugin_message(message)) {
                gchar* detail = gst_missing_plugin_message_get_installer_detail(message);
                if (detail != nullptr) m_missingPlugins.emplace_back(detail);
                g_free(detail);
            }
            break;
        case GST_MESSAGE_DURATION_CHANGED:
            TakeDuration();
            break;
        case GST_MESSAGE_ASYNC_DONE:
            // Only the pipeline's own ASYNC_DONE ends the preroll wait; those from its child
            // elements are ignored.
            done = stopAtPreroll && GST_MESSAGE_SRC(message) == GST_OBJECT(m_pipeline);
            break;
        default:
            break;
        }
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    return result;
}

void CMemPlayer::TakeDuration()
{
    gint64 duration = 0;
    // Converts nanoseconds to 100-ns units: 2,000,000,000 ns becomes 20,000,000. A failed or zero
    // query keeps the old value.
    if (gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &duration) && duration > 0) m_duration = duration / 100;
}

bool CMemPlayer::QueryState(int& current, int& pending) const
{
    GstState now = GST_STATE_VOID_PENDING, next = GST_STATE_VOID_PENDING;
    const GstStateChangeReturn got = gst_element_get_state(m_pipeline, &now, &next, kStateQueryTimeout);
    current = now;
    pending = next;
    return got != GST_STATE_CHANGE_FAILURE;
}

void CMemPlayer::SetPlaying(bool run)
{
    if (m_pipeline == nullptr) return;
    const int target = run ? GST_STATE_PLAYING : GST_STATE_PAUSED;
    int current = 0, pending = 0;
    if (QueryState(current, pending) &&
        (pending == target || (pending == GST_STATE_VOID_PENDING && current == target))) {
        return;
    }
    gst_element_set_state(m_pipeline, static_cast<GstState>(target));
}

void CMemPlayer::Stop()
{
    if (m_pipeline == nullptr) return;
    int current = 0, pending = 0;
    // Does nothing when already at READY or below with nothing pending. Otherwise it drops to
    // READY and clears the end flag.
    if (QueryState(current, pending) && current <= GST_STATE_READY && pending == GST_STATE_VOID_PENDING) return;
    gst_element_set_state(m_pipeline, GST_STATE_READY);
    m_ended = false;
}

void CMemPlayer::SeekTo(std::int64_t position)
{
    if (m_pipeline == nullptr) return;
    m_ended = false;
    // The position times 100 is nanoseconds. The flush discards queued data, and the key-unit flag
    // lands on the nearest key frame, not the exact time. Clearing m_ended lets the position be
    // read from the pipeline again.
    gst_element_seek_simple(m_pipeline, GST_FORMAT_TIME,
                            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), position * 100);
}

void CMemPlayer::SeekBackward()
{
    if (m_pipeline == nullptr) return;
    SeekTo(std::max<std::int64_t>(GetCurrentPosition() - kSeekStep, 0));
}

void CMemPlayer::SeekForward()
{
    if (m_pipeline == nullptr) return;
    // Clamped to the duration; while that is still 0, this seeks to the start.
    SeekTo(std::min<std::int64_t>(GetCurrentPosition() + kSeekStep, m_duration));
}

void CMemPlayer::SeekPermille(int permille)
{
    if (m_pipeline == nullptr) return;
    // For example, a 60 s duration and 250 permille give 15 s, that is 150,000,000 units.
    const double seconds = static_cast<double>(m_duration) / kMediaUnitsPerSecond * permille / 1000.0;
    SeekTo(static_cast<std::int64_t>(kMediaUnitsPerSecond * seconds));
}

std::int64_t CMemPlayer::GetCurrentPosition()
{
    if (m_pipeline == nullptr) return 0;
    // Draining the bus here is what sets m_ended and refreshes m_duration during playback.
    ReadBus(0, false);
    // Streams without an index (AMR) learn their length while they play.
    if (m_duration == 0) TakeDuration();
    // At the end the pipeline keeps playing at its last position: the duration.
    if (m_ended && m_duration > 0) return m_duration;
    gint64 position = 0;
    if (!gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &position) || position < 0) return 0;
    return position / 100;
}

int CMemPlayer::GetPositionPermille()
{
    if (m_duration == 0 || m_pipeline == nullptr) return 0;
    const float position = static_cast<float>(GetCurrentPosition()) / 10'000'000.0f;
    const float duration = static_cast<float>(m_duration) / 10'000'000.0f;
    // For example, 15 s of 30 s gives 500. The 10,000,000 divisions cancel out and only keep the
    // float values small.
    return static_cast<int>(position * 1000.0f / duration);
}

void CMemPlayer::SetVolumePercent(int percent)
{
    if (m_pipeline == nullptr) return;
    g_object_set(m_pipeline, "volume", TableVolumeToLinear(VolumeTableEntry(percent)), nullptr);
}

double CMemPlayer::GetVolume() const
{
    // With no pipeline this reports full volume, matching playbin's default.
    if (m_pipeline == nullptr) return 1.0;
    gdouble volume = 1.0;
    g_object_get(m_pipeline, "volume", &volume, nullptr);
    return volume;
}

void CMemPlayer::ReleaseGraph()
{
    if (m_pipeline == nullptr) return;
    // Moves to NULL before the last unref so playbin releases its resources. A second call does
    // nothing.
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    gst_object_unref(m_pipeline);
    m_pipeline = nullptr;
}
