// The Apple-library session through the loaded stand-in, against the fake device. The
// stand-in's subscription lasts for the process, so one test walks the whole story, up to
// a device's arrival without the connect hook and the end of the notifications while a
// silent device's arrival is handled.
#include "device/apple_device_session.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "device/apple_library.h"
#include "device/tests/fakedevice/fake_device_fixture.h"
#include "device/tests/fakedevice/fake_message_break.h"
#include "foundation/diagnostics/log.h"
#include "foundation/settings/process_values.h"
#include "platform/testing/moved_clock.h"
#include "platform/text/utf.h"

namespace {

// Only a guard against a hang: a slow machine makes no wait of the story longer than this.
constexpr auto kHangGuard = std::chrono::minutes(2);

struct Notice {
    AMDeviceRef device;
    bool arrival;
    bool refused = false;   // the handling talked to no device
    bool silenced = false;  // the device's silence cut the handling
};

// What the handlers saw. It outlives the test: the subscription does too.
class Handlers {
public:
    static void OnArrival(AMDeviceRef device, void* self)
    {
        static_cast<Handlers*>(self)->Add({device, true, DeviceHandlingRefused(), DeviceHandlingSilence()->Silenced()});
    }
    static void OnRemoval(AMDeviceRef device, void* self) { static_cast<Handlers*>(self)->Add({device, false}); }
    std::vector<Notice> WaitFor(size_t count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, kHangGuard, [&] { return m_seen.size() >= count; });
        return m_seen;
    }

private:
    void Add(Notice notice)
    {
        std::lock_guard lock(m_mutex);
        m_seen.push_back(notice);
        m_changed.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Notice> m_seen;
};

Handlers& TheHandlers()
{
    static Handlers* handlers = new Handlers;
    return *handlers;
}

using fake_device_apple_session = FakeDeviceFixture;

TEST_F(fake_device_apple_session, UsbArrivalsRemovalsSessionAndIdentity)
{
    ProgramFolder = Utf8ToWide(TESSALY_PROGRAM_DIR);
    ASSERT_EQ(LoadAppleMobileDeviceLibrary(), kAppleLibraryLoaded);
    Handlers& handlers = TheHandlers();
    SetDeviceArrivalHandler(&Handlers::OnArrival, &handlers);
    SetDeviceRemovalHandler(&Handlers::OnRemoval, &handlers);

    FakeDeviceProfile wireless = StandardFakeDeviceProfile(std::string(40, 'b'));
    wireless.network = true;
    Plug(std::move(wireless), true);
    FakeDeviceProfile trusted = StandardFakeDeviceProfile(kFakeUdid);
    trusted.SetValue("", "DeviceName", plist_new_string("Zoë's iPhone"));
    Plug(std::move(trusted), true);
    ASSERT_EQ(SubscribeDeviceNotifications(), 1);

    // Events are delivered in order: the wireless device came first and was not reported.
    std::vector<Notice> seen = handlers.WaitFor(1);
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_TRUE(seen[0].arrival);
    EXPECT_FALSE(seen[0].refused);
    const AMDeviceRef device = seen[0].device;

    AppleDeviceIdentity identity;
    std::memset(&identity, 0, sizeof identity);
    ASSERT_TRUE(OpenAppleDevice(device));
    EXPECT_EQ(ReadAppleDeviceIdentity(device, identity), 1);
    EXPECT_EQ(CloseAppleDevice(device), 1);
    EXPECT_EQ(WideToUtf8(identity.uniqueDeviceId), kFakeUdid);
    EXPECT_EQ(WideToUtf8(identity.deviceName), "Zoë's iPhone");
    EXPECT_EQ(WideToUtf8(identity.serialNumber), "F2LXYZ12ABCD");
    EXPECT_EQ(WideToUtf8(identity.productType), "iPhone12,1");
    EXPECT_EQ(WideToUtf8(identity.productVersion), "14.2");

    // Subscribing again announces the attached device once more, and nothing twice.
    ASSERT_EQ(SubscribeDeviceNotifications(), 1);
    seen = handlers.WaitFor(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].device, device);

