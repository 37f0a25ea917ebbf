// The socket found under libimobiledevice's clients is their connection's, against the fake
// usbmuxd and device: quiet while the device says nothing, readable once it sends, closed
// once it is unplugged (where the library's receive gives nothing at once, as it does for a
// device that is only slow); and a connection shut down here ends on the device's side. A
// socket counts as a device's connection only when it is connected to this process's
// usbmuxd, and no socket is no word on the connection.
#include "platform/idevice/service_socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <libimobiledevice/lockdown.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <future>
#include <memory>

#include "device/tests/fakedevice/fake_device_fixture.h"
#include "device/tests/fakedevice/fake_device_link.h"
#include "platform/files/unique_fd.h"
#include "platform/idevice/imobile_handles.h"
#include "platform/idevice/usbmuxd_address.h"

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
        ASSERT_EQ(lockdownd_client_new_with_handshake(device, &lockdown, "test"), LOCKDOWN_E_SUCCESS);
        m_lockdown.reset(lockdown);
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
    ASSERT_EQ(mobilebackup2_client_new(m_device.get(), m_service, &client), MOBILEBACKUP2_E_SUCCESS);
    const std::unique_ptr<mobilebackup2_client_private, decltype(&mobilebackup2_client_free)> owned(
        client, &mobilebackup2_client_free);
    double versions[] = {2.0, 2.1};
    double chosen = 0;
    ASSERT_EQ(mobilebackup2_version_exchange(client, versions, 2, &chosen), MOBILEBACKUP2_E_SUCCESS);

    const int fd = BackupClientSocket(client);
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
    ASSERT_EQ(property_list_service_client_new(m_device.get(), m_service, &client), PROPERTY_LIST_SERVICE_E_SUCCESS);
    const std::unique_ptr<property_list_service_client_private, decltype(&property_list_service_client_free)> owned(
        client, &property_list_service_client_free);
    const int fd = PropertyListClientSocket(client);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(WaitOnSocket(fd, 0), SocketState::kQuiet);
    ASSERT_EQ(shutdown(fd, SHUT_RDWR), 0);
    EXPECT_TRUE(endSeen.get());
    EXPECT_EQ(WaitOnSocket(fd, 0), SocketState::kClosed);
}

TEST_F(service_socket, TheLockdownClientsSocketIsItsConnection)
{
    Open("com.apple.mobile.notification_proxy", [](FakeStream&) {});
    const int fd = LockdownClientSocket(m_lockdown.get());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(WaitOnSocket(fd, 0), SocketState::kQuiet);
    m_mux->Detach(m_deviceId);
    EXPECT_EQ(WaitOnSocket(fd, kChangeWaitMs), SocketState::kClosed);
}

// A socket is taken for a device's connection only when its peer is the usbmuxd that
// USBMUXD_SOCKET_ADDRESS names for this process, or the default socket without it.
TEST_F(service_socket, OnlyAConnectionToTheProcesssUsbmuxdIsADevicesConnection)
{
    const auto connectUnix = [](const std::string& path) {
        UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
        return fd;
    };
    const UniqueFd toMux = connectUnix(m_folder + "/usbmuxd");
    // A daemon over TCP on the loopback.
    const UniqueFd listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof loopback;
    ASSERT_EQ(bind(listener.get(), reinterpret_cast<sockaddr*>(&loopback), sizeof loopback), 0);
    ASSERT_EQ(listen(listener.get(), 1), 0);
    ASSERT_EQ(getsockname(listener.get(), reinterpret_cast<sockaddr*>(&loopback), &length), 0);
    const UniqueFd toTcp(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_EQ(connect(toTcp.get(), reinterpret_cast<sockaddr*>(&loopback), sizeof loopback), 0);
    const std::string port = std::to_string(ntohs(loopback.sin_port));
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const UniqueFd paired(pair[0]), pairedPeer(pair[1]);

    struct Case {
        const char* address;  // USBMUXD_SOCKET_ADDRESS, or null for none
        std::string value;
        int fd;
        bool accepted;
    };
    const Case cases[] = {
        {"the fake's socket, named", m_mux->Address(), toMux.get(), true},
        {"another socket named", "UNIX:" + m_folder + "/other", toMux.get(), false},
        {"none: the default socket", "", toMux.get(), false},
        {"a socket pair", m_mux->Address(), paired.get(), false},
        {"the daemon over TCP", "127.0.0.1:" + port, toTcp.get(), true},
        {"another port", "127.0.0.1:" + std::to_string(ntohs(loopback.sin_port) + 1), toTcp.get(), false},
        {"a TCP daemon named, a UNIX socket found", "127.0.0.1:" + port, toMux.get(), false},
        {"a port that is no number: the default socket", "127.0.0.1:x", toTcp.get(), false},
        {"no descriptor", m_mux->Address(), -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        if (c.value.empty())
            unsetenv("USBMUXD_SOCKET_ADDRESS");
        else
            setenv("USBMUXD_SOCKET_ADDRESS", c.value.c_str(), 1);
        EXPECT_EQ(IsUsbmuxdConnection(c.fd), c.accepted);
    }
    setenv("USBMUXD_SOCKET_ADDRESS", m_mux->Address().c_str(), 1);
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
