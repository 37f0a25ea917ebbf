// The worker thread of one install job that a window owns. Whatever the job uses lives in
// state it shares with the thread, so a window that stops waiting (a running installer is
// never interrupted) frees nothing the thread still reads; the thread ends on its own.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/duilib/core/window.h"

class InstallWorker {
public:
    InstallWorker() = default;
    // Stops the job and waits for it (see StopAndWait) without a time of its own.
    ~InstallWorker();
    InstallWorker(const InstallWorker&) = delete;
    InstallWorker& operator=(const InstallWorker&) = delete;

    // Runs the job on a new thread; stop is the flag that StopAndWait sets, cleared here.
    // False, and nothing started, while the last job still runs.
    bool Start(std::shared_ptr<std::atomic<bool>> stop, std::function<void()> job);
    bool Running() const { return m_done && !m_done->load(); }
    // Sets the stop flag and waits at most the timeout for the job to end, keeping the UI
    // thread's messages flowing meanwhile (a job's message box waits for them). An ended
    // job's thread is joined; one that still runs is let go.
    void StopAndWait(std::chrono::milliseconds timeout);

private:
    std::shared_ptr<std::atomic<bool>> m_stop;
    std::shared_ptr<std::atomic<bool>> m_done;
    std::thread m_thread;
};

// Runs act on the window later, on the UI thread, if the window still exists then.
template <class Window>
void PostToWindow(HWND window, std::function<void(Window&)> act)
{
    DuiLib::PostToUiThread([window, act = std::move(act)] {
        if (auto* target = dynamic_cast<Window*>(DuiLib::WindowFromHandle(window))) act(*target);
    });
}

// A job's message box, shown on the UI thread while the job waits for it; nothing when the
// job was stopped before the UI thread got to it (its window is going). The box's result,
// 0 when none was shown.
int ShowBoxUnlessStopped(const std::shared_ptr<std::atomic<bool>>& stop, std::function<int()> box);
