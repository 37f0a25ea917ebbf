// CMemPlayer: plays one media file through a GStreamer playbin, its video drawn by gtksink
// inside a CWndUI of the player window. Times are in 100-nanosecond units; failures are the
// negative codes below. The player lives on the UI thread that made it. Its commands are
// virtual so that the player window can be tested with a double.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

typedef struct _GstElement GstElement;

namespace DuiLib {
class CWndUI;
}

// OpenFile results: 0 or more is success.
constexpr std::int32_t kMediaFileMissing = static_cast<std::int32_t>(0x80070002u);
constexpr std::int32_t kMediaNoDecoder = static_cast<std::int32_t>(0x80040265u);
constexpr std::int32_t kMediaFailed = static_cast<std::int32_t>(0x80004005u);

// 100-nanosecond units per second.
constexpr std::int64_t kMediaUnitsPerSecond = 10'000'000;

// Whether a file of this extension (without the dot, any case) goes to the player.
bool IsPlayableMediaExt(const std::wstring& extension);

// The volume table: percent (clamped to 0..99) to hundredths of a decibel, -10000 silence.
int VolumeTableEntry(int percent);
// A table volume as playbin's linear volume: 10^(v/2000), and 0 for -10000.
double TableVolumeToLinear(int volume);

// Makes sink elements (floating references) in place of the window's own: tests play into
// fakesink or appsink. A null function or a null element keeps the default.
struct MediaSinkFactory {
    std::function<GstElement*()> audio;
    std::function<GstElement*()> video;
};

class CMemPlayer {
public:
    CMemPlayer();
    virtual ~CMemPlayer();
    CMemPlayer(const CMemPlayer&) = delete;
    CMemPlayer& operator=(const CMemPlayer&) = delete;

    // The control that shows the video; false (and nothing stored) for null.
    virtual bool SetVideoWindow(DuiLib::CWndUI* window);
    void SetSinkFactory(MediaSinkFactory sinks) { m_sinks = std::move(sinks); }

    // Builds the playbin, waits at most 3 s for the preroll or an error, takes the duration
    // (learnt later while playing when the stream does not tell it at once) and plays. 0 on success, else one of the codes above.
    virtual std::int32_t OpenFile(const std::wstring& path, int playerKind);

    virtual void SetPlaying(bool run);
    virtual void Stop();
    virtual void SeekBackward();
    virtual void SeekForward();
    virtual void SeekPermille(int permille);

    virtual std::int64_t GetCurrentPosition();
    virtual std::int64_t GetDuration() const { return m_duration; }
    virtual int GetPositionPermille();
    virtual void SetVolumePercent(int percent);
    // The playbin's linear volume (1 without one).
    double GetVolume() const;

    // The installer details of the plug-ins that the last OpenFile missed, for the decoder
    // installer.
    virtual const std::vector<std::string>& MissingPluginDetails() const { return m_missingPlugins; }

    virtual void ReleaseGraph();

private:
    // Reads the pipeline's messages up to the timeout (ms; 0 polls): an end of stream marks
    // the end, errors and missing plug-ins are noted. Returns the first error's code, 0 none.
    std::int32_t ReadBus(unsigned timeoutMs, bool stopAtPreroll);
    // The pipeline's duration when it knows one; the one before otherwise.
    void TakeDuration();
    // Current and pending state within 10 ms; false when the query failed.
    bool QueryState(int& current, int& pending) const;
    void SeekTo(std::int64_t position);

    DuiLib::CWndUI* m_videoWindow = nullptr;
    MediaSinkFactory m_sinks;
    GstElement* m_pipeline = nullptr;
    std::int64_t m_duration = 0;
    bool m_ended = false;
    std::vector<std::string> m_missingPlugins;
};
