// CHeicPreviewQueue: the worker that makes the thumbnails of the media pages. It takes the
// jobs in order, turns a HEIC picture into its stored thumbnail first (in memory, from the
// bytes of the checked backup file), scales the picture into the job's box and hands it to
// the main window with a synchronous WM_THUMB_READY. A picture that cannot be read is sent
// without a bitmap.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sync/event.h"
#include "platform/winmsg/window_message.h"
#include "scan/stores/media_result_store.h"

class CHeicPreviewQueue final : public IHeicPreviewQueue {
 public:
  // Starts the worker; thumbnails go to the window.
  explicit CHeicPreviewQueue(HWND targetWindow);
  // Sets the quit flag, which the worker reads before every send, and waits for the worker
  // while serving the window's messages. Pending jobs are dropped. UI thread only.
  ~CHeicPreviewQueue() override;

  void AddJobs(const std::vector<HeicPreviewJob>& jobs) override;

 private:
  void Run();
  // Decodes the job's picture into its bitmap; false when it cannot be read.
  bool MakeThumbnail(HeicPreviewJob& job) const;

  const HWND targetWindow_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<HeicPreviewJob> pending_;  // guarded by mutex_
  std::atomic<bool> quit_{false};
  Event ended_{Event::ResetMode::Manual, false};
  std::thread worker_;
};