    // A device whose trust question is open still arrives, but no session opens on it.
    FakeDeviceProfile pending = StandardFakeDeviceProfile(std::string(40, 'c'));
    pending.trust = FakeTrust::DialogPending;
    const uint32_t pendingId = m_mux->Attach(std::make_shared<FakeDevice>(std::move(pending)));
    seen = handlers.WaitFor(3);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[2].arrival);
    EXPECT_FALSE(OpenAppleDevice(seen[2].device));
    CloseAppleDevice(seen[2].device);
    // Its id is known all the same, without a session.
    wchar_t id[kIdentityFieldLength] = {};
    EXPECT_EQ(ReadAppleDeviceIdentifier(seen[2].device, id), 1);
    EXPECT_EQ(WideToUtf8(id), std::string(40, 'c'));

    m_mux->Detach(pendingId);
    seen = handlers.WaitFor(4);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_FALSE(seen[3].arrival);
    EXPECT_EQ(seen[3].device, seen[2].device);

    // Without the connect hook no connection of the handling could be shut: the device
    // arrives, but nothing connects to it, and the log says why.
    const std::string log = m_folder + "/run.dat";
    SetLogFilePath(Utf8ToWide(log));
    SetDeviceArrivalHandler(&Handlers::OnArrival, &handlers, kNoAnswerBound, nullptr, [] { return false; });
    const std::shared_ptr<FakeDevice> unheld = Plug(StandardFakeDeviceProfile(std::string(40, 'e')), true);
    seen = handlers.WaitFor(5);
    SetLogFilePath(L"");
    SetDeviceArrivalHandler(&Handlers::OnArrival, &handlers);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_TRUE(seen[4].arrival);
    EXPECT_TRUE(seen[4].refused);
    EXPECT_EQ(unheld->ConnectionsClaimed(), 0) << "the device was connected to";
    std::ifstream logFile(log);
    const std::string logged{std::istreambuf_iterator<char>(logFile), {}};
    EXPECT_NE(logged.find("does not see its device connections: the device that arrived is not read"),
              std::string::npos)
        << logged;

    EXPECT_FALSE(seen[0].silenced);
    EXPECT_FALSE(seen[4].silenced);

    // A device that falls silent while its arrival is handled, on a clock that stands still
    // until the test moves it past the bound: then its silence cuts the handling, which ends.
    {
        const auto clock = std::make_shared<MovedClock>();
        SetDeviceArrivalHandler(&Handlers::OnArrival, &handlers, kNoAnswerBound, clock);
        auto mute = std::make_shared<FakeDevice>(StandardFakeDeviceProfile(std::string(40, 'f')));
        const FakeMessageBreak quiet({FakeChannel::kLockdown, FakeDirection::kReceive, 0}, FakeSilence::kLasting);
        mute->SetWatch(quiet.Watch());
        const uint32_t muteId = m_mux->AttachTrusted(mute);
        ASSERT_TRUE(quiet.WaitForSilence(kHangGuard));
        clock->Move(kNoAnswerBound);
        seen = handlers.WaitFor(6);
        quiet.Release();
        ASSERT_EQ(seen.size(), 6u);
        EXPECT_TRUE(seen[5].arrival);
        EXPECT_TRUE(seen[5].silenced) << "the handling was not cut by the device's silence";
        EXPECT_TRUE(mute->WaitForConnectionsToEnd(kHangGuard));
        mute->SetWatch({});
        m_mux->Detach(muteId);
        seen = handlers.WaitFor(7);
        ASSERT_EQ(seen.size(), 7u);
        EXPECT_FALSE(seen[6].arrival);
        SetDeviceArrivalHandler(&Handlers::OnArrival, &handlers);
    }

    // A device that answers nothing while its arrival is handled, on a clock that stands
    // still: only the end of the notifications (the program's quit) can end the handling's
    // reads. Each end waits a second for the handling to return; a slow machine may take more.
    SetDeviceArrivalHandler(&Handlers::OnArrival, &handlers, kNoAnswerBound, std::make_shared<MovedClock>());
    auto silent = std::make_shared<FakeDevice>(StandardFakeDeviceProfile(std::string(40, 'd')));
    const FakeMessageBreak quiet({FakeChannel::kLockdown, FakeDirection::kReceive, 0}, FakeSilence::kSilent);
    silent->SetWatch(quiet.Watch());
    m_mux->AttachTrusted(silent);
    ASSERT_TRUE(quiet.WaitForSilence(kHangGuard));
    bool ended = false;
    for (const auto guard = std::chrono::steady_clock::now() + kHangGuard;
         !ended && std::chrono::steady_clock::now() < guard;)
        ended = EndDeviceNotifications();
    EXPECT_TRUE(ended) << "the handling still runs";
    quiet.Release();
    EXPECT_TRUE(silent->WaitForConnectionsToEnd(kHangGuard));
    silent->SetWatch({});
}

}  // namespace
