// The program's usbmuxd_connect stands in for libusbmuxd's in this program as in every one
// that links platform_idevice: a connection libimobiledevice opens inside a scope is handed
// to its holder before the library sends on it (the device's socket, ended on the device's
// side when shut down here), a refused one fails the library's connect before anything is
// sent (before usbmuxd is asked, once the scope's work was told to end), and without a
// scope, or on another thread, nothing changes. The program's select stands in for the C
// library's in libusbmuxd: under a watch on the device's silence, only that watch's bound ends
// one of libusbmuxd's waits.
#include "platform/idevice/connect_scope.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <libimobiledevice/lockdown.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <usbmuxd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "device/tests/fakedevice/fake_device_fixture.h"
#include "platform/idevice/held_connections.h"
#include "platform/idevice/imobile_handles.h"
#include "platform/idevice/service_socket.h"
#include "platform/idevice/silence_watch.h"
#include "platform/idevice/wake_signal.h"
#include "platform/idevice/watched_waits.h"
#include "platform/testing/moved_clock.h"

namespace {

// Keeps what it is handed; refuses all when told to.
class RecordingHolder final : public IConnectHolder {
public:
    explicit RecordingHolder(bool refuse = false) : m_refuse(refuse) {}
    bool HoldConnection(int fd) override
    {
        // Nothing was sent yet: the device has nothing to answer, and the socket waits.
        quietWhenHeld.push_back(WaitOnSocket(fd, 0) == SocketState::kQuiet);
        held.push_back(fd);
        return !m_refuse;
    }
    // Refuses only at the hold, as work told to end between its connect and the hold does.
    bool RefusesConnections() const override { return false; }
    std::vector<int> held;
    std::vector<bool> quietWhenHeld;

private:
    const bool m_refuse;
};

class connect_scope : public FakeDeviceFixture {
protected:
    void SetUp() override
    {
        FakeDeviceFixture::SetUp();
        m_fake = std::make_shared<FakeDevice>(StandardFakeDeviceProfile(kFakeUdid));
        m_deviceId = m_mux->AttachTrusted(m_fake);
        m_fake->SetWatch([this](const FakeMessagePoint& point, plist_t) {
            if (point.direction == FakeDirection::kReceive) ++m_received;
            return true;
        });
        idevice_t device = nullptr;
        ASSERT_EQ(idevice_new(&device, kFakeUdid.c_str()), IDEVICE_E_SUCCESS);
        m_device.reset(device);
    }
    void TearDown() override
    {
        m_fake->SetWatch({});
        m_device.reset();
        FakeDeviceFixture::TearDown();
    }
    // A lockdown client with the whole handshake (QueryType, values, pairing, session, TLS).
    lockdownd_error_t Connect(LockdownClientPtr& client)
    {
        lockdownd_client_t lockdown = nullptr;
        const lockdownd_error_t result = lockdownd_client_new_with_handshake(m_device.get(), &lockdown, "test");
        client.reset(lockdown);
        return result;
    }

    std::shared_ptr<FakeDevice> m_fake;
    std::atomic<int> m_received{0};  // requests the device read
    uint32_t m_deviceId = 0;
    IDevicePtr m_device;
};

TEST_F(connect_scope, TheHookStandsInForLibusbmuxdsConnect)
{
    EXPECT_TRUE(ConnectHookInPlace());
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "usbmuxd_connect"), reinterpret_cast<void*>(&usbmuxd_connect));
}

TEST_F(connect_scope, AConnectionInsideAScopeIsHeldBeforeTheLibrarySendsOnIt)
{
    RecordingHolder holder;
    LockdownClientPtr lockdown;
    int fd = -1;
    {
        const CConnectScope call(&holder);
        const CConnectScope step;
        ASSERT_EQ(Connect(lockdown), LOCKDOWN_E_SUCCESS);
        fd = step.LastConnection();
        EXPECT_EQ(call.LastConnection(), fd);
    }
    ASSERT_EQ(holder.held, std::vector<int>{fd});
    EXPECT_EQ(holder.quietWhenHeld, std::vector<bool>{true});
    // The connection's own socket: the session runs on it, and it ends with an unplug.
    plist_t value = nullptr;
    EXPECT_EQ(lockdownd_get_value(lockdown.get(), nullptr, "DeviceName", &value), LOCKDOWN_E_SUCCESS);
    plist_free(value);
    EXPECT_EQ(WaitOnSocket(fd, 0), SocketState::kQuiet);
    m_mux->Detach(m_deviceId);
    EXPECT_EQ(WaitOnSocket(fd, 20000), SocketState::kClosed);
}

TEST_F(connect_scope, ARefusedConnectionFailsTheConnectBeforeAnythingIsSent)
{
    RecordingHolder holder(true);
    const CConnectScope call(&holder);
    const CConnectScope step;
    LockdownClientPtr lockdown;
    EXPECT_EQ(Connect(lockdown), LOCKDOWN_E_MUX_ERROR);
    EXPECT_EQ(holder.held.size(), 1u);
    EXPECT_EQ(step.LastConnection(), -1);
    EXPECT_EQ(m_received, 0) << "the device received a request";
}

