// The socket under a libimobiledevice service connection, for what the library's receives
// do not say: whether the device has closed it, and whether anything waits in it. libusbmuxd
// reports a socket closed by its peer (recv gives 0) as "try again", which a receive hands
// on at once as nothing received, just as it hands on a device that sent nothing in time.
// usbmuxd closes every connection of a device when it is unplugged.
#pragma once

#include <libimobiledevice/lockdown.h>
#include <libimobiledevice/mobilebackup2.h>
#include <libimobiledevice/property_list_service.h>

#include <cstddef>

// The socket of the client's connection, or -1 when none is found. The library keeps its
// clients' connections private: they are found through the structs of the version the build
// requires, and a socket is taken only when it is connected to the usbmuxd this process
// uses. -1 says nothing of the connection: its state is unknown.
int BackupClientSocket(mobilebackup2_client_t client);
int PropertyListClientSocket(property_list_service_client_t client);
int LockdownClientSocket(lockdownd_client_t client);

enum class SocketState {
    kReadable,  // bytes wait to be received
    kQuiet,     // open, and nothing came within the wait
    kClosed,    // ended by the device (or usbmuxd for it), shut down here, or broken
    kWoken,     // the wake descriptor became readable first
    kUnknown,   // no socket: nothing can be said, and nothing was waited for
};

// Waits up to waitMs for bytes or for the end of the connection, or until wakeFd (unless
// -1) becomes readable; bytes that wait are left in the socket. A socket that cannot be
// polled counts as closed.
SocketState WaitOnSocket(int fd, int waitMs, int wakeFd = -1);

// Bytes received and waiting in the socket; 0 when there are none or it cannot say.
size_t BytesWaiting(int fd);
