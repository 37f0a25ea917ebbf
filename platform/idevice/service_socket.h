// The socket under a libimobiledevice service connection, for what the library's receives
// do not say: whether the device has closed it. libusbmuxd reports a socket closed by its
// peer (recv gives 0) as "try again", which a receive hands on at once as nothing received,
// just as it hands on a device that sent nothing in time. usbmuxd closes every connection of
// a device when it is unplugged.
#pragma once

#include <libimobiledevice/mobilebackup2.h>
#include <libimobiledevice/property_list_service.h>

// The socket of the client's connection, or -1 when it has none.
int BackupClientSocket(mobilebackup2_client_t client);
int PropertyListClientSocket(property_list_service_client_t client);

enum class SocketState {
    kReadable,  // bytes wait to be received
    kQuiet,     // open, and nothing came within the wait
    kClosed,    // ended by the device (or usbmuxd for it), shut down here, or broken
};

// Waits up to waitMs for bytes or for the end of the connection; bytes that wait are left
// in the socket. A socket that cannot be polled counts as closed.
SocketState WaitOnSocket(int fd, int waitMs);
