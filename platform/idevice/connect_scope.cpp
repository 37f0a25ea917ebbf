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

bool CConnectScope::Take(int fd)
{
    if (m_outer && !m_outer->Take(fd)) return false;
    if (m_holder && !m_holder->HoldConnection(fd)) return false;
    m_last = fd;
    return true;
}

bool ConnectHookInPlace()
{
    return dlsym(RTLD_DEFAULT, "usbmuxd_connect") == reinterpret_cast<void*>(&usbmuxd_connect) && LibraryConnect();
}

extern "C" int usbmuxd_connect(const uint32_t handle, const unsigned short tcp_port)
{
    const UsbmuxdConnect connect = LibraryConnect();
    if (!connect) return -ENOSYS;
    CConnectScope* const scope = theScope;
    const int fd = connect(handle, tcp_port);
    if (fd < 0 || !scope || scope->Take(fd)) return fd;
    close(fd);
    return -ECONNABORTED;
}
