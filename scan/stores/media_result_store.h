// CMediaResultStore: every media and attachment record of a scan (photos, videos, voice
// notes and the attachments of messages, notes, WeChat and WhatsApp), the selection the
// media pages make, the copy of the selected files into an export folder, and the queue
// that turns pictures into thumbnails for the main window.
//
// [SECTION] Thumbnail jobs and the queue interface
// [SECTION] The store: records and selection (here, in the scan layer)
// [SECTION] The store: recovery and thumbnails (in export/media, beside the converters)
//
// The scan library files chains on its own thread while the UI thread lists and selects and
// the export thread copies: one lock guards the arrays; the selected bytes are written
// through record_flags.h. The records stay the scan library's.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/bitmap/bitmap.h"
#include "platform/winmsg/window_message.h"
#include "scan/result_records.h"
#include "scan/stores/result_owner.h"

namespace DuiLib {
class CControlUI;
}
class ExportFolder;
class ExportOutput;

// [SECTION] Thumbnail jobs and the queue interface

// One thumbnail to make; also the payload of WM_THUMB_READY, valid only during the call.
struct HeicPreviewJob {
    HeicPreviewJob() = default;
    // A copy takes the texts and values; the bitmap stays with the original.
    HeicPreviewJob(const HeicPreviewJob& other);
    HeicPreviewJob& operator=(const HeicPreviewJob& other);
    HeicPreviewJob(HeicPreviewJob&&) noexcept = default;
    HeicPreviewJob& operator=(HeicPreviewJob&&) noexcept = default;

    std::wstring sourcePath;  // the picture's file in the backup: the backup folder and its name
    std::wstring fileName;    // the record's file name; ".heic" (any case) is converted first
    Bitmap bitmap;            // out: the scaled picture, which the receiver takes over
    int width = 0;            // in: the box to fit; out: the bitmap's size
    int height = 0;
    // The thumbnail row that shows the bitmap on its "pic" and the loading text until then
    // (opaque here). The row, not its inner controls: those exist only while it is in view.
    DuiLib::CControlUI* pictureControl = nullptr;
};

// The thumbnail worker as the store holds it; built in export/media, where the converters
// are. Destroying it stops the worker and waits for it while serving the window's messages
// (the worker may be inside a send); pending jobs are dropped.
class IHeicPreviewQueue {
public:
    virtual ~IHeicPreviewQueue() = default;
    // Copies the jobs into the queue.
    virtual void AddJobs(const std::vector<HeicPreviewJob>& jobs) = 0;
};

// [SECTION] The store

class CMediaResultStore {
public:
    explicit CMediaResultStore(IResultOwner* owner = nullptr);
    // Clear.
    ~CMediaResultStore();
    CMediaResultStore(const CMediaResultStore&) = delete;
    CMediaResultStore& operator=(const CMediaResultStore&) = delete;

    // Appends every record of the chain to the array of its type (and kind, for an
    // attachment type: 0 picture, 1 video, 2 voice, any other value other). A type the store
    // does not keep is walked and nothing is kept. Runs on the scan library's thread.
    void AddRecords(std::uint32_t type, MediaRecord* firstRecord);
    // True when every record of the type is selected, also when it has none; false for a
    // type the store does not keep.
    bool IsAllSelected(std::uint32_t type) const;
    // Selects (value non-zero) or clears the records of the type; for an attachment type
    // the kind selector chooses the arrays (1 all, 2 pictures, 3 videos, 4 voice, 5 other,
    // any other none), for the others it is ignored. Returns the change in selected records.
    int SetSelected(std::uint32_t type, std::uint8_t value, std::uint32_t kindSelector);
    // For each media type of the scan with selected records: type -> their number. Returns
    // the export steps they add: 1 per photo, video or voice type, 4 per attachment type.
    int CountSelected(std::map<int, int>& counts) const;
    // Records kept of the type (all kinds).
    std::size_t Count(std::uint32_t type) const;
    // A copy of one array: the type's, or for an attachment type the one of the kind
    // (MediaKind). Empty for a type the store does not keep.
    std::vector<MediaRecord*> Items(std::uint32_t type, std::uint32_t kind) const;
    // Stops and destroys the thumbnail queue (UI thread), then empties every array.
    void Clear();
    // Records whose copy failed for another reason than a full disk since the last call:
    // each was logged by name and still counted as handled.
    int TakeFailedCopyCount() { return failedCopies_.exchange(0); }
    // Records whose file was written since the last call.
    int TakeWrittenCopyCount() { return writtenCopies_.exchange(0); }

    // [SECTION] Recovery and thumbnails: defined in export/media

    // Copies the selected records of the type (of the kind, for an attachment type) into
    // their folder in target, the export's open folder: the type's folder, for an attachment
    // type the kind's folder in the type's. Every folder below target is reached without
    // following a link and made when its first file is written. 1 when done (also for a type or kind not exported), 0 without a main window or
    // when the cancel flag was set, -1 on a full disk (WM_DISK_FULL posted). output: where
    // the files are written (null: the real files).
    int RecoverFiles(HWND progressWindow, std::uint32_t type, int kind, const ExportFolder& target,
                     const std::atomic<std::int32_t>* cancel, ExportOutput* output = nullptr);
    // The per-record loop of RecoverFiles over one array, into folder (a path below root).
    int CopyItems(std::uint32_t type, HWND progressWindow, const std::vector<MediaRecord*>& items,
                  const ExportFolder& root, const std::wstring& folder, const std::atomic<std::int32_t>* cancel,
                  ExportOutput* output = nullptr);
    // Copies the jobs into the thumbnail queue, building the queue and its worker on first
    // use (UI thread).
    void QueueThumbnailJobs(const std::vector<HeicPreviewJob>& jobs);
    // Stops and destroys the thumbnail queue, serving the thumbnail it is sending; pending
    // jobs are dropped (UI thread). Their rows may go afterwards.
    void StopThumbnails() { previewQueue_.reset(); }

private:
    static constexpr std::size_t kArrays = 19;
    IResultOwner* owner_;
    std::unique_ptr<IHeicPreviewQueue> previewQueue_;  // UI thread only
    mutable std::mutex mutex_;
    std::array<std::vector<MediaRecord*>, kArrays> arrays_;  // guarded by mutex_
    std::atomic<int> failedCopies_{0};
    std::atomic<int> writtenCopies_{0};
};
