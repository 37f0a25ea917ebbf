#include "platform/idevice/watched_waits.h"

#include <dlfcn.h>
#include <poll.h>
#include <sys/select.h>

#include <cerrno>

#include "platform/idevice/silence_watch.h"

namespace {

thread_local const CWatchedWaits* theScope = nullptr;

using Select = int (*)(int, fd_set*, fd_set*, fd_set*, timeval*);

Select LibrarySelect()
{
    static const auto found = reinterpret_cast<Select>(dlsym(RTLD_NEXT, "select"));
    return found;
}

// The shortest of libusbmuxd's waits that says its peer failed when it runs out (its bound on
// usbmuxd's answers). Shorter ones are polls whose end is part of the exchange (100 ms of
// quiet ends a device list read the old way), and stay as they are.
constexpr long kShortestPeerBoundMs = 5000;

bool BoundsAPeer(const timeval& timeout)
{
    return timeout.tv_sec * 1000L + timeout.tv_usec / 1000 >= kShortestPeerBoundMs;
}

// Whether the code at address belongs to libusbmuxd.
bool InLibusbmuxd(const void* address)
{
    static const void* const base = [] {
        Dl_info info{};
        const void* symbol = dlsym(RTLD_DEFAULT, "usbmuxd_get_device_list");
        return symbol && dladdr(symbol, &info) ? info.dli_fbase : nullptr;
    }();
    Dl_info info{};
    return base && dladdr(address, &info) && info.dli_fbase == base;
}

// The one descriptor a wait of libusbmuxd's is on (to read or to write), or -1.
int OnlyDescriptor(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, short& events)
{
    int only = -1;
    events = 0;
    for (int fd = 0; fd < nfds && fd < FD_SETSIZE; ++fd) {
        const short wanted = static_cast<short>((readfds && FD_ISSET(fd, readfds) ? POLLIN : 0) |
                                                (writefds && FD_ISSET(fd, writefds) ? POLLOUT : 0));
        if (exceptfds && FD_ISSET(fd, exceptfds)) return -1;
        if (wanted == 0) continue;
        if (only >= 0) return -1;
        only = fd;
        events = wanted;
    }
    return only;
}

}  // namespace

CWatchedWaits::CWatchedWaits(CSilenceWatch& watch, int wakeFd) : m_watch(watch), m_wakeFd(wakeFd), m_outer(theScope)
{
    theScope = this;
}

CWatchedWaits::~CWatchedWaits()
{
    theScope = m_outer;
}

extern "C" int select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, timeval* timeout)
{
    const Select librarySelect = LibrarySelect();
    if (!librarySelect) {
        errno = ENOSYS;
        return -1;
    }
    const CWatchedWaits* const scope = theScope;
    short events = 0;
    const int fd = scope && timeout && BoundsAPeer(*timeout) && InLibusbmuxd(__builtin_return_address(0))
                       ? OnlyDescriptor(nfds, readfds, writefds, exceptfds, events)
                       : -1;
    if (fd < 0) return librarySelect(nfds, readfds, writefds, exceptfds, timeout);
    pollfd waited[] = {{fd, events, 0}, {scope->WakeFd(), POLLIN, 0}};
    {
        const CDeviceWait waiting(&scope->Watch());
        while (poll(waited, 2, -1) < 0) {
            if (errno != EINTR) return -1;
        }
    }
    if (waited[0].revents == 0) {
        // Told to end: as when libusbmuxd's own bound runs out.
        if (readfds) FD_ZERO(readfds);
        if (writefds) FD_ZERO(writefds);
        return 0;
    }
    timeval now{};
    return librarySelect(nfds, readfds, writefds, exceptfds, &now);
}
