#include "export/media/heic_preview_queue.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "export/files/backup_file.h"
#include "export/files/export_name.h"
#include "export/heic2jpeg.h"
#include "foundation/settings/device_connect_info.h"
#include "foundation/settings/process_values.h"
#include "foundation/settings/window_messages.h"
#include "foundation/system/image_loader.h"
#include "foundation/text/encoding.h"
#include "foundation/text/lower_case.h"
#include "foundation/ui/message_box.h"
#include "platform/files/regular_file.h"
#include "platform/heif/heif_limits.h"
#include "platform/text/utf.h"

namespace {

// The backup file the job names: its source path must be the backup folder and a backup
// file name.
UniqueFd OpenSource(const std::wstring& sourcePath) {
  const std::wstring& folder = theBackupFolder;
  if (folder.empty() || !sourcePath.starts_with(folder)) return UniqueFd();
  const std::string name = WideToUtf8(std::wstring_view(sourcePath).substr(folder.size()));
  return IsBackupSourceName(name) ? OpenBackupFile(WideToUtf8(folder), name) : UniqueFd();
}

}  // namespace

CHeicPreviewQueue::CHeicPreviewQueue(HWND targetWindow) : targetWindow_(targetWindow), worker_([this] { Run(); }) {}

CHeicPreviewQueue::~CHeicPreviewQueue() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  WaitWithMessagePump(&ended_, Event::kInfiniteWait);
  worker_.join();
}

void CHeicPreviewQueue::AddJobs(const std::vector<HeicPreviewJob>& jobs) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    pending_.insert(pending_.end(), jobs.begin(), jobs.end());
  }
  wake_.notify_one();
}

void CHeicPreviewQueue::Run() {
  for (;;) {
    std::vector<HeicPreviewJob> batch;
    {
      // One lock per pass; decoding happens outside it.
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return quit_ || !pending_.empty(); });
      if (quit_) break;
      batch.swap(pending_);
    }
    for (HeicPreviewJob& job : batch) {
      if (quit_) break;
      // A picture that cannot be read or converted goes too, without a bitmap: its row then
      // shows that it cannot be shown instead of loading for ever.
      if (!MakeThumbnail(job)) job.bitmap = Bitmap();
      if (!quit_) SendMessage(targetWindow_, WM_THUMB_READY, reinterpret_cast<WPARAM>(&job), 0);
    }
  }
  ended_.Set();
}

bool CHeicPreviewQueue::MakeThumbnail(HeicPreviewJob& job) const {
  // Read through the descriptor that was checked: the readers behind the converters open
  // paths without following links, and the file's name may lead elsewhere by now.
  const UniqueFd source = OpenSource(job.sourcePath);
  if (!source) return false;
  const std::string fileName = WideToUtf8(job.fileName);
  std::vector<std::uint8_t> bytes;
  if (!ReadOpenFile(source.get(), kMaxHeifFileBytes, bytes, fileName).ok()) return false;
  if (LowerCaseText(Utf8ToWide(NameExtension(fileName))) == L".heic") {
    unsigned char* converted = nullptr;
    std::uint64_t convertedSize = 0;
    const int result = HeicBufferToJpegBuffer(bytes.data(), bytes.size(), &converted, &convertedSize, true, nullptr);
    const std::unique_ptr<unsigned char, FreeDeleter> jpeg(converted);
    if (result == 0) {
      return LoadImageAsBitmap(jpeg.get(), static_cast<std::size_t>(convertedSize), job.width, job.height, &job.bitmap,
                               &job.width, &job.height);
    }
  }
  return LoadImageAsBitmap(bytes.data(), bytes.size(), job.width, job.height, &job.bitmap, &job.width, &job.height);
}

// The store's side of the queue, beside the converters it needs.
void CMediaResultStore::QueueThumbnailJobs(const std::vector<HeicPreviewJob>& jobs) {
  if (owner_ == nullptr) return;
  if (!previewQueue_) previewQueue_ = std::make_unique<CHeicPreviewQueue>(owner_->GetMainWindow());
  previewQueue_->AddJobs(jobs);
}
