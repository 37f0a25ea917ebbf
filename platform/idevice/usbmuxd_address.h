// Where this process reaches usbmuxd, read as libusbmuxd 2.0 reads it: USBMUXD_SOCKET_ADDRESS
// "UNIX:<path>", or "<host>:<port>" ("[<host>]:<port>" for an IPv6 address), and otherwise
// the default socket. A socket found under libimobiledevice's clients is trusted as a
// device's connection only when it is connected there.
#pragma once

#include <cstdint>
#include <string>

struct UsbmuxdAddress {
    std::string unixPath;  // the socket file, or empty for a daemon over TCP
    std::string host;
    uint16_t port = 0;
};

UsbmuxdAddress ProcessUsbmuxdAddress();

// Whether fd is a socket connected to the process's usbmuxd.
bool IsUsbmuxdConnection(int fd);
