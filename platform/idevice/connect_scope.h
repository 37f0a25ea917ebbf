// Every device connection libimobiledevice opens, known from its connect. libimobiledevice
// reaches libusbmuxd's usbmuxd_connect across a library boundary (through its procedure
// linkage table), and the program defines a function of that name, which the dynamic linker
// binds in place of libusbmuxd's: the program's own symbols come first in the lookup. It
// calls libusbmuxd's own (found once through dlsym(RTLD_NEXT)) and hands each new descriptor
// to the connect scopes of the calling thread before it returns, and so before the library
// writes to it. A connect that a scope refuses already fails before usbmuxd is asked: the
// daemon's answer could take libusbmuxd's own bound (5 seconds). A thread without a scope
// connects as before.
#pragma once

// Takes the connections opened under a scope.
class IConnectHolder {
public:
    // A connection opened on the scope's thread; false refuses it: it is closed, and the
    // library's connect fails before anything is sent on it.
    virtual bool HoldConnection(int fd) = 0;
    // Whether a connection asked for now would be refused: the connect then fails at once.
    virtual bool RefusesConnections() const = 0;

protected:
    ~IConnectHolder() = default;
};

class CConnectScope {
public:
    // Until the scope goes, each connection opened on this thread goes to the scopes around
    // it (the outermost first), then to holder (when not null).
    explicit CConnectScope(IConnectHolder* holder = nullptr);
    ~CConnectScope();
    CConnectScope(const CConnectScope&) = delete;
    CConnectScope& operator=(const CConnectScope&) = delete;

    // The last connection opened under this scope and held, or -1.
    int LastConnection() const { return m_last; }

    // For the connect hook: whether a scope of the thread refuses connections now, and
    // whether every scope of the thread holds fd.
    bool Refuses() const;
    bool Take(int fd);

private:
    IConnectHolder* const m_holder;
    CConnectScope* const m_outer;
    int m_last = -1;
};

// Whether libimobiledevice's connects reach the hook in this process: false when the
// program was linked without exporting it. Checked once.
bool ConnectHookInPlace();
