// One break in a fake device's messages, for tests that run a computer's call broken at each
// message in turn: at its point an action runs (the test ends the connection, unplugs the
// device, or lets the computer's side hear of a removal or a cancel), and the break keeps
// what the device did around that point.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/tests/fakedevice/fake_device.h"

class FakeMessageBreak {
public:
    // The action runs once, at the point; false ends the connection there.
    FakeMessageBreak(FakeMessagePoint at, std::function<bool()> action);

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
