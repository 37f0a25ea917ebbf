// The device connections of one piece of work, held from their connect (see
// connect_scope.h) by descriptors of their own, so that another thread can end them: a
// shutdown never meets a number the library closed and the process used again, and every
// wait and library call on a connection shut down here meets it as its end.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "platform/files/unique_fd.h"
#include "platform/idevice/connect_scope.h"

class CHeldConnections final : public IConnectHolder {
public:
    CHeldConnections() = default;
    CHeldConnections(const CHeldConnections&) = delete;
    CHeldConnections& operator=(const CHeldConnections&) = delete;

    // Holds a connection (a number held again was closed by the library, and its old hold
    // ends); false, with the connection shut down at once, once the work was ended. False
    // as well when no descriptor of its own can be had: the connection could not be ended
    // from here, and the work fails (HoldFailed). -1 is held as nothing.
    bool Hold(int socket);
    bool HoldConnection(int fd) override { return Hold(fd); }
    // Once the work was ended, until Reset.
    bool RefusesConnections() const override;
    // Ends the hold of a connection the work has closed (by its number), or of all.
    void Release(int socket);
    void ReleaseAll();

    // Shuts down every connection held; with refuseLater, every one opened later as well,
    // until Reset.
    void ShutAll(bool refuseLater);
    // New work: no hold, nothing refused, no failure.
    void Reset();
    bool HoldFailed() const;

private:
    mutable std::mutex m_mutex;
    bool m_refusing = false;
    bool m_holdFailed = false;
    std::vector<std::pair<int, UniqueFd>> m_held;  // the connection's number, and the own
};
