// Every engine call broken at each message the device sends or receives, by index, on the
// lockdown connection and on the backup service: the connection ends there, the device's
// removal is heard there, or the call is cancelled there. Wherever it breaks, the call ends
// within a bounded wait as a lost connection or a cancel, never as a refusal the device did
// not give, and never with a result the device's state denies. An index the call no longer
// reaches ends the table for that call, so the table follows the protocol as it grows.
#include "backup/engine/backup_engine.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <limits>
#include <sstream>
#include <thread>

#include "backup/engine/backup_status.h"
#include "device/tests/fakedevice/fake_backup_service.h"
#include "device/tests/fakedevice/fake_device_fixture.h"
#include "device/tests/fakedevice/fake_message_break.h"
#include "foundation/settings/window_messages.h"

namespace {

namespace fs = std::filesystem;

// Far beyond what any call takes here: a call still running then hangs.
constexpr auto kCallDeadline = std::chrono::seconds(30);
// Devices that take the table's rows side by side: most of a row's time is the library's
// own pause in each session's TLS handshake.
constexpr int kLanes = 8;

enum class Break { kCut, kRemoval, kCancel };
constexpr const char* kBreakNames[] = {"the connection ends", "the removal is heard", "the call is cancelled"};

// One of the devices, with its switchable encryption and a backup root of its own.
struct Lane {
    std::string udid;
    std::string root;
    std::shared_ptr<FakeBackupEncryption> encryption = std::make_shared<FakeBackupEncryption>(true);
    std::shared_ptr<FakeDevice> device;
};

// One engine call on a lane's device, as the table runs it.
struct Call {
    const char* name;
    bool encryptingBefore;
    // The call on a new engine; encrypting is its answer where it gives one.
    std::function<int(CBackupEngine& engine, const Lane& lane, bool& encrypting)> run;
    int result;                         // the call's result when nothing breaks
    std::vector<std::string> switches;  // what the device switched when the call gave that result
    bool backup = false;                // a backup, which leaves a whole backup when it succeeds
};

const std::vector<Call> kCalls = {
    {"ReadEncryption", true,
     [](CBackupEngine& engine, const Lane& lane, bool& encrypting) {
         return engine.ReadEncryption(lane.udid, encrypting);
     },
     0, {}},
    {"DisableEncryption", true,
     [](CBackupEngine& engine, const Lane& lane, bool&) { return engine.DisableEncryption(L"sesame", lane.udid); }, 0,
     {"off"}},
    {"DisableEncryption with a wrong password", true,
     [](CBackupEngine& engine, const Lane& lane, bool&) { return engine.DisableEncryption(L"wrong", lane.udid); },
     kBackupWrongPassword, {}},
    {"EnableEncryption", false,
     [](CBackupEngine& engine, const Lane& lane, bool&) { return engine.EnableEncryption(L"sesame", lane.udid); }, 0,
     {"on:sesame"}},
    {"EnableEncryption of a device that encrypts", true,
     [](CBackupEngine& engine, const Lane& lane, bool&) { return engine.EnableEncryption(L"sesame", lane.udid); },
     kBackupEncryptionWasOn, {}},
    {"Backup", false,
     [](CBackupEngine& engine, const Lane& lane, bool& encrypting) {
         return engine.Backup(nullptr, lane.root.c_str(), lane.udid, encrypting);
     },
     0, {}, true},
    {"Backup of a device that encrypts", true,
     [](CBackupEngine& engine, const Lane& lane, bool& encrypting) {
         return engine.Backup(nullptr, lane.root.c_str(), lane.udid, encrypting);
     },
     0, {}, true},
};

struct Outcome {
    bool ended = false;
    int result = 0;
    WPARAM failure = kBackupFailureUnknown;
    bool encrypting = false;
    std::vector<std::string> switches;
};

std::string Describe(const FakeMessagePoint& point, Break action)
{
    std::ostringstream text;
    text << (point.channel == FakeChannel::kLockdown ? "lockdown " : "backup service ")
         << (point.direction == FakeDirection::kSend ? "send " : "receive ") << point.index << ": "
         << kBreakNames[static_cast<int>(action)];
    return text.str();
}

// Runs the call on the lane's device with its messages watched.
Outcome RunCall(const Call& call, const Lane& lane, CBackupEngine& engine, const FakeMessageBreak& watch)
{
    lane.encryption->Reset(call.encryptingBefore);
    std::error_code ignored;
    fs::remove_all(lane.root, ignored);
    lane.device->SetWatch(watch.Watch());
    Outcome outcome;
    std::future<int> running =
        std::async(std::launch::async, [&] { return call.run(engine, lane, outcome.encrypting); });
    outcome.ended = running.wait_for(kCallDeadline) == std::future_status::ready;
    if (!outcome.ended) {
        engine.Cancel();
        engine.DeviceRemoved();
    }
    outcome.result = running.get();
    // The device may still act on what it read before the call closed its connections.
    EXPECT_TRUE(lane.device->WaitForConnectionsToEnd(kCallDeadline)) << "the device still serves the call";
    lane.device->SetWatch({});
    outcome.failure = engine.LastFailure();
    outcome.switches = lane.encryption->Changes();
    return outcome;
}

// What a call that gave its unbroken result must have left: the device's own word on its
// encryption, the switch it was asked for, or a whole backup.
void ExpectDone(const Call& call, const Lane& lane, const Outcome& outcome)
{
    EXPECT_EQ(outcome.switches, call.switches);
    if (call.backup || std::string(call.name) == "ReadEncryption") {
        EXPECT_EQ(outcome.encrypting, call.encryptingBefore) << "the device's word on its encryption";
    }
    if (call.backup) {
        EXPECT_EQ(IsSnapshotFinished(lane.root, lane.udid, "finished"), !call.encryptingBefore);
    }
}

// The call broken at one point in each of the three ways; false once the call no longer
// reaches the point.
bool RunPoint(const Call& call, const Lane& lane, const FakeMessagePoint& point)
{
    for (const Break action : {Break::kCut, Break::kRemoval, Break::kCancel}) {
        SCOPED_TRACE(Describe(point, action));
        // A run of its own (a cancel stays with it), kept for the device's side: a message the
        // call sent last (its hang-up) may reach the device after the call returned.
        const auto engine = std::make_shared<CBackupEngine>();
        const FakeMessageBreak watch(point, [engine, action] {
            if (action == Break::kRemoval) engine->DeviceRemoved();
            if (action == Break::kCancel) engine->Cancel();
            return action != Break::kCut;
        });
        const Outcome outcome = RunCall(call, lane, *engine, watch);
        EXPECT_TRUE(outcome.ended) << "the call did not end in time";
        if (!outcome.ended) return false;
        if (!watch.Reached()) {
            // Past the call's last message: nothing broke it.
            EXPECT_EQ(outcome.result, call.result);
            ExpectDone(call, lane, outcome);
            return false;
        }
        // The device's refusal counts where the device gave it before the break on the
        // service, or at all when the break is on lockdown, beside the service.
        const bool refusalGiven = point.channel == FakeChannel::kLockdown ? watch.Refused() : watch.RefusedBefore();
        const bool unbroken =
            outcome.result == call.result && (call.result != kBackupWrongPassword || refusalGiven);
        if (unbroken) {
            ExpectDone(call, lane, outcome);
        } else {
            if (action == Break::kCancel) {
                EXPECT_EQ(outcome.result, kBackupCancelled);
            } else {
                EXPECT_LT(outcome.result, 0);
                EXPECT_NE(outcome.result, kBackupCancelled);
                EXPECT_EQ(outcome.failure, kBackupFailureConnectionLost);
            }
            EXPECT_NE(outcome.failure, kBackupFailureDeviceRefused);
            // Not known to the computer: switched as asked, or not at all.
            if (!outcome.switches.empty()) {
                EXPECT_EQ(outcome.switches, call.switches);
            }
        }
        // Heard before the call's service was open, or on the service itself: no request
        // goes to the device after it.
        if (action != Break::kCut && (point.channel == FakeChannel::kBackup || !watch.BackupOpenBefore())) {
            EXPECT_EQ(watch.RequestsAfter(), std::vector<std::string>{});
        }
    }
    return true;
}

class fake_device_breaks : public FakeDeviceFixture {
protected:
    void SetUp() override
    {
        FakeDeviceFixture::SetUp();
        for (int i = 0; i < kLanes; ++i) {
            Lane& lane = m_lanes[i];
            lane.udid = LaneUdid(i);
            lane.root = m_folder + "/backups" + std::to_string(i);
            FakeBackupScript script;
            script.udid = lane.udid;
            script.files = {{"Manifest.db", "manifest"}, {"Manifest.plist", "plist"}};
            script.password = "sesame";
            script.encryption = lane.encryption;
            lane.device = Plug(BackupDeviceProfile(std::move(script)), true);
        }
        NameTheProgramToTheDaemon();
    }
    void TearDown() override
    {
        for (Lane& lane : m_lanes) lane.device->SetWatch({});
        FakeDeviceFixture::TearDown();
    }

