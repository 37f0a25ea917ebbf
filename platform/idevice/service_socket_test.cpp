// The socket of a libimobiledevice connection, known from its connect, against the fake
// usbmuxd and device: quiet while the device says nothing, readable once it sends, closed
// once it is unplugged (where the library's receive gives nothing at once, as it does for a
// device that is only slow); and a connection shut down here ends on the device's side. No
// socket is no word on the connection.
#include "platform/idevice/service_socket.h"

#include <gtest/gtest.h>
#include <libimobiledevice/lockdown.h>
#include <libimobiledevice/mobilebackup2.h>
#include <libimobiledevice/property_list_service.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <future>
#include <memory>

#include "device/tests/fakedevice/fake_device_fixture.h"
#include "device/tests/fakedevice/fake_device_link.h"
#include "platform/files/unique_fd.h"
#include "platform/idevice/connect_scope.h"
#include "platform/idevice/imobile_handles.h"

namespace {

// Generous: these waits end as soon as the socket changes.
constexpr int kChangeWaitMs = 20000;

class service_socket : public FakeDeviceFixture {
protected:
    // Plugs a device offering service, connects to it and starts the service.
    void Open(const char* service, FakeServiceHandler handler)
    {
        FakeDeviceProfile profile = StandardFakeDeviceProfile(kFakeUdid);
        profile.services[service] = std::move(handler);
        m_deviceId = m_mux->AttachTrusted(std::make_shared<FakeDevice>(std::move(profile)));
        idevice_t device = nullptr;
        ASSERT_EQ(idevice_new(&device, kFakeUdid.c_str()), IDEVICE_E_SUCCESS);
        m_device.reset(device);
        lockdownd_client_t lockdown = nullptr;
        const CConnectScope connect;
        ASSERT_EQ(lockdownd_client_new_with_handshake(device, &lockdown, "test"), LOCKDOWN_E_SUCCESS);
        m_lockdown.reset(lockdown);
        m_lockdownSocket = connect.LastConnection();
        ASSERT_EQ(lockdownd_start_service(lockdown, service, &m_service), LOCKDOWN_E_SUCCESS);
    }
    void TearDown() override
    {
        if (m_service) lockdownd_service_descriptor_free(m_service);
        m_lockdown.reset();
        m_device.reset();
        FakeDeviceFixture::TearDown();
    }

