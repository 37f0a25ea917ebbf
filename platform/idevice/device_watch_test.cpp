// The device watch and device sessions against the fake usbmuxd and device.
#include "platform/idevice/device_watch.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "device/tests/fakedevice/fake_device_fixture.h"

namespace {

struct Seen {
    WatchedDevice* device;
    std::string udid;
    DeviceEvent event;
    DeviceInterface over;
};

// Records the events a subscriber gets.
class Recorder {
public:
    static void OnEvent(WatchedDevice* device, DeviceEvent event, void* context)
    {
        auto* self = static_cast<Recorder*>(context);
        std::lock_guard lock(self->m_mutex);
        self->m_seen.push_back({device, device->Udid(), event, device->Interface()});
        self->m_changed.notify_all();
    }
    // The events so far once there are at least count (or after a generous wait).
    std::vector<Seen> WaitFor(size_t count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_seen.size() >= count; });
        return m_seen;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Seen> m_seen;
};

const std::string kOtherUdid = "00008101-000A11223344556E";

using fake_device_watch = FakeDeviceFixture;

TEST_F(fake_device_watch, AnnouncesAttachedDevicesWithTheirInterfaceAndRemovals)
{
    Plug(StandardFakeDeviceProfile(kFakeUdid), false);
    FakeDeviceProfile wireless = StandardFakeDeviceProfile(kOtherUdid);
    wireless.network = true;
    Plug(std::move(wireless), false);

    Recorder recorder;
    DeviceWatch watch;
    ASSERT_EQ(watch.Subscribe(&Recorder::OnEvent, &recorder), 0);
    std::vector<Seen> seen = recorder.WaitFor(2);
    ASSERT_EQ(seen.size(), 2u);
    std::map<std::string, DeviceInterface> interfaces;
    for (const Seen& event : seen) {
        EXPECT_EQ(event.event, DeviceEvent::Attached);
        interfaces[event.udid] = event.over;
    }
    EXPECT_EQ(interfaces[kFakeUdid], DeviceInterface::Usb);
    EXPECT_EQ(interfaces[kOtherUdid], DeviceInterface::Network);

    const std::string thirdUdid(40, 'a');
    const uint32_t third = m_mux->Attach(std::make_shared<FakeDevice>(StandardFakeDeviceProfile(thirdUdid)));
    m_mux->Detach(third);
    seen = recorder.WaitFor(4);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[2].udid, thirdUdid);
    EXPECT_EQ(seen[2].event, DeviceEvent::Attached);
    EXPECT_EQ(seen[3].event, DeviceEvent::Detached);
    EXPECT_EQ(seen[3].device, seen[2].device);  // the same reference
    EXPECT_FALSE(seen[3].device->IsAttached());

    // Plugged in again, the device comes back under the reference the subscriber holds.
    m_mux->Attach(std::make_shared<FakeDevice>(StandardFakeDeviceProfile(thirdUdid)));
    seen = recorder.WaitFor(5);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[4].device, seen[2].device);
}

TEST_F(fake_device_watch, SubscribingAgainReannouncesOnceAndAddsNoSubscription)
{
    Plug(StandardFakeDeviceProfile(kFakeUdid), false);
    Recorder recorder;
    DeviceWatch watch;
    ASSERT_EQ(watch.Subscribe(&Recorder::OnEvent, &recorder), 0);
    ASSERT_EQ(recorder.WaitFor(1).size(), 1u);
    ASSERT_EQ(watch.Subscribe(&Recorder::OnEvent, &recorder), 0);
    ASSERT_EQ(watch.Subscribe(&Recorder::OnEvent, &recorder), 0);
    std::vector<Seen> seen = recorder.WaitFor(3);
    ASSERT_EQ(seen.size(), 3u);
    for (const Seen& event : seen) EXPECT_EQ(event.udid, kFakeUdid);

    // A device plugged in now is announced once, not once per Subscribe call: its removal,
    // delivered in order, comes right after the one arrival.
    m_mux->Detach(m_mux->Attach(std::make_shared<FakeDevice>(StandardFakeDeviceProfile(kOtherUdid))));
    seen = recorder.WaitFor(5);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[3].udid, kOtherUdid);
    EXPECT_EQ(seen[3].event, DeviceEvent::Attached);
    EXPECT_EQ(seen[4].event, DeviceEvent::Detached);
}