    Lane m_lanes[kLanes];
};

TEST_F(fake_device_breaks, EveryCallEndsAsALostConnectionOrACancelWhereverItBreaks)
{
    // The points of one call on one connection in one direction; the lanes take them one by
    // one, any lane any row, until a point past the call's last message ends the row.
    struct Row {
        const Call* call;
        FakeChannel channel;
        FakeDirection direction;
        std::atomic<int> next{0};
        std::atomic<int> end{std::numeric_limits<int>::max()};
    };
    std::deque<Row> rows;
    for (const Call& call : kCalls)
        for (const FakeChannel channel : {FakeChannel::kLockdown, FakeChannel::kBackup})
            for (const FakeDirection direction : {FakeDirection::kSend, FakeDirection::kReceive})
                rows.emplace_back(&call, channel, direction);
    std::vector<std::thread> lanes;
    for (const Lane& lane : m_lanes) {
        lanes.emplace_back([&rows, &lane] {
            for (bool left = true; left;) {
                left = false;
                for (Row& row : rows) {
                    const int index = row.next++;
                    if (index >= row.end) continue;
                    left = true;
                    SCOPED_TRACE(row.call->name);
                    if (RunPoint(*row.call, lane, {row.channel, row.direction, index})) continue;
                    for (int end = row.end; index < end && !row.end.compare_exchange_weak(end, index);) {
                    }
                }
            }
        });
    }
    for (std::thread& lane : lanes) lane.join();
}

// A removal heard after one call concerns a connection that is gone: the next call on the
// device, present again, runs whole. A cancel is the run's: every later call of the engine
// ends at once, before it reaches the device.
TEST_F(fake_device_breaks, ARemovalBetweenCallsIsForgottenACancelIsKept)
{
    const Lane& lane = m_lanes[0];
    for (const Call& call : kCalls) {
        SCOPED_TRACE(call.name);
        for (const Break between : {Break::kRemoval, Break::kCancel}) {
            SCOPED_TRACE(kBreakNames[static_cast<int>(between)]);
            CBackupEngine engine;
            bool encrypting = false;
            ASSERT_EQ(engine.ReadEncryption(lane.udid, encrypting), 0);
            if (between == Break::kRemoval) engine.DeviceRemoved();
            if (between == Break::kCancel) engine.Cancel();
            const FakeMessageBreak watch({FakeChannel::kLockdown, FakeDirection::kReceive, 0}, [] { return true; });
            const Outcome outcome = RunCall(call, lane, engine, watch);
            ASSERT_TRUE(outcome.ended);
            if (between == Break::kRemoval) {
                EXPECT_EQ(outcome.result, call.result);
                ExpectDone(call, lane, outcome);
            } else {
                EXPECT_EQ(outcome.result, kBackupCancelled);
                EXPECT_FALSE(watch.Reached()) << "the device was reached";
                EXPECT_EQ(outcome.switches, std::vector<std::string>{});
            }
        }
    }
}

}  // namespace
