#include "scan/stores/head_image_worker.h"

#include <span>
#include <sys/stat.h>

#include "foundation/diagnostics/log.h"
#include "foundation/net/url_downloader.h"
#include "foundation/settings/window_messages.h"
#include "foundation/system/image_loader.h"
#include "foundation/ui/message_box.h"
#include "platform/bitmap/picture_header.h"
#include "platform/text/utf.h"

namespace {

bool Exists(const std::wstring& path)
{
    struct stat st {};
    return ::lstat(WideToUtf8(path).c_str(), &st) == 0;
}

// A JPEG or PNG that the picture loader reads: anything else would show as a broken picture.
bool IsReadablePicture(std::span<const std::uint8_t> bytes)
{
    const auto header = ReadPictureHeader(bytes);
    if (!header || (header->format != PictureFormat::Jpeg && header->format != PictureFormat::Png)) return false;
    return !CreateHBitmapFromMemory(bytes.data(), bytes.size()).Empty();
}

// Downloads the picture into its cache file. The net layer fetches only http and https
// (redirects included) and renames the file into place only when it is whole.
bool Download(const HeadImageJob& job, const std::atomic<bool>& stop)
{
    std::vector<std::uint8_t> body;
    DownloadOptions options;
    options.maxLength = kMaxHeadImageBytes;
    // The address comes from the backup: it may lead only to a public host.
    options.publicHostsOnly = true;
    options.stop = &stop;
    options.onBytes = [&body](const char* data, std::size_t size) {
        body.insert(body.end(), reinterpret_cast<const std::uint8_t*>(data),
                    reinterpret_cast<const std::uint8_t*>(data) + size);
    };
    options.accept = [&body] { return IsReadablePicture(body); };
    return DownloadUrlToFile(CUrlDownloader{}, job.url, job.filePath, CREATE_ALWAYS, options) == S_OK;
}

}  // namespace

HeadImageWorker::HeadImageWorker(HWND window) : window_(window), thread_([this] { FetchLoop(); }) {}

HeadImageWorker::~HeadImageWorker()
{
    {
        const std::lock_guard<std::mutex> lock(queueLock_);
        stopRequested_ = true;
    }
    work_.notify_all();
    WaitWithMessagePump(&ended_, Event::kInfiniteWait);
    thread_.join();
}

void HeadImageWorker::Queue(HeadImageJob job)
{
    {
        const std::lock_guard<std::mutex> lock(queueLock_);
        queue_.push_back(std::move(job));
    }
    work_.notify_one();
}

void HeadImageWorker::FetchLoop()
{
    for (;;) {
        std::vector<HeadImageJob> batch;
        {
            std::unique_lock<std::mutex> lock(queueLock_);
            work_.wait(lock, [this] { return stopRequested_ || !queue_.empty(); });
            if (stopRequested_) break;
            batch.swap(queue_);
        }
        // The pictures of the open chat's bubbles come first; a priority job that fails
        // gets its one more try in the second pass, and no job is tried after that.
        std::vector<HeadImageJob> rest;
        for (HeadImageJob& job : batch) {
            if (stopRequested_) break;
            if (job.priority == 0 || !FetchAndDeliver(job)) rest.push_back(std::move(job));
        }
        for (HeadImageJob& job : rest) {
            if (stopRequested_) break;
            FetchAndDeliver(job);
        }
    }
    ended_.Set();
}

bool HeadImageWorker::FetchAndDeliver(HeadImageJob& job)
{
    if (!Exists(job.filePath) && !Download(job, stopRequested_)) {
        DebugTrace(L"下载失败：%ls\r\n", job.filePath.c_str());
        return false;
    }
    if (!stopRequested_) SendMessage(window_, WM_HEAD_IMAGE_READY, reinterpret_cast<WPARAM>(&job), 0);
    return true;
}
