#include "app/end_deadline.h"

#include <unistd.h>

#include <cstdio>
#include <thread>

#include "foundation/diagnostics/log.h"

void EndProcessWithin(std::chrono::milliseconds bound)
{
    // Detached, holding nothing: the process usually ends before it wakes.
    std::thread([bound] {
        std::this_thread::sleep_for(bound);
        WriteLogLine(L"The program's end took longer than %d ms: the process ends now", static_cast<int>(bound.count()));
        EndProcess(0);
    }).detach();
}

void EndProcess(int code)
{
    std::fflush(nullptr);
    ::_exit(code);
}
