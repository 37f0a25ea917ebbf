/*
 * Starts child processes with posix_spawnp and owns each one until it is reaped. Spawn checks
 * argv, lets SpawnSetup build the attribute and file-action objects from SpawnOptions, and gives
 * the new pid to a ChildProcess; the three Start functions only fill SpawnOptions. Every wait goes
 * through Reap, which records the exit code and clears m_pid, so m_pid > 0 means a child not yet
 * reaped. Release runs on destruction and move assignment, and hands a child that is still running
 * to a detached thread that waits for it.
 */
#include "platform/process/child_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// Poll interval of a timed wait; waitpid itself cannot time out.
constexpr std::chrono::milliseconds kWaitPollInterval{5};

// Turns a waitpid status into one number: the exit code for a normal exit, 128 plus the signal
// number for a child killed by a signal (SIGTERM, 15, gives 143), and -1 for any other status.
int ExitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// Owns the posix_spawn attribute and file-action objects for the length of one start.
class SpawnSetup {
public:
    // A failed init is only recorded here; Configure then reports ENOMEM, and the destructor
    // destroys only the objects whose init succeeded.
    SpawnSetup()
    {
        m_attrOk = posix_spawnattr_init(&m_attr) == 0;
        m_actionsOk = posix_spawn_file_actions_init(&m_actions) == 0;
    }
    ~SpawnSetup()
    {
        if (m_attrOk)
            posix_spawnattr_destroy(&m_attr);
        if (m_actionsOk)
            posix_spawn_file_actions_destroy(&m_actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // 0 or the errno of the first step that failed. With an output descriptor the child's
    // descriptor 1 writes there; with an output path, descriptors 1 and 2 both write to
    // that file.
    int Configure(const ChildProcess::SpawnOptions& options)
    {
        if (!m_attrOk || !m_actionsOk)
            return ENOMEM;
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        // Both flags are needed for the two sets below to take effect, so the child starts with an
        // empty signal mask and default handling of every signal, whatever the parent blocks or
        // ignores.
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (options.detached)
            flags |= POSIX_SPAWN_SETSID;
        if (int err = posix_spawnattr_setflags(&m_attr, flags))
            return err;
        if (int err = posix_spawnattr_setsigmask(&m_attr, &none))
            return err;
        if (int err = posix_spawnattr_setsigdefault(&m_attr, &all))
            return err;
        if (!options.workingFolder.empty())
            if (int err = posix_spawn_file_actions_addchdir_np(&m_actions, options.workingFolder.c_str()))
                return err;
        if (options.outputFd >= 0)
            if (int err = posix_spawn_file_actions_adddup2(&m_actions, options.outputFd, STDOUT_FILENO))
                return err;
        if (options.outputPath) {
            // O_NOFOLLOW makes the open fail when the last path component is a symbolic link, and
            // O_TRUNC empties a file that already exists.
            const int openFlags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW;
            if (int err = posix_spawn_file_actions_addopen(&m_actions, 1, options.outputPath->c_str(), openFlags, 0600))
                return err;
            if (int err = posix_spawn_file_actions_adddup2(&m_actions, 1, 2))
                return err;
        }
        // File actions run in the order they were added, so this comes after the dup2 steps: an
        // outputFd of 5 is first copied to 1 and then closed itself, which leaves the child only
        // descriptors 0, 1 and 2.
        return posix_spawn_file_actions_addclosefrom_np(&m_actions, 3);
    }

    const posix_spawnattr_t* Attr() const { return &m_attr; }
    const posix_spawn_file_actions_t* Actions() const { return &m_actions; }

private:
    posix_spawnattr_t m_attr{};
    posix_spawn_file_actions_t m_actions{};
    bool m_attrOk = false;
    bool m_actionsOk = false;
};

}  // namespace

SpawnResult ChildProcess::Start(const std::vector<std::string>& argv, bool detached, int outputFd)
{
    SpawnOptions options;
    options.detached = detached;
    options.outputFd = outputFd;
    return Spawn(argv, options);
}

SpawnResult ChildProcess::StartIn(const std::vector<std::string>& argv, const std::string& workingFolder,
                                  bool detached)
{
    return Spawn(argv, {.detached = detached, .workingFolder = workingFolder});
}

SpawnResult ChildProcess::StartWithOutput(const std::vector<std::string>& argv, const std::string& outputPath)
{
    SpawnOptions options;
    options.outputPath = &outputPath;
    return Spawn(argv, options);
}

SpawnResult ChildProcess::Spawn(const std::vector<std::string>& argv, const SpawnOptions& options)
{
    SpawnResult result;
    if (argv.empty() || argv.front().empty()) {
        result.error = EINVAL;
        return result;
    }
    SpawnSetup setup;
    if ((result.error = setup.Configure(options)) != 0)
        return result;

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    // On failure the pid is not used and result.child stays an empty object whose Running() is
    // false.
    result.error = posix_spawnp(&pid, args[0], setup.Actions(), setup.Attr(), args.data(), environ);
    if (result.error == 0)
        result.child = ChildProcess(pid);
    return result;
}

ChildProcess::~ChildProcess() { Release(); }

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(other.m_pid), m_exitCode(other.m_exitCode)
{
    // Clearing the source's pid makes its destructor do nothing, so only one object ever reaps or
    // hands off the child.
    other.m_pid = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    if (this != &other) {
        // The child this object held is reaped or handed to a background waiter before it is
        // overwritten; the self-move check keeps an object from releasing its own child.
        Release();
        m_pid = other.m_pid;
        m_exitCode = other.m_exitCode;
        other.m_pid = -1;
    }
    return *this;
}

void ChildProcess::Release()
{
    if (m_pid <= 0 || Reap(false))
        return;
    // Still running: somebody must collect its status when it ends.
    std::thread([pid = m_pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    m_pid = -1;
}

bool ChildProcess::Reap(bool block)
{
    int status = 0;
    pid_t got;
    do {
        got = waitpid(m_pid, &status, block ? 0 : WNOHANG);
    } while (got < 0 && errno == EINTR);
    // Zero comes only with WNOHANG and means the child is still running.
    if (got == 0)
        return false;
    // got < 0 (ECHILD): someone else reaped it; there is nothing left to own.
    m_exitCode = got == m_pid ? ExitCodeOf(status) : -1;
    m_pid = -1;
    return true;
}

ChildProcess::WaitResult ChildProcess::Wait()
{
    if (m_pid <= 0)
        return WaitResult::Failed;
    Reap(true);
    // Failed also when the blocking Reap found no child (ECHILD), because Reap then leaves
    // m_exitCode at -1.
    return m_exitCode >= 0 ? WaitResult::Exited : WaitResult::Failed;
}

ChildProcess::WaitResult ChildProcess::WaitFor(std::chrono::milliseconds timeout)
{
    if (m_pid <= 0)
        return WaitResult::Failed;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Reap runs before the deadline test, so even a zero timeout collects a child that has already
    // ended; a 50 ms timeout polls about ten times.
    while (!Reap(false)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return WaitResult::TimedOut;
        std::this_thread::sleep_for(kWaitPollInterval);
    }
    return m_exitCode >= 0 ? WaitResult::Exited : WaitResult::Failed;
}

bool ChildProcess::Terminate()
{
    // The child is not reaped yet, so its pid cannot have been reused.
    return m_pid > 0 && kill(m_pid, SIGKILL) == 0;
}

bool StartDetachedProgram(const std::vector<std::string>& argv)
{
    return ChildProcess::Start(argv, true).ok();
}
