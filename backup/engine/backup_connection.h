// What ends an engine call from another thread, and the engine's waits for the device.
//
// A receive that gives nothing says no more than that: libimobiledevice 1.3.0 hands on a
// connection that usbmuxd closed (an unplug; libusbmuxd 2.0.2 gives -ECONNRESET for it)
// exactly as a device that sent nothing in time, and a receive waits up to half a minute of
// its own. So the engine waits on the socket itself, woken by a cancel or the device's
// removal, and calls the library's receive only for bytes that wait. Every connection a call
// opens is held from its connect (connect_scope.h): a removal, the run's cancel or the
// device's silence shuts down the connections the call holds, which every wait and library
// call on them (a lockdown request, the session's TLS step, a service's start) then meets as
// their end. The library calls that may still write to them afterwards free what they send
// once, whatever the send gives.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files/unique_fd.h"
#include "platform/idevice/connect_scope.h"
#include "platform/idevice/service_socket.h"

// How long a device may answer nothing before a call ends as "the device does not answer",
// but in a wait on its owner.
constexpr std::chrono::milliseconds kNoAnswerBound{30000};

class CCallStop final : public IConnectHolder {
public:
    explicit CCallStop(std::chrono::milliseconds noAnswerBound = kNoAnswerBound);
    ~CCallStop();
    CCallStop(const CCallStop&) = delete;
    CCallStop& operator=(const CCallStop&) = delete;

    // A call begins: a removal heard of before it concerned connections that are gone, and
    // the device's cancel request the call it came in. The run's cancel stays. The device's
    // silence counts from here until End.
    void Begin();
    void End();
    // The run is cancelled (the runner goes, or starts another): the connections held are
    // shut down, and this call and every later one end.
    void Cancel();
    // The device asked to cancel: the running call ends, on connections the device keeps.
    void CancelCall();
    // The device went: the connections held are shut down, and the call ends as a lost
    // connection.
    void Cut();

    // The device answered (or took what was sent): its silence counts from now. Any thread.
    void Heard() const;
    // While the device waits on its owner, its silence has no bound.
    void SetOwnerWait(bool waiting);

    // Holds a connection of the call (by a descriptor of its own, so that a shutdown never
    // meets a number closed and used again; a number held again was closed by the library,
    // and its old hold ends); false, with the connection shut down at once, when the call
    // was cut, the run cancelled or the device silent: the call then ends before it sends
    // anything of its own. False as well when no descriptor of its own can be had: the
    // connection could not be stopped, and the call fails (HoldFailed). -1 is held as nothing.
    bool Hold(int socket);
    bool HoldConnection(int fd) override { return Hold(fd); }
    // Ends the hold of a connection the call has closed (by its number when it was held),
    // or of every connection, before the call returns.
    void Release(int socket);
    void ReleaseAll();

    bool Cancelled() const;
    bool IsCut() const;
    // The device answered nothing for the bound: the connections held were shut down.
    bool NoAnswer() const;
    bool HoldFailed() const;
    // Set while the call should end (cancelled, cut or silent), for loops that check a flag.
    const std::atomic<bool>& Stopping() const { return m_stopping; }
    // Readable while the call should end, for waits on the device.
    int WakeFd() const { return m_wake.get(); }

private:
    // Wakes the call's waits; with shut, ends the connections held as well.
    void StopLocked(bool shut);
    // Ends the call whose device has said nothing for the bound.
    void WatchSilence();

    const std::chrono::steady_clock::duration m_noAnswerBound;
    mutable std::mutex m_mutex;
    std::condition_variable m_silenceChanged;
    bool m_runCancelled = false;
    bool m_callCancelled = false;
    bool m_cut = false;
    bool m_noAnswer = false;
    bool m_holdFailed = false;
    bool m_calling = false;
    bool m_ownerWait = false;
    bool m_ending = false;
    mutable std::atomic<std::chrono::steady_clock::rep> m_heard{0};
    std::vector<std::pair<int, UniqueFd>> m_held;  // the connection's number, and the call's own
    std::atomic<bool> m_stopping{false};
    const UniqueFd m_wake;
    std::thread m_silenceWatch;  // started with the first call
};

// One engine call on its thread: the connections it opens are held by stop from their
// connect, and the device's silence is watched until the call returns.
class CCallScope {
public:
    explicit CCallScope(CCallStop& stop) : m_stop(stop), m_connects(&stop) { m_stop.Begin(); }
    ~CCallScope() { m_stop.End(); }
    CCallScope(const CCallScope&) = delete;
    CCallScope& operator=(const CCallScope&) = delete;

private:
    CCallStop& m_stop;
    const CConnectScope m_connects;
};

// How long one wait for the device lasts before it counts as one turn without a message.
constexpr int kQuietTurnMs = 30000;

// Waits up to waitMs for the device on socket: readable (the device is heard), quiet,
// closed, or kWoken when the call should end. kUnknown at once without a socket.
SocketState WaitForDevice(int socket, const CCallStop& stop, int waitMs);

// After a library receive that gave nothing: waits a moment for the device and says whether
// the connection still stands (unknown without a socket: as it stands). The wait keeps a
// retry from running at full speed.
bool ConnectionStands(int socket);
