// What ends an engine call from another thread, and the engine's waits for the device.
//
// A receive that gives nothing says no more than that: libimobiledevice hands on a
// connection that usbmuxd closed (an unplug) exactly as a device that sent nothing in time,
// and a receive waits up to half a minute of its own. So the engine waits on the socket
// itself, woken by a cancel or the device's removal, and calls the library's receive only
// for bytes that wait. A removal or the run's cancel, heard of on another thread, shuts down
// the connections the call holds, which every wait and library call on them (a lockdown
// request waits half a minute for a device that says nothing) then meets as their end. The
// library calls that may still write to them afterwards free what they send once, whatever
// the send gives.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/files/unique_fd.h"
#include "platform/idevice/service_socket.h"

class CCallStop {
public:
    CCallStop();
    CCallStop(const CCallStop&) = delete;
    CCallStop& operator=(const CCallStop&) = delete;

    // A call begins: a removal heard of before it concerned connections that are gone, and
    // the device's cancel request the call it came in. The run's cancel stays.
    void Begin();
    // The run is cancelled (the runner goes, or starts another): the connections held are
    // shut down, and this call and every later one end.
    void Cancel();
    // The device asked to cancel: the running call ends, on connections the device keeps.
    void CancelCall();
    // The device went: the connections held are shut down, and the call ends as a lost
    // connection.
    void Cut();

    // Holds a connection of the call (by a descriptor of its own, so that a shutdown never
    // meets a number closed and used again); false, with the connection shut down at once,
    // when the call was cut or the run cancelled: the call then ends before it sends anything
    // of its own. -1 is held as nothing.
    bool Hold(int socket);
    // Ends the hold of a connection the call has closed (by its number when it was held),
    // or of every connection, before the call returns.
    void Release(int socket);
    void ReleaseAll();

    bool Cancelled() const;
    bool IsCut() const;
    // Set while the call should end (cancelled or cut), for loops that check a flag.
    const std::atomic<bool>& Stopping() const { return m_stopping; }
    // Readable while the call should end, for waits on the device.
    int WakeFd() const { return m_wake.get(); }

private:
    // Wakes the call's waits; with shut, ends the connections held as well.
    void StopLocked(bool shut);

    mutable std::mutex m_mutex;
    bool m_runCancelled = false;
    bool m_callCancelled = false;
    bool m_cut = false;
    std::vector<std::pair<int, UniqueFd>> m_held;  // the connection's number, and the call's own
    std::atomic<bool> m_stopping{false};
    const UniqueFd m_wake;
};

// How long the device may say nothing before a wait counts as one turn without a message,
// as long as the library's own receive waits.
constexpr int kQuietTurnMs = 30000;

// Waits up to waitMs for the device on socket: readable, quiet, closed, or kWoken when the
// call should end. kUnknown at once without a socket: the library's receive waits itself.
SocketState WaitForDevice(int socket, const CCallStop& stop, int waitMs);

// After a library receive that gave nothing: waits a moment for the device and says whether
// the connection still stands (unknown without a socket: as it stands). The wait keeps a
// retry from running at full speed.
bool ConnectionStands(int socket);
