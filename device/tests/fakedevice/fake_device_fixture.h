// Test fixture with a fake usbmuxd on a socket in a fresh temporary folder, reachable by
// libimobiledevice for the duration of the test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "device/tests/fakedevice/fake_usbmuxd.h"
#include "platform/testing/scoped_temp_folder.h"

class FakeDeviceFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A device with the usual values, plugged in; trusted means a pairing record exists.
    std::shared_ptr<FakeDevice> Plug(FakeDeviceProfile profile, bool trusted);

    // For tests with many devices side by side: device i's identifier (kFakeUdid with its
    // last two digits i in hexadecimal).
    static std::string LaneUdid(int lane);
    // libusbmuxd keeps the program's name, made at its first message to the daemon, in a
    // global it sets unguarded: made here, before threads send their first messages at once.
    void NameTheProgramToTheDaemon();

    ScopedTempFolder m_temp;
    const std::string m_folder = m_temp.Path();
    std::unique_ptr<FakeUsbmuxd> m_mux;
};

// 40 hexadecimal digits, the identifier form of devices before 2018.
inline const std::string kFakeUdid = "00008030a1b2c3d4e5f60718293a4b5c6d7e8f90";
