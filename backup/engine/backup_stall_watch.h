// Watches the backup root while the own backup engine works and tells the main window
// (WM_BACKUP_STALLED, once per watch) when nothing below the root has changed for the time
// of the remote setting "CheckDirTime" (seconds, default 900). Changes anywhere below the
// root count: a healthy backup writes into the device's folder, not into the root itself.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "platform/winmsg/window_message.h"

class CBackupStallWatch {
public:
    // Milliseconds of a monotonic clock.
    using Clock = std::function<int64_t()>;

    CBackupStallWatch();
    // A watch on another clock that checks for idleness every poll period (for tests).
    CBackupStallWatch(Clock clock, std::chrono::milliseconds poll);
    ~CBackupStallWatch();
    CBackupStallWatch(const CBackupStallWatch&) = delete;
    CBackupStallWatch& operator=(const CBackupStallWatch&) = delete;

    // Creates the folder with its parents, reads the idle limit and starts both threads.
    void Start(HWND window, const wchar_t* folder);
    // Ends both threads and waits for them.
    void Stop();

    // Clock time of the last change seen (the start counts as one).
    int64_t LastChange() const { return m_lastChange.load(); }

private:
    void WatchThread(std::string folder, std::promise<void>& watching);
    void IdleThread();

    const Clock m_clock;
    const std::chrono::milliseconds m_poll;
    HWND m_window = nullptr;
    int64_t m_idleLimitMs = 0;
    std::atomic<int64_t> m_lastChange{0};

    std::mutex m_mutex;
    std::condition_variable m_stopRequested;
    bool m_stopping = false;
    int m_wakeFd = -1;  // written by Stop to end the watch thread's wait
    std::thread m_watchThread;
    std::thread m_idleThread;
};
