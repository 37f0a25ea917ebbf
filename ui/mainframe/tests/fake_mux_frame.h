// The main window's test with a folder of its own and the fake usbmuxd of the device tests on
// the socket the device library reads, for roads that plug and unplug devices.
#pragma once

#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "device/apple_library.h"
#include "device/tests/fakedevice/fake_usbmuxd.h"
#include "platform/testing/scoped_temp_folder.h"
#include "ui/mainframe/tests/main_frame_fixture.h"

namespace mainframe_test {

class FakeMuxMainFrameTest : public MainFrameTest {
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        // A device unplugged mid-write closes its socket under the library.
        signal(SIGPIPE, SIG_IGN);
        m_mux = std::make_unique<FakeUsbmuxd>((std::filesystem::path(m_folder.Path()) / "usbmuxd").string());
        ASSERT_TRUE(m_mux->IsListening());
        ::setenv("USBMUXD_SOCKET_ADDRESS", m_mux->Address().c_str(), 1);
        ASSERT_EQ(LoadAppleMobileDeviceLibrary(), kAppleLibraryLoaded);
    }
    void TearDown() override
    {
        MainFrameTest::TearDown();
        m_mux.reset();
    }

    ScopedTempFolder m_folder;
    std::unique_ptr<FakeUsbmuxd> m_mux;
};

}  // namespace mainframe_test
