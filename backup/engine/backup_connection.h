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
#include <memory>
#include <mutex>

#include "platform/idevice/connect_scope.h"
#include "platform/idevice/held_connections.h"
#include "platform/idevice/service_socket.h"
#include "platform/idevice/silence_watch.h"
#include "platform/idevice/wake_signal.h"
#include "platform/idevice/watched_waits.h"

class CCallStop final : public IConnectHolder {
public:
    // clock: what the bound counts in (null: the steady clock).
    explicit CCallStop(std::chrono::milliseconds noAnswerBound = kNoAnswerBound,
                       std::shared_ptr<const CSilenceClock> clock = nullptr);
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

    // The device answered (or took what was sent): its silence counts anew. Any thread.
    void Heard() { m_silence.Heard(); }
    // For the call's waits on the device (CDeviceWait): only they count its silence.
    CSilenceWatch* Silence() { return &m_silence; }
    // While the device waits on its owner, its silence has no bound.
    void SetOwnerWait(bool waiting) { m_silence.SetOwnerWait(waiting); }

    // Holds a connection of the call (see CHeldConnections); false, with the connection
    // shut down at once, when the call was cut, the run cancelled or the device silent: the
    // call then ends before it sends anything of its own. False as well when it cannot be
    // held: the call fails (HoldFailed). -1 is held as nothing.
    bool Hold(int socket);
    bool HoldConnection(int fd) override { return Hold(fd); }
    // When the call was cut, the run cancelled or the device silent: the connect fails at once.
    bool RefusesConnections() const override { return m_connections.RefusesConnections(); }
    // Ends the hold of a connection the call has closed (by its number when it was held),
    // or of every connection, before the call returns.
    void Release(int socket) { m_connections.Release(socket); }
    void ReleaseAll() { m_connections.ReleaseAll(); }

    bool Cancelled() const;
    bool IsCut() const;
    // The device answered nothing for the bound: the connections held were shut down.
    bool NoAnswer() const;
    bool HoldFailed() const { return m_connections.HoldFailed(); }
    // Set while the call should end (cancelled, cut or silent), for loops that check a flag.
    const std::atomic<bool>& Stopping() const { return m_stopping; }
    // Readable while the call should end, for waits on the device.
    int WakeFd() const { return m_wake.Fd(); }

private:
    // Wakes the call's waits; with shut, ends the connections held, and refuses later ones.
    void StopLocked(bool shut);

    mutable std::mutex m_mutex;
    bool m_runCancelled = false;
    bool m_callCancelled = false;
    bool m_cut = false;
    bool m_noAnswer = false;
    CHeldConnections m_connections;
    std::atomic<bool> m_stopping{false};
    const CWakeSignal m_wake;
    CSilenceWatch m_silence;  // last: its thread ends before the rest goes
};

// One engine call on its thread: the connections it opens are held by stop from their
// connect, and the device's silence is watched until the call returns; it alone bounds
// libusbmuxd's waits.
class CCallScope {
public:
    explicit CCallScope(CCallStop& stop) : m_stop(stop), m_connects(&stop), m_waits(*stop.Silence(), stop.WakeFd())
    {
        m_stop.Begin();
    }
    ~CCallScope() { m_stop.End(); }
    CCallScope(const CCallScope&) = delete;
    CCallScope& operator=(const CCallScope&) = delete;

private:
    CCallStop& m_stop;
    const CConnectScope m_connects;
    const CWatchedWaits m_waits;
};

// How long one wait for the device lasts before it counts as one turn without a message.
constexpr int kQuietTurnMs = 30000;

// Waits up to waitMs for the device on socket: readable (the device is heard), quiet,
// closed, or kWoken when the call should end. kUnknown at once without a socket.
SocketState WaitForDevice(int socket, CCallStop& stop, int waitMs);

// After a library receive that gave nothing: waits a moment for the device and says whether
// the connection still stands (unknown without a socket: as it stands). The wait keeps a
// retry from running at full speed.
bool ConnectionStands(int socket);
