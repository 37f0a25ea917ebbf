#include "foundation/system/run_process.h"

#include "platform/text/utf.h"

namespace {

// The desktop's opener for files, folders and addresses, looked up on PATH.
constexpr const char* kDesktopOpener = "xdg-open";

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

bool ShellOpen(const std::wstring& target)
{
    if (target.empty() || target.front() == L'-')
        return false;
    return StartDetachedProgram({kDesktopOpener, WideToUtf8(target)});
}
