// A child process started from an argument vector with posix_spawn: no shell ever sees the
// arguments, so nothing in them is interpreted.
//
// The object owns the child until it is reaped. Dropping an object whose child still runs
// lets the child run on (as closing a process handle does) and reaps it in the background,
// so no zombie is left behind and the pid is never signalled after it could be reused.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

struct SpawnResult;

class ChildProcess {
public:
    enum class WaitResult { Exited, TimedOut, Failed };

    // Starts argv[0] with the arguments argv[1...], the caller's environment and current
    // folder. argv[0] is looked up on PATH when it holds no slash. File descriptors above 2
    // are not inherited, and the child starts with default signal handling and an empty
    // signal mask. A detached child gets its own session, out of the terminal's reach.
    // With an output descriptor, the child's standard output goes there.
    static SpawnResult Start(const std::vector<std::string>& argv, bool detached = false, int outputFd = -1);
    // As Start, with the child's standard output and standard error both going to the file
    // at outputPath (created with mode 0600, or emptied).
    static SpawnResult StartWithOutput(const std::vector<std::string>& argv, const std::string& outputPath);
    // As Start, in the given working folder (the start fails when it cannot be entered).
    static SpawnResult StartIn(const std::vector<std::string>& argv, const std::string& workingFolder,
                               bool detached = false);

    struct SpawnOptions {
        bool detached = false;
        int outputFd = -1;
        const std::string* outputPath = nullptr;
        std::string workingFolder;
    };

    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // True while the object owns a child that has not been reaped yet.
    bool Running() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

    // Blocks until the child ends.
    WaitResult Wait();
    // Blocks until the child ends or the timeout passes.
    WaitResult WaitFor(std::chrono::milliseconds timeout);
    // The exit status once Wait gave Exited: the exit code, or 128 + the signal number
    // for a child ended by a signal (the shells' convention).
    int ExitCode() const { return m_exitCode; }

    // Kills the child at once (SIGKILL); Wait then reaps it. False when there is no child.
    bool Terminate();

private:
    explicit ChildProcess(pid_t pid) : m_pid(pid) {}
    static SpawnResult Spawn(const std::vector<std::string>& argv, const SpawnOptions& options);
    // Reaps the child when it has ended (blocking when asked to); true once reaped.
    bool Reap(bool block);
    void Release();

    pid_t m_pid = -1;
    int m_exitCode = -1;
};

struct SpawnResult {
    ChildProcess child;
    int error = 0;  // errno of the failed start, 0 when the child runs
    bool ok() const { return error == 0; }
};

// Starts a program the caller does not follow (a viewer, the desktop opener): true when it
// started. It is reaped in the background when it ends.
bool StartDetachedProgram(const std::vector<std::string>& argv);
