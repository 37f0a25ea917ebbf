// One break in a fake device's messages, for tests that run a computer's call broken at each
// message in turn: at its point an action runs (the test ends the connection, unplugs the
// device, or lets the computer's side hear of a removal or a cancel), or the device falls
// silent there, and the break keeps what the device did around that point.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/tests/fakedevice/fake_device.h"

// How the device falls silent at a point: it neither sends nor reads anything more on that
// connection, which stays open until the break is released. At a send, the message stays
// unsent (kSilent), only its first half goes out (kHalf), or it goes out whole
// (kSilentAfter, so that the device is silent in what follows it, such as the TLS handshake
// after "StartSession"). At a receive, the device read the message and answers nothing.
// kLasting is kSilent at the point and at every later message of its kind and direction, on
// any connection: a device that stopped answering altogether.
enum class FakeSilence { kSilent, kHalf, kSilentAfter, kLasting };

class FakeMessageBreak {
public:
    // The action runs once, at the point; false ends the connection there.
    FakeMessageBreak(FakeMessagePoint at, std::function<bool()> action);
    FakeMessageBreak(FakeMessagePoint at, FakeSilence silence);

    // Whether the device fell silent at the point within the wait.
    bool WaitForSilence(std::chrono::milliseconds wait) const;
    // Ends a silence: the connection ends. The device's thread waits in the silence until
    // then, so every test that makes one releases it.
    void Release() const;

    // For FakeDevice::SetWatch.
    FakeMessageWatch Watch() const;

    // Whether the device got as far as the point: false once a call has fewer messages.
    bool Reached() const;
    // Whether the backup service had exchanged a message before the point.
    bool BackupOpenBefore() const;
    // Whether the device answered a request with an error (a DLMessageProcessMessage with
    // an ErrorCode other than 0): before the point, or at any time.
    bool RefusedBefore() const;
    bool Refused() const;
    // The names of the computer's requests ("Hello", "Backup", "ChangePassword") that the
    // device received on the backup service after the point.
    std::vector<std::string> RequestsAfter() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
