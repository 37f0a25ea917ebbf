// libusbmuxd's waits, bounded by the device's silence alone. libusbmuxd bounds each wait on its
// own, in real time: 5 seconds for usbmuxd's answer to a request (a connection, the device list, a
// pairing record), 30 for a device's message. A slow device, or a machine too busy to serve them
// in time, would end the work as broken. On a thread with a CWatchedWaits scope, each such wait
// (of 5 seconds or more: shorter ones are polls whose end is part of the exchange) lasts until its
// socket is ready or the work is told to end (its wake descriptor becomes readable, and the wait
// ends as libusbmuxd's own bound would), and counts as a wait on the device for the scope's watch:
// only that watch's bound ends a silence. libusbmuxd waits with select(2), called across a library
// boundary, and the program defines select in its place, as it does usbmuxd_connect (see
// connect_scope.h): every other caller gets the C library's.
#pragma once

class CSilenceWatch;

class CWatchedWaits {
public:
    CWatchedWaits(CSilenceWatch& watch, int wakeFd);
    ~CWatchedWaits();
    CWatchedWaits(const CWatchedWaits&) = delete;
    CWatchedWaits& operator=(const CWatchedWaits&) = delete;

    CSilenceWatch& Watch() const { return m_watch; }
    int WakeFd() const { return m_wakeFd; }

private:
    CSilenceWatch& m_watch;
    const int m_wakeFd;
    const CWatchedWaits* const m_outer;
};
