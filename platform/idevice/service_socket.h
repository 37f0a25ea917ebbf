// The socket of a device connection (known from its connect, see connect_scope.h), for what
// the library's receives do not say: whether the device has closed it, and whether anything
// waits in it. libusbmuxd 2.0.2 gives -ECONNRESET for a socket its peer has closed (recv
// gives 0), and libimobiledevice 1.3.0 hands that on from a receive just as it hands on a
// device that sent nothing in time. usbmuxd closes every connection of a device when it is
// unplugged.
#pragma once

#include <cstddef>

enum class SocketState {
    kReadable,  // bytes wait to be received
    kQuiet,     // open, and nothing came within the wait
    kClosed,    // ended by the device (or usbmuxd for it), shut down here, or broken
    kWoken,     // the wake descriptor became readable first
    kUnknown,   // no socket (-1): nothing can be said, and nothing was waited for
};

// Waits up to waitMs for bytes or for the end of the connection, or until wakeFd (unless
// -1) becomes readable; bytes that wait are left in the socket. A socket that cannot be
// polled counts as closed.
SocketState WaitOnSocket(int fd, int waitMs, int wakeFd = -1);

// Bytes received and waiting in the socket; 0 when there are none or it cannot say.
size_t BytesWaiting(int fd);
