// The socket of a usbmuxd named by USBMUXD_SOCKET_ADDRESS ("UNIX:<path>"). libusbmuxd waits
// for the default socket by itself, but gives a named one up when the daemon is not there
// at subscription or goes away; usbmuxd is started on demand (by udev, when a device is
// plugged in) and may restart. This watch tells when a daemon's socket appears at that
// path, a new one or the first: inotify on the socket's folder, checked again every few
// seconds as well (the folder may not exist yet).
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/files/unique_fd.h"

class UsbmuxdSocketWatch {
public:
    // A socket file by its identity; a new daemon binds a new one (which may reuse the
    // inode number, not the time it was made).
    struct SocketId {
        dev_t device = 0;
        ino_t inode = 0;
        time_t madeSeconds = 0;
        long madeNanoseconds = 0;
        bool operator==(const SocketId&) const = default;
    };

    // The socket path of USBMUXD_SOCKET_ADDRESS; nothing for the default socket or a daemon
    // over TCP.
    static std::optional<std::string> NamedSocketPath();

    // Calls appeared on its own thread whenever a daemon other than the one there now (if
    // any) takes connections on the path. Made before subscribing, so none is missed.
    UsbmuxdSocketWatch(std::string path, std::function<void()> appeared);
    // Stops the thread; appeared is not called afterwards.
    ~UsbmuxdSocketWatch();
    const std::string& Path() const { return m_path; }
    UsbmuxdSocketWatch(const UsbmuxdSocketWatch&) = delete;
    UsbmuxdSocketWatch& operator=(const UsbmuxdSocketWatch&) = delete;

private:
    void Watch(std::stop_token stop, SocketId known);

    const std::string m_path;
    const std::function<void()> m_appeared;
    const UniqueFd m_wakeFd;  // written when the watch stops
    std::jthread m_thread;
};
