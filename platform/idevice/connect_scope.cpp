#include "platform/idevice/connect_scope.h"

#include <dlfcn.h>
#include <unistd.h>
#include <usbmuxd.h>

#include <cerrno>

namespace {

// The innermost scope of each thread.
thread_local CConnectScope* theScope = nullptr;

using UsbmuxdConnect = int (*)(uint32_t, unsigned short);

UsbmuxdConnect LibraryConnect()
{
    static const auto found = reinterpret_cast<UsbmuxdConnect>(dlsym(RTLD_NEXT, "usbmuxd_connect"));
    return found;
}

}  // namespace

CConnectScope::CConnectScope(IConnectHolder* holder) : m_holder(holder), m_outer(theScope)
{
    theScope = this;
}

CConnectScope::~CConnectScope()
{
    theScope = m_outer;
}

bool CConnectScope::Refuses() const
{
    return (m_outer && m_outer->Refuses()) || (m_holder && m_holder->RefusesConnections());
}

bool CConnectScope::Take(int fd)
{
    if (m_outer && !m_outer->Take(fd)) return false;
    if (m_holder && !m_holder->HoldConnection(fd)) return false;
    m_last = fd;
    return true;
}

bool ConnectHookInPlace()
{
    static const bool inPlace =
        dlsym(RTLD_DEFAULT, "usbmuxd_connect") == reinterpret_cast<void*>(&usbmuxd_connect) && LibraryConnect();
    return inPlace;
}

extern "C" int usbmuxd_connect(const uint32_t handle, const unsigned short tcp_port)
{
    const UsbmuxdConnect connect = LibraryConnect();
    if (!connect) return -ENOSYS;
    CConnectScope* const scope = theScope;
    if (scope && scope->Refuses()) return -ECONNABORTED;
    // Told to end meanwhile, the scope refuses the connection at its hold.
    const int fd = connect(handle, tcp_port);
    if (fd < 0 || !scope || scope->Take(fd)) return fd;
    close(fd);
    return -ECONNABORTED;
}
