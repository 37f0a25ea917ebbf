// The engine's hold on the connection of its backup service. A receive that gives nothing
// says no more than that: libimobiledevice hands on a connection that usbmuxd closed (an
// unplug) exactly as a device that sent nothing in time, and at once. What the socket says
// tells them apart. A device's removal, heard of on another thread, shuts the connection
// down, which every receive on it then meets as its end.
#pragma once

#include <mutex>

// After a receive that gave nothing: waits a moment for the device (less when it sends) and
// says whether the connection still stands. The wait keeps a retry from running at full speed.
bool ConnectionStands(int socket);

class CConnectionCut {
public:
    // A call begins: a removal heard of before it concerns connections that are gone.
    void Reset();
    // The call's connection once it is open; -1 before it is closed.
    void Hold(int socket);
    // The device went: the connection held is shut down, and so is one held later in the call.
    void Cut();

private:
    std::mutex m_mutex;
    int m_socket = -1;
    bool m_cut = false;
};
