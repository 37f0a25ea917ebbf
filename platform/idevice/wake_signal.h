// A descriptor that becomes readable once work is told to end, for the waits that must end
// with it (see watched_waits.h); drained as the next work begins.
#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "platform/files/unique_fd.h"

class CWakeSignal {
public:
    void Signal() const
    {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(m_fd.get(), &one, sizeof one);
    }
    void Drain() const
    {
        uint64_t drained = 0;
        [[maybe_unused]] const ssize_t read = ::read(m_fd.get(), &drained, sizeof drained);
    }
    int Fd() const { return m_fd.get(); }

private:
    const UniqueFd m_fd{eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
};