// usbmuxd is started on demand (by udev when a device is plugged in) and may restart: on a
// socket named by USBMUXD_SOCKET_ADDRESS the watch notices a daemon that starts after it
// subscribed, one that comes back, and one that the variable names when it subscribes again.
TEST_F(fake_device_watch, ADaemonThatStartsLaterRestartsOrMovesIsNoticed)
{
    const std::string path = m_folder + "/later/usbmuxd";
    setenv("USBMUXD_SOCKET_ADDRESS", ("UNIX:" + path).c_str(), 1);
    Recorder recorder;
    DeviceWatch watch;
    watch.Subscribe(&Recorder::OnEvent, &recorder);
    // libusbmuxd has tried the socket and given up by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::filesystem::create_directories(m_folder + "/later");
    auto daemon = std::make_unique<FakeUsbmuxd>(path);
    ASSERT_TRUE(daemon->IsListening());
    daemon->Attach(std::make_shared<FakeDevice>(StandardFakeDeviceProfile(kFakeUdid)));
    std::vector<Seen> seen = recorder.WaitFor(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].event, DeviceEvent::Attached);

    daemon.reset();
    seen = recorder.WaitFor(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].event, DeviceEvent::Detached);
    daemon = std::make_unique<FakeUsbmuxd>(path);
    daemon->Attach(std::make_shared<FakeDevice>(StandardFakeDeviceProfile(kFakeUdid)));
    seen = recorder.WaitFor(3);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].event, DeviceEvent::Attached);

    // The fixture's daemon, named now: its device replaces the one of the daemon before.
    setenv("USBMUXD_SOCKET_ADDRESS", m_mux->Address().c_str(), 1);
    Plug(StandardFakeDeviceProfile(kOtherUdid), false);
    ASSERT_EQ(watch.Subscribe(&Recorder::OnEvent, &recorder), 0);
    seen = recorder.WaitFor(5);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[3].udid, kFakeUdid);
    EXPECT_EQ(seen[3].event, DeviceEvent::Detached);
    EXPECT_EQ(seen[4].udid, kOtherUdid);
    EXPECT_EQ(seen[4].event, DeviceEvent::Attached);
}

// The socket named by USBMUXD_SOCKET_ADDRESS, read as libusbmuxd 2.0.2 reads it: "UNIX:"
// with an empty path, a daemon over TCP or no variable at all leave libusbmuxd on its
// default socket, which it waits for by itself.
TEST(UsbmuxdSocketWatchAddress, OnlyANamedUnixPathIsWatched)
{
    const std::string saved = std::getenv("USBMUXD_SOCKET_ADDRESS") ? std::getenv("USBMUXD_SOCKET_ADDRESS") : "";
    struct Case {
        const char* value;  // null: unset
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"UNIX:/tmp/mux", "/tmp/mux"},
        {"UNIX:", std::nullopt},
        {"127.0.0.1:27015", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        if (c.value)
            setenv("USBMUXD_SOCKET_ADDRESS", c.value, 1);
        else
            unsetenv("USBMUXD_SOCKET_ADDRESS");
        EXPECT_EQ(UsbmuxdSocketWatch::NamedSocketPath(), c.path);
    }
    if (saved.empty())
        unsetenv("USBMUXD_SOCKET_ADDRESS");
    else
        setenv("USBMUXD_SOCKET_ADDRESS", saved.c_str(), 1);
}

std::string StringValue(WatchedDevice& device, const char* domain, const char* key)
{
    PlistNodePtr value(device.CopyValue(domain, key));
    if (!value || plist_get_node_type(value.get()) != PLIST_STRING) return "<none>";
    char* text = nullptr;
    plist_get_string_val(value.get(), &text);
    std::string result(text);
    std::free(text);
    return result;
}

TEST_F(fake_device_watch, SessionOnTrustedDeviceReadsValues)
{
    Plug(StandardFakeDeviceProfile(kFakeUdid), true);
    WatchedDevice device(kFakeUdid);
    EXPECT_EQ(StringValue(device, nullptr, "DeviceName"), "<none>");  // not connected
    ASSERT_EQ(device.Connect(), 0);
    EXPECT_TRUE(device.IsPaired());
    EXPECT_EQ(StringValue(device, nullptr, "ProductVersion"), "14.2");  // without a session
    ASSERT_EQ(device.ValidatePairing(), 0);
    ASSERT_EQ(device.StartSession(), 0);
    EXPECT_EQ(StringValue(device, nullptr, "SerialNumber"), "F2LXYZ12ABCD");
    EXPECT_EQ(StringValue(device, nullptr, "NoSuchValue"), "<none>");
    EXPECT_EQ(device.StopSession(), 0);
    EXPECT_EQ(device.Disconnect(), 0);
}

TEST_F(fake_device_watch, SessionOnUntrustedDeviceFailsWithTheLockdownCode)
{
    FakeDeviceProfile profile = StandardFakeDeviceProfile(kFakeUdid);
    profile.trust = FakeTrust::DialogPending;
    Plug(std::move(profile), false);
    WatchedDevice device(kFakeUdid);
    EXPECT_NE(device.ValidatePairing(), 0);  // not connected
    ASSERT_EQ(device.Connect(), 0);
    EXPECT_FALSE(device.IsPaired());
    EXPECT_EQ(device.ValidatePairing(), LOCKDOWN_E_PAIRING_DIALOG_RESPONSE_PENDING);
    EXPECT_EQ(device.StartSession(), LOCKDOWN_E_PAIRING_DIALOG_RESPONSE_PENDING);
    WatchedDevice absent(kOtherUdid);
    EXPECT_NE(absent.Connect(), 0);
}

}  // namespace
