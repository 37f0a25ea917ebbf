#include "export/media/heic_preview_queue.h"

#include <cstdlib>
#include <unistd.h>

#include "export/files/backup_file.h"
#include "export/files/export_name.h"
#include "export/heic2jpeg.h"
#include "foundation/settings/device_connect_info.h"
#include "foundation/settings/process_values.h"
#include "foundation/settings/window_messages.h"
#include "foundation/system/image_loader.h"
#include "foundation/text/lower_case.h"
#include "foundation/ui/message_box.h"
#include "platform/text/utf.h"

namespace {

// A new empty file in the work folder with a name of its own (never the record's, which is
// outside input); removed when it goes out of scope.
class TemporaryJpeg {
 public:
  TemporaryJpeg() {
    std::string pattern = WideToUtf8(TempWorkFolder) + "/thumbnail-XXXXXX.jpg";
    const int fd = ::mkstemps(pattern.data(), 4);
    if (fd < 0) return;
    ::close(fd);
    path_ = std::move(pattern);
  }
  ~TemporaryJpeg() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryJpeg(const TemporaryJpeg&) = delete;
  TemporaryJpeg& operator=(const TemporaryJpeg&) = delete;

  bool Made() const { return !path_.empty(); }
  std::wstring Path() const { return Utf8ToWide(path_); }

 private:
  std::string path_;
};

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
      if (MakeThumbnail(job) && !quit_) SendMessage(targetWindow_, WM_THUMB_READY, reinterpret_cast<WPARAM>(&job), 0);
    }
  }
  ended_.Set();
}

bool CHeicPreviewQueue::MakeThumbnail(HeicPreviewJob& job) const {
  const UniqueFd source = OpenSource(job.sourcePath);
  if (!source) return false;
  const std::wstring sourcePath = Utf8ToWide(OpenFilePath(source.get()));
  const std::string fileName = WideToUtf8(job.fileName);
  if (LowerCaseText(Utf8ToWide(NameExtension(fileName))) == L".heic") {
    const TemporaryJpeg thumbnail;
    if (thumbnail.Made() && HeicFileToJpegThumbnail(sourcePath, thumbnail.Path()) == 0) {
      return LoadImageFileAsBitmap(thumbnail.Path(), job.width, job.height, &job.bitmap, &job.width, &job.height);
    }
  }
  return LoadImageFileAsBitmap(sourcePath, job.width, job.height, &job.bitmap, &job.width, &job.height);
}

// The store's side of the queue, beside the converters it needs.
void CMediaResultStore::QueueThumbnailJobs(const std::vector<HeicPreviewJob>& jobs) {
  if (owner_ == nullptr) return;
  if (!previewQueue_) previewQueue_ = std::make_unique<CHeicPreviewQueue>(owner_->GetMainWindow());
  previewQueue_->AddJobs(jobs);
}
