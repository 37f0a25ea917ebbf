// One running program per user. The first start listens on a Unix socket in the user's
// runtime folder; a later start finds it there, asks the running program to bring its window
// to the front and ends once it answered. Nothing else passes between the two, not even the
// command line. A program whose end has begun withdraws: a later start meanwhile runs as the
// first.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// $XDG_RUNTIME_DIR/tessaly-instance; without a runtime folder, "instance" in a folder of the
// user's own in /tmp ("tessaly-<uid>", mode 0700, refused when another user owns it or it is
// a link). Empty when there is no usable folder.
std::string InstanceSocketPath();

class CSingleInstance {
public:
    CSingleInstance() = default;
    // Stops answering and removes the socket of a first start.
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // True when this is the first start (it then owns the socket, or runs without one when
    // none can be had); false when another start runs, which was asked to come to the front.
    bool Acquire(const std::string& socketPath);
    // Answers later starts: onRaise runs on the caller's thread for each of them, handed
    // over by post (see PostToUiThread). Call after Acquire gave true.
    void Serve(std::function<void()> onRaise);
    // Answers no later start from now on (they take the socket's name for their own), without
    // waiting for anything. Any thread.
    void Withdraw();

private:
    void Listen();

    std::atomic<bool> m_withdrawn{false};
    std::once_flag m_unlinked;
    int m_socket = -1;
    int m_stopPipe[2] = {-1, -1};
    std::string m_path;
    std::function<void()> m_onRaise;
    std::thread m_listener;
};

// What a running program does for a later start: its main window ("TessalyWndClass") comes
// to the front, restored when it is minimised.
void RaiseRunningWindow();
