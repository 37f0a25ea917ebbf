// CPcmWavePlayer: plays a raw PCM voice file (16-bit mono, 24000 Hz, as the voice converter
// writes it) on its own thread through a PCM sink, PulseAudio's simple API by default, and
// deletes the file exactly once when playback ends, is stopped or cannot start.
//
// The thread owns what it uses (a state shared with the player), so the player may go
// before its thread: setting the stop flag ends playback at the next buffer boundary.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// Where the samples go: opened once, written buffer after buffer, drained at the end.
class IPcmSink {
public:
    virtual ~IPcmSink() = default;
    // Opens the output for S16LE, one channel, 24000 samples per second; false: no output.
    virtual bool Open() = 0;
    // Blocks until the bytes are taken; false ends playback.
    virtual bool Write(const std::uint8_t* bytes, std::size_t count) = 0;
    // Waits until everything written has been played.
    virtual void Drain() = 0;
};

using PcmSinkFactory = std::function<std::unique_ptr<IPcmSink>()>;

// A sink on the PulseAudio server of the session (PULSE_SERVER and the usual look-up).
std::unique_ptr<IPcmSink> MakePulsePcmSink();

class CPcmWavePlayer {
public:
    static constexpr std::size_t kBufferBytes = 102'400;

    explicit CPcmWavePlayer(PcmSinkFactory sinks = nullptr);
    // Sets the stop flag; a thread still playing ends on its own.
    ~CPcmWavePlayer();
    CPcmWavePlayer(const CPcmWavePlayer&) = delete;
    CPcmWavePlayer& operator=(const CPcmWavePlayer&) = delete;

    // Stops an earlier playback and waits for its end, then opens the file and starts the
    // playing thread. False when the file cannot be opened: nothing plays and the file is
    // not touched.
    bool Play(const std::wstring& path);
    // Ends playback at the next buffer boundary.
    void SetStop();
    // Waits until the current playback has ended and its file is deleted; true when it has
    // (or none runs).
    bool WaitDone(std::chrono::milliseconds limit);

private:
    struct Shared {
        std::atomic<bool> stop{false};
        int fd = -1;
        std::string path;
        std::mutex lock;
        std::condition_variable doneChanged;
        bool done = false;
    };

    static void PlayThread(std::shared_ptr<Shared> shared, PcmSinkFactory sinks);
    static void CloseAndDeleteFile(Shared& shared);

    PcmSinkFactory m_sinks;
    std::shared_ptr<Shared> m_shared;
};
