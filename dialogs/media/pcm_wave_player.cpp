/*
 * Plays a raw PCM file on a detached thread. Play first waits for any earlier playback to be
 * marked done, then opens the file and passes the descriptor and path to PlayThread in a shared
 * state. PlayThread reads kBufferBytes at a time and writes each buffer to a sink until the file
 * ends, a write fails or the stop flag is set. The sink comes from the injected factory, or is a
 * PulseAudio simple stream when no factory is given. Every run of PlayThread ends by closing and
 * unlinking the file under the shared lock and marking it done, which WaitDone and the next Play
 * wait on.
 */
#include "dialogs/media/pcm_wave_player.h"

#include <pulse/error.h>
#include <pulse/simple.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files/regular_file.h"
#include "platform/text/utf.h"

namespace {

class PulsePcmSink : public IPcmSink {
public:
    // The stream is non-null only after a successful Open, so a sink whose Open failed frees
    // nothing.
    ~PulsePcmSink() override
    {
        if (m_stream != nullptr) pa_simple_free(m_stream);
    }

    bool Open() override
    {
        const pa_sample_spec format{PA_SAMPLE_S16LE, 24000, 1};
        int error = 0;
        m_stream = pa_simple_new(nullptr, "Tessaly", PA_STREAM_PLAYBACK, nullptr, "Voice note", &format, nullptr,
                                 nullptr, &error);
        return m_stream != nullptr;
    }

    bool Write(const std::uint8_t* bytes, std::size_t count) override
    {
        int error = 0;
        return pa_simple_write(m_stream, bytes, count, &error) == 0;
    }

    void Drain() override
    {
        int error = 0;
        pa_simple_drain(m_stream, &error);
    }

private:
    pa_simple* m_stream = nullptr;
};

// Reads until the buffer is full or the file ends; a read error ends it like the end.
std::size_t ReadBuffer(int fd, std::uint8_t* buffer, std::size_t size)
{
    // Short reads are retried until the buffer is full, so only a file's last buffer is short
    // (102'401 bytes give 102'400, then 1). A result of 0 means the end of the file, or an error
    // before any byte was read.
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buffer + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

}  // namespace

std::unique_ptr<IPcmSink> MakePulsePcmSink() { return std::make_unique<PulsePcmSink>(); }

CPcmWavePlayer::CPcmWavePlayer(PcmSinkFactory sinks) : m_sinks(std::move(sinks)) {}

CPcmWavePlayer::~CPcmWavePlayer() { SetStop(); }

void CPcmWavePlayer::SetStop()
{
    // This only sets the flag. The thread checks it before each read, so a Write already in
    // progress finishes first.
    if (m_shared != nullptr) m_shared->stop.store(true);
}

bool CPcmWavePlayer::WaitDone(std::chrono::milliseconds limit)
{
    if (m_shared == nullptr) return true;
    std::unique_lock<std::mutex> hold(m_shared->lock);
    return m_shared->doneChanged.wait_for(hold, limit, [this] { return m_shared->done; });
}

bool CPcmWavePlayer::Play(const std::wstring& path)
{
    // This wait has no time limit, so a sink blocked in Write delays the new playback. It makes
    // sure the old file is closed and deleted before a new one opens.
    if (m_shared != nullptr) {
        SetStop();
        std::unique_lock<std::mutex> hold(m_shared->lock);
        m_shared->doneChanged.wait(hold, [this] { return m_shared->done; });
    }
    auto shared = std::make_shared<Shared>();
    shared->path = WideToUtf8(path);
    UniqueFd fd;
    // On failure m_shared keeps the earlier state, which is already done (or stays null), so
    // WaitDone returns at once.
    if (!OpenRegularFile(shared->path, fd).ok()) return false;
    shared->fd = fd.release();
    m_shared = shared;
    // The thread gets its own copies of the shared state and the factory, so it keeps running
    // after the player is destroyed.
    std::thread(PlayThread, std::move(shared), m_sinks).detach();
    return true;
}

void CPcmWavePlayer::PlayThread(std::shared_ptr<Shared> shared, PcmSinkFactory sinks)
{
    std::unique_ptr<IPcmSink> sink = sinks ? sinks() : MakePulsePcmSink();
    if (sink != nullptr && sink->Open()) {
        std::vector<std::uint8_t> buffer(kBufferBytes);
        while (!shared->stop.load()) {
            const std::size_t count = ReadBuffer(shared->fd, buffer.data(), buffer.size());
            // Drain runs only at a normal end of file. A stop or a failed write skips it.
            if (count == 0) {
                sink->Drain();
                break;
            }
            if (!sink->Write(buffer.data(), count)) break;
        }
    }
    // The sink is destroyed before done is signalled, so a waiter that wakes finds the output
    // already closed.
    sink.reset();
    CloseAndDeleteFile(*shared);
}

void CPcmWavePlayer::CloseAndDeleteFile(Shared& shared)
{
    std::lock_guard<std::mutex> hold(shared.lock);
    // The done check makes the close and unlink happen at most once per playback.
    if (shared.done) return;
    if (shared.fd >= 0) ::close(shared.fd);
    shared.fd = -1;
    ::unlink(shared.path.c_str());
    shared.done = true;
    shared.doneChanged.notify_all();
}
