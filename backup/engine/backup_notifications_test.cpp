// The notification watch against the fake device: what the device relays reaches the
// handler, only for the observed names, and the watch stops cleanly, at once even while the
// library's receive waits for the rest of a message the device began.
#include "backup/engine/backup_notifications.h"

#include <libimobiledevice/notification_proxy.h>

#include <arpa/inet.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "device/tests/fakedevice/fake_backup_service.h"
#include "device/tests/fakedevice/fake_device_fixture.h"
#include "platform/idevice/imobile_handles.h"

namespace {

constexpr const char* kCancelRequest = "com.apple.itunes-client.syncCancelRequest";

struct Seen {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> names;
};

void Record(const char* name, void* user)
{
    auto* seen = static_cast<Seen*>(user);
    std::lock_guard lock(seen->mutex);
    seen->names.emplace_back(name);
    seen->changed.notify_all();
}

class fake_device_notifications : public FakeDeviceFixture {
protected:
    // Opens the plugged device's lockdown session and starts the notification proxy on it,
    // for a watch of names; started says whether the watch began.
    void StartWatch(CBackupNotifications& watch, const char* const* names, size_t count, Seen& seen, bool& started)
    {
        idevice_t rawDevice = nullptr;
        ASSERT_EQ(idevice_new(&rawDevice, kFakeUdid.c_str()), IDEVICE_E_SUCCESS);
        m_device.reset(rawDevice);
        lockdownd_client_t rawLockdown = nullptr;
        ASSERT_EQ(lockdownd_client_new_with_handshake(m_device.get(), &rawLockdown, "test"), LOCKDOWN_E_SUCCESS);
        m_lockdown.reset(rawLockdown);
        lockdownd_service_descriptor_t service = nullptr;
        ASSERT_EQ(lockdownd_start_service(m_lockdown.get(), NP_SERVICE_NAME, &service), LOCKDOWN_E_SUCCESS);
        started = watch.Start(m_device.get(), service, names, count, &Record, &seen);
        lockdownd_service_descriptor_free(service);
    }

private:
    IDevicePtr m_device;
    LockdownClientPtr m_lockdown;
};

TEST_F(fake_device_notifications, RelayedNotificationsReachTheHandler)
{
    FakeDeviceProfile profile = StandardFakeDeviceProfile(kFakeUdid);
    profile.services[NP_SERVICE_NAME] = FakeNotificationProxy({kCancelRequest, "com.apple.mobile.backup.domain_changed"});
    Plug(std::move(profile), true);

    Seen seen;
    const char* observed[] = {kCancelRequest, "com.apple.itunes-client.syncSuspendRequest"};
    CBackupNotifications watch;
    bool started = false;
    ASSERT_NO_FATAL_FAILURE(StartWatch(watch, observed, std::size(observed), seen, started));
    ASSERT_TRUE(started);
    {
        std::unique_lock lock(seen.mutex);
        seen.changed.wait_for(lock, std::chrono::seconds(30), [&] { return !seen.names.empty(); });
        EXPECT_EQ(seen.names, std::vector<std::string>{kCancelRequest});
    }
    watch.Stop();
    watch.Stop();
    std::lock_guard lock(seen.mutex);
    EXPECT_EQ(seen.names.size(), 1u);
}

TEST_F(fake_device_notifications, AHalfMessageHoldsNoStop)
{
    auto released = std::make_shared<std::promise<void>>();
    std::shared_future<void> release = released->get_future().share();
    FakeDeviceProfile profile = StandardFakeDeviceProfile(kFakeUdid);
    profile.services[NP_SERVICE_NAME] = [release](FakeStream& stream) {
        if (!stream.ReadPlistFrame(1 << 16)) return;
        // A frame of 100 bytes of which 10 come, and nothing more.
        const uint32_t length = htonl(100);
        stream.WriteAll(&length, sizeof length);
        stream.WriteAll("<?xml vers", 10);
        release.wait();
    };
    Plug(std::move(profile), true);

    Seen seen;
    const char* observed[] = {kCancelRequest};
    CBackupNotifications watch;
    bool started = false;
    ASSERT_NO_FATAL_FAILURE(StartWatch(watch, observed, std::size(observed), seen, started));
    ASSERT_TRUE(started);
    // Long enough for the watch to be in the middle of the message.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto stopping = std::chrono::steady_clock::now();
    watch.Stop();
    // A moment, with a margin for a loaded machine: the library's own wait is half a minute.
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(3));
    released->set_value();
}

}  // namespace