    uint32_t m_deviceId = 0;
    IDevicePtr m_device;
    int m_lockdownSocket = -1;
    LockdownClientPtr m_lockdown;
    lockdownd_service_descriptor_t m_service = nullptr;
};

TEST_F(service_socket, TheBackupClientsSocketIsQuietReadableThenClosedByTheUnplug)
{
    // The device answers the computer's message, then says nothing until its connection ends.
    Open("com.apple.mobilebackup2", [](FakeStream& stream) {
        FakeDeviceLink link(stream);
        if (!link.Handshake() || !link.Receive()) return;
        link.Send(DeviceLinkMessage("DLMessagePing").get());
        while (link.Receive()) {
        }
    });
    mobilebackup2_client_t client = nullptr;
    const CConnectScope connect;
    ASSERT_EQ(mobilebackup2_client_new(m_device.get(), m_service, &client), MOBILEBACKUP2_E_SUCCESS);
    const std::unique_ptr<mobilebackup2_client_private, decltype(&mobilebackup2_client_free)> owned(
        client, &mobilebackup2_client_free);
    double versions[] = {2.0, 2.1};
    double chosen = 0;
    ASSERT_EQ(mobilebackup2_version_exchange(client, versions, 2, &chosen), MOBILEBACKUP2_E_SUCCESS);

    const int fd = connect.LastConnection();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(WaitOnSocket(fd, 0), SocketState::kQuiet);
    ASSERT_EQ(mobilebackup2_send_message(client, "Speak", nullptr), MOBILEBACKUP2_E_SUCCESS);
    EXPECT_EQ(WaitOnSocket(fd, kChangeWaitMs), SocketState::kReadable);
    EXPECT_EQ(WaitOnSocket(fd, 0), SocketState::kReadable) << "the bytes stay for the receive";
    plist_t message = nullptr;
    char* name = nullptr;
    EXPECT_EQ(mobilebackup2_receive_message(client, &message, &name), MOBILEBACKUP2_E_SUCCESS);
    EXPECT_STREQ(name, "DLMessagePing");
    plist_free(message);
    std::free(name);
    EXPECT_EQ(WaitOnSocket(fd, 0), SocketState::kQuiet);

    m_mux->Detach(m_deviceId);
    EXPECT_EQ(WaitOnSocket(fd, kChangeWaitMs), SocketState::kClosed);
    char byte = 0;
    uint32_t got = 1;
    EXPECT_EQ(mobilebackup2_receive_raw(client, &byte, 1, &got), MOBILEBACKUP2_E_SUCCESS)
        << "the library does not tell the end from nothing";
    EXPECT_EQ(got, 0u);
}

TEST_F(service_socket, APropertyListConnectionShutDownHereEndsOnTheDevice)
{
    auto ended = std::make_shared<std::promise<bool>>();
    std::future<bool> endSeen = ended->get_future();
    Open("com.apple.mobile.notification_proxy",
         [ended](FakeStream& stream) { ended->set_value(stream.ReadPlistFrame(1 << 16) == nullptr); });
    property_list_service_client_t client = nullptr;
    const CConnectScope connect;
    ASSERT_EQ(property_list_service_client_new(m_device.get(), m_service, &client), PROPERTY_LIST_SERVICE_E_SUCCESS);
    const std::unique_ptr<property_list_service_client_private, decltype(&property_list_service_client_free)> owned(
        client, &property_list_service_client_free);
    const int fd = connect.LastConnection();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(WaitOnSocket(fd, 0), SocketState::kQuiet);
    ASSERT_EQ(shutdown(fd, SHUT_RDWR), 0);
    EXPECT_TRUE(endSeen.get());
    EXPECT_EQ(WaitOnSocket(fd, 0), SocketState::kClosed);
}

TEST_F(service_socket, TheLockdownClientsSocketIsItsConnection)
{
    Open("com.apple.mobile.notification_proxy", [](FakeStream&) {});
    const int fd = m_lockdownSocket;
    ASSERT_GE(fd, 0);
    EXPECT_EQ(WaitOnSocket(fd, 0), SocketState::kQuiet);
    m_mux->Detach(m_deviceId);
    EXPECT_EQ(WaitOnSocket(fd, kChangeWaitMs), SocketState::kClosed);
}

// No socket says nothing of the connection, and waits for nothing; a wake descriptor ends
// a wait on a quiet one.
TEST(ServiceSocketWait, NoSocketIsUnknownAndAWakeEndsTheWait)
{
    EXPECT_EQ(WaitOnSocket(-1, 20000), SocketState::kUnknown);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const UniqueFd own(pair[0]), peer(pair[1]);
    const UniqueFd wake(eventfd(0, EFD_CLOEXEC));
    EXPECT_EQ(WaitOnSocket(own.get(), 0, wake.get()), SocketState::kQuiet);
    const uint64_t one = 1;
    ASSERT_EQ(write(wake.get(), &one, sizeof one), static_cast<ssize_t>(sizeof one));
    EXPECT_EQ(WaitOnSocket(own.get(), 20000, wake.get()), SocketState::kWoken);
    ASSERT_EQ(send(peer.get(), "abc", 3, 0), 3);
    EXPECT_EQ(WaitOnSocket(own.get(), 20000, wake.get()), SocketState::kReadable) << "bytes come first";
    EXPECT_EQ(BytesWaiting(own.get()), 3u);
}

}  // namespace
