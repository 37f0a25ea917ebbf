// WeChat head images: the jobs the main window queues for its rows and pictures, and the
// worker that fetches each picture into the cache below the backup root and hands it to
// the window with a synchronous WM_HEAD_IMAGE_READY.
//
// The addresses come from the backup's databases, so they are outside input: only http and
// https are fetched (redirects too), only from public hosts (never loopback, private,
// link-local or multicast addresses, checked on the address connected to, directly and
// after each redirect), a body over 5 MiB is refused, and a body that the picture loader
// cannot read as JPEG or PNG never reaches the cache.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sync/event.h"
#include "platform/winmsg/window_message.h"

// One picture to show; also the payload of WM_HEAD_IMAGE_READY, valid only during the call.
struct HeadImageJob {
    int priority = 0;              // non-zero: fetched before the other jobs of a batch
    std::wstring filePath;         // the cache file: "<backup root>head/wechat/<md5 of url>.jpg"
    std::wstring url;              // the picture's web address
    int width = 0;                 // the size the window shows it in
    int height = 0;
    const void* record = nullptr;  // the window checks that the row still shows this record
    std::wstring listName;         // the list or combo box that shows the record
    std::wstring controlName;      // the picture control; may be empty
    int index = 0;                 // the row or item in that control
    std::uint8_t rowPicture = 0;             // the picture of a row of the list
    std::uint8_t listSelectionPicture = 0;   // beside the list while that row is selected
    std::uint8_t comboSelectionPicture = 0;  // beside the combo box while that item is selected
};

// Largest head image accepted; real ones are a few KiB.
inline constexpr std::int64_t kMaxHeadImageBytes = 5 * 1024 * 1024;

class HeadImageWorker {
public:
    // Starts the worker thread; pictures go to the window.
    explicit HeadImageWorker(HWND window);
    // Stops the worker: a running download ends, nothing more is sent, and the wait for the
    // thread serves the window's messages, since the worker may be inside a send to it.
    // UI thread only.
    ~HeadImageWorker();
    HeadImageWorker(const HeadImageWorker&) = delete;
    HeadImageWorker& operator=(const HeadImageWorker&) = delete;

    void Queue(HeadImageJob job);

private:
    void FetchLoop();
    // Fetches and delivers one job; false when the picture could not be had.
    bool FetchAndDeliver(HeadImageJob& job);

    const HWND window_;
    std::mutex queueLock_;
    std::condition_variable work_;
    std::vector<HeadImageJob> queue_;  // guarded by queueLock_
    std::atomic<bool> stopRequested_{false};
    Event ended_{Event::ResetMode::Manual, false};
    std::thread thread_;
};
