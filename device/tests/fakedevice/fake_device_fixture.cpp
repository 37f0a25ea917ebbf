/*
 * Runs a fake usbmuxd on a socket inside the test's temporary folder and points libimobiledevice
 * at it through USBMUXD_SOCKET_ADDRESS. Plug builds a device from a profile and attaches it, with
 * or without a stored pairing record.
 */
#include "device/tests/fakedevice/fake_device_fixture.h"

#include <signal.h>
#include <stdlib.h>

#include <libimobiledevice/libimobiledevice.h>

#include <filesystem>

void FakeDeviceFixture::SetUp()
{
    // TLS writes to a socket the other side closed must fail, not end the test process.
    signal(SIGPIPE, SIG_IGN);
    m_mux = std::make_unique<FakeUsbmuxd>(m_folder + "/usbmuxd");
    ASSERT_TRUE(m_mux->IsListening());
    // The overwrite flag 1 replaces any value the environment already had.
    setenv("USBMUXD_SOCKET_ADDRESS", m_mux->Address().c_str(), 1);
}

void FakeDeviceFixture::TearDown()
{
    m_mux.reset();
    unsetenv("USBMUXD_SOCKET_ADDRESS");
}

std::shared_ptr<FakeDevice> FakeDeviceFixture::Plug(FakeDeviceProfile profile, bool trusted)
{
    auto device = std::make_shared<FakeDevice>(std::move(profile));
    if (trusted)
        m_mux->AttachTrusted(device);
    else
        m_mux->Attach(device);
    return device;
}

std::string FakeDeviceFixture::LaneUdid(int lane)
{
    static constexpr char kHex[] = "0123456789abcdef";
    // Keeps all but the last two characters and appends the lane modulo 256 as two hex digits:
    // lane 26 gives ...1a, and lane 300 gives ...2c.
    return kFakeUdid.substr(0, kFakeUdid.size() - 2) + kHex[lane / 16 % 16] + kHex[lane % 16];
}

void FakeDeviceFixture::NameTheProgramToTheDaemon()
{
    char** list = nullptr;
    int count = 0;
    // Any request would do; the list itself is freed unused.
    ASSERT_EQ(idevice_get_device_list(&list, &count), IDEVICE_E_SUCCESS);
    idevice_device_list_free(list);
}
