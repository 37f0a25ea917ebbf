#include "foundation/system/run_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <thread>

#include "platform/text/utf.h"

namespace {

// The desktop's opener for files, folders and addresses, looked up on PATH.
constexpr const char* kDesktopOpener = "xdg-open";

bool OpensAsTarget(const std::wstring& target) { return !target.empty() && target.front() != L'-'; }

}  // namespace

SpawnResult StartProcess(const std::wstring& application, const std::vector<std::wstring>& arguments)
{
    std::vector<std::string> argv;
    argv.reserve(arguments.size() + 1);
    argv.push_back(WideToUtf8(application));
    for (const std::wstring& argument : arguments)
        argv.push_back(WideToUtf8(argument));
    return ChildProcess::Start(argv);
}

int RunProcessAndWait(const std::wstring& application, const std::vector<std::wstring>& arguments)
{
    SpawnResult started = StartProcess(application, arguments);
    if (!started.ok())
        return 0;
    started.child.Wait();
    return 1;
}

std::optional<std::string> ReadProcessOutput(const std::vector<std::string>& argv, std::size_t maxBytes)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return std::nullopt;
    SpawnResult started = ChildProcess::Start(argv, false, pipeFds[1]);
    close(pipeFds[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // The rest is read and dropped, so that the child never blocks on a full pipe.
        output.append(buffer, std::min(static_cast<std::size_t>(got), maxBytes - std::min(maxBytes, output.size())));
    }
    close(pipeFds[0]);
    if (!started.ok() || started.child.Wait() != ChildProcess::WaitResult::Exited || started.child.ExitCode() != 0)
        return std::nullopt;
    return output;
}

bool ShellOpen(const std::wstring& target)
{
    if (!OpensAsTarget(target))
        return false;
    return StartDetachedProgram({kDesktopOpener, WideToUtf8(target)});
}

void OpenInDesktop(const std::wstring& target, HWND window, UINT failed)
{
    SpawnResult started = OpensAsTarget(target) ? ChildProcess::Start({kDesktopOpener, WideToUtf8(target)}, true)
                                                : SpawnResult{ChildProcess(), EINVAL};
    if (!started.ok()) {
        PostPayload(window, failed, std::make_unique<std::wstring>(target));
        return;
    }
    // The watcher owns the opener until it ends; the window may be gone by then, and the post
    // is dropped with its payload.
    std::thread([child = std::move(started.child), target, window, failed]() mutable {
        if (child.Wait() == ChildProcess::WaitResult::Exited && child.ExitCode() == 0) return;
        PostPayload(window, failed, std::make_unique<std::wstring>(target));
    }).detach();
}
