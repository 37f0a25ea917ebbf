/*
 * Runs one job on a thread of its own and tracks its end through a done flag shared with that
 * thread, so Running and StopAndWait can tell an ended job from a running one. StopAndWait pumps
 * UI messages when called on the UI thread, because a job waiting in ShowBoxUnlessStopped needs
 * the UI thread to run its box.
 */
#include "dialogs/install/install_worker.h"

#include "platform/duilib/core/message_loop.h"
#include "platform/duilib/core/window.h"

// A zero timeout never enters the wait loop: after the stop flag is set, a job that already ended
// is joined and any other is detached.
InstallWorker::~InstallWorker() { StopAndWait(std::chrono::milliseconds(0)); }

bool InstallWorker::Start(std::shared_ptr<std::atomic<bool>> stop, std::function<void()> job)
{
    if (Running()) return false;
    // An ended job still leaves a joinable thread, and assigning over a joinable std::thread would
    // terminate the program.
    if (m_thread.joinable()) m_thread.join();
    stop->store(false);
    m_stop = std::move(stop);
    m_done = std::make_shared<std::atomic<bool>>(false);
    m_thread = std::thread([done = m_done, job = std::move(job)] {
        job();
        done->store(true);
    });
    return true;
}

void InstallWorker::StopAndWait(std::chrono::milliseconds timeout)
{
    if (!m_thread.joinable()) return;
    m_stop->store(true);
    const bool uiThread = DuiLib::CUiMessageLoop::Get().IsUiThread();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!m_done->load() && std::chrono::steady_clock::now() < deadline) {
        if (uiThread) DuiLib::PumpMessageOnce(10);
        else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (m_done->load()) m_thread.join();
    else m_thread.detach();
}

int ShowBoxUnlessStopped(const std::shared_ptr<std::atomic<bool>>& stop, std::function<int()> box)
{
    // The flag is checked here and again on the UI thread, so a stop set while the task waited in
    // the queue still shows no box.
    if (stop->load()) return 0;
    return static_cast<int>(DuiLib::RunOnUiThread([stop, box = std::move(box)]() -> LRESULT {
        return stop->load() ? 0 : box();
    }));
}