// Once the work was told to end, its next connect fails without a connection to usbmuxd's
// socket: there it could wait up to libusbmuxd's own bound for an answer nobody uses.
TEST_F(connect_scope, AConnectOfWorkToldToEndNeverReachesUsbmuxd)
{
    CHeldConnections connections;
    const CConnectScope call(&connections);
    const CConnectScope step;
    connections.ShutAll(true);
    const uint64_t clients = m_mux->ClientsAccepted();
    LockdownClientPtr lockdown;
    EXPECT_EQ(Connect(lockdown), LOCKDOWN_E_MUX_ERROR);
    EXPECT_EQ(m_mux->ClientsAccepted(), clients) << "usbmuxd was asked for a connection";
    EXPECT_EQ(step.LastConnection(), -1);
    // New work connects again.
    connections.Reset();
    EXPECT_EQ(Connect(lockdown), LOCKDOWN_E_SUCCESS);
    EXPECT_GT(m_mux->ClientsAccepted(), clients);
}

TEST_F(connect_scope, WithoutAScopeOrOnAnotherThreadNothingChanges)
{
    LockdownClientPtr alone;
    EXPECT_EQ(Connect(alone), LOCKDOWN_E_SUCCESS);
    RecordingHolder holder(true);
    const CConnectScope call(&holder);
    std::atomic<int> result{-1};
    std::thread other([&] {
        LockdownClientPtr lockdown;
        result = Connect(lockdown);
    });
    other.join();
    EXPECT_EQ(result, LOCKDOWN_E_SUCCESS);
    EXPECT_TRUE(holder.held.empty());
}

// A usbmuxd that answers nothing for longer than libusbmuxd's own bound (5 seconds): under a
// watch whose clock stands still, the connect waits for its answer and goes on once it comes;
// once the clock has passed the watch's bound, the watch's wake ends the wait and the connect
// fails.
TEST_F(connect_scope, UnderAWatchOnlyItsBoundEndsAWaitOnUsbmuxd)
{
    using namespace std::chrono_literals;
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "select"), reinterpret_cast<void*>(&select));
    constexpr auto kBound = 1000ms;
    constexpr auto kHangGuard = 120s;
    const auto clock = std::make_shared<MovedClock>();
    const CWakeSignal wake;
    CHeldConnections connections;
    CSilenceWatch watch(kBound, [&wake] { wake.Signal(); }, clock);
    for (const bool silenceRunsOut : {false, true}) {
        SCOPED_TRACE(silenceRunsOut ? "the watch's bound runs out" : "usbmuxd answers late");
        const uint64_t requests = m_mux->RequestsRead();
        m_mux->HoldAnswersFrom(requests);
        std::future<lockdownd_error_t> connecting = std::async(std::launch::async, [&] {
            const CConnectScope call(&connections);
            const CWatchedWaits waits(watch, wake.Fd());
            watch.Begin();
            LockdownClientPtr lockdown;
            const lockdownd_error_t result = Connect(lockdown);
            lockdown.reset();
            watch.End();
            return result;
        });
        for (const auto guard = std::chrono::steady_clock::now() + kHangGuard;
             m_mux->RequestsRead() == requests && std::chrono::steady_clock::now() < guard;)
            std::this_thread::sleep_for(10ms);
        ASSERT_GT(m_mux->RequestsRead(), requests) << "usbmuxd was asked nothing";
        // Past libusbmuxd's own bound, however fast the machine.
        EXPECT_EQ(connecting.wait_for(6s), std::future_status::timeout) << "libusbmuxd's own bound ended the wait";
        if (silenceRunsOut)
            clock->Move(kBound);
        else
            m_mux->ReleaseAnswers();
        const bool ended = connecting.wait_for(kHangGuard) == std::future_status::ready;
        m_mux->ReleaseAnswers();
        ASSERT_TRUE(ended);
        EXPECT_EQ(connecting.get() == LOCKDOWN_E_SUCCESS, !silenceRunsOut);
        EXPECT_EQ(watch.Silenced(), silenceRunsOut);
    }
}

// libusbmuxd reads a device list from a daemon older than "ListDevices" by listening until
// 100 ms pass in quiet: under a watch, such a poll still ends by its own bound.
TEST_F(connect_scope, UnderAWatchLibusbmuxdsShortPollsStay)
{
    m_mux->KnowNoListDevices();
    CSilenceWatch watch(std::chrono::seconds(1), [] {}, std::make_shared<MovedClock>());
    const CWakeSignal wake;
    std::future<int> listing = std::async(std::launch::async, [&] {
        const CWatchedWaits waits(watch, wake.Fd());
        watch.Begin();
        usbmuxd_device_info_t* devices = nullptr;
        const int count = usbmuxd_get_device_list(&devices);
        usbmuxd_device_list_free(&devices);
        watch.End();
        return count;
    });
    ASSERT_EQ(listing.wait_for(std::chrono::minutes(2)), std::future_status::ready) << "the list never ended";
    EXPECT_EQ(listing.get(), 1);
}

}  // namespace
