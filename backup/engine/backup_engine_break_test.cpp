// Every engine call broken at each message the device sends or receives, by index, on the
// lockdown connection (its handshake and TLS step among them), the notification proxy and
// the backup service: the connection ends there, the device's removal is heard there, or the
// call is cancelled there. Wherever it breaks, the call ends as a lost connection or a
// cancel, never as a refusal the device did not give, and never with a result the device's
// state denies. The device also falls silent at each message (before it, halfway through it,
// or after it): a cancel then ends the call as cancelled, a removal as a lost connection, and
// silence alone as "the device does not answer" once the bound has passed (on a clock that
// moves only after the silence), but in a wait on the device's owner, which only the cancel
// ends. The clock stands still until the device has fallen silent, so a slow machine never
// runs the bound out; the table's own waits only guard against a hang. An index the call no
// longer reaches ends the table for that call, so the table follows the protocol as it grows.
#include "backup/engine/backup_engine.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <limits>
#include <optional>
#include <sstream>
#include <thread>

#include "backup/engine/backup_status.h"
#include "device/tests/fakedevice/fake_backup_service.h"
#include "device/tests/fakedevice/fake_device_fixture.h"
#include "device/tests/fakedevice/fake_message_break.h"
#include "foundation/settings/window_messages.h"
#include "platform/testing/moved_clock.h"

namespace {

namespace fs = std::filesystem;

// Only a guard against a hang: far beyond what any call takes even on a slow, busy machine
// under a sanitizer. What ended a call is told by its result, never by its time.
constexpr auto kCallDeadline = std::chrono::minutes(4);
// The no-answer bound of an engine whose device falls silent with nothing else said. It counts
// on a clock that stands still until the device has fallen silent, then moves a quarter of the
// bound at each look: only the silence runs it out, however slow the machine.
constexpr auto kSilenceBound = std::chrono::milliseconds(2500);
constexpr auto kLook = std::chrono::milliseconds(20);
// A wait on the owner outlives the bound that many times over in the table: it has none.
constexpr int kOwnerWaitBounds = 2;
// Devices that take the table's rows side by side: most of a row's time is the library's
// own pause in each session's TLS handshake, or a silence running out.
constexpr int kLanes = 24;

enum class Break { kCut, kRemoval, kCancel };
constexpr const char* kBreakNames[] = {"the connection ends", "the removal is heard", "the call is cancelled"};
// What follows a silence.
enum class AfterSilence { kNothing, kCancel, kRemoval };
constexpr const char* kAfterSilenceNames[] = {"nothing else", "the run is cancelled", "the removal is heard"};
constexpr const char* kSilenceNames[] = {"falls silent", "sends half and falls silent", "falls silent after it"};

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

std::string Describe(const FakeMessagePoint& point, const std::string& what)
{
    constexpr const char* kChannelNames[] = {"lockdown ", "backup service ", "notification proxy "};
    std::ostringstream text;
    text << kChannelNames[static_cast<int>(point.channel)]
         << (point.direction == FakeDirection::kSend ? "send " : "receive ") << point.index << ": " << what;
    return text.str();
}

// The call, on a thread of its own, with the lane's device reset and watched.
std::future<int> StartCall(const Call& call, const Lane& lane, CBackupEngine& engine, const FakeMessageWatch& watch,
                           Outcome& outcome)
{
    lane.encryption->Reset(call.encryptingBefore);
    std::error_code ignored;
    fs::remove_all(lane.root, ignored);
    lane.device->SetWatch(watch);
    return std::async(std::launch::async, [&call, &lane, &engine, &outcome] {
        return call.run(engine, lane, outcome.encrypting);
    });
}

// After the call: what it left, once the device has ended every connection of the call.
void FinishCall(const Lane& lane, CBackupEngine& engine, Outcome& outcome)
{
    // The device may still act on what it read before the call closed its connections.
    EXPECT_TRUE(lane.device->WaitForConnectionsToEnd(kCallDeadline)) << "the device still serves the call";
    lane.device->SetWatch({});
    outcome.failure = engine.LastFailure();
    outcome.switches = lane.encryption->Changes();
}

// Runs the call on the lane's device with its messages watched.
Outcome RunCall(const Call& call, const Lane& lane, CBackupEngine& engine, const FakeMessageBreak& watch)
{
    Outcome outcome;
    std::future<int> running = StartCall(call, lane, engine, watch.Watch(), outcome);
    outcome.ended = running.wait_for(kCallDeadline) == std::future_status::ready;
    if (!outcome.ended) {
        engine.Cancel();
        engine.DeviceRemoved();
    }
    outcome.result = running.get();
    FinishCall(lane, engine, outcome);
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

// A call still running past its deadline fails the table, and is ended so that it goes on.
void EndIfHung(CBackupEngine& engine, bool ended)
{
    EXPECT_TRUE(ended) << "the call hangs after the silence";
    if (ended) return;
    engine.Cancel();
    engine.DeviceRemoved();
}

// What a call that met a silence gave: its unbroken result, or the end it was given (a
// cancel, or the end of a wait on the owner; a removal; else the silence's bound), and a
// switch as asked or none.
void ExpectEndAfterSilence(const Call& call, const Lane& lane, const Outcome& outcome, bool cancelled, bool removed)
{
    if (outcome.result == call.result) {
        ExpectDone(call, lane, outcome);
        return;
    }
    if (cancelled) {
        EXPECT_EQ(outcome.result, kBackupCancelled);
    } else {
        EXPECT_LT(outcome.result, 0);
        EXPECT_NE(outcome.result, kBackupCancelled);
        EXPECT_EQ(outcome.failure, removed ? kBackupFailureConnectionLost : kBackupFailureNoAnswer);
    }
    // Not known to the computer: switched as asked, or not at all.
    if (!outcome.switches.empty()) {
        EXPECT_EQ(outcome.switches, call.switches);
    }
}

// The call broken at one point in each of the three ways; false once the call no longer
// reaches the point.
bool RunPoint(const Call& call, const Lane& lane, const FakeMessagePoint& point)
{
    for (const Break action : {Break::kCut, Break::kRemoval, Break::kCancel}) {
        SCOPED_TRACE(Describe(point, kBreakNames[static_cast<int>(action)]));
        // A run of its own (a cancel stays with it), kept for the device's side: a message the
        // call sent last (its hang-up) may reach the device after the call returned.
        // Its clock stands still: a slow machine never makes its device one that does not answer.
        const auto engine = std::make_shared<CBackupEngine>(kNoAnswerBound, std::make_shared<MovedClock>());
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
        // service, or at all when the break is beside the service (lockdown, notifications).
        const bool refusalGiven = point.channel != FakeChannel::kBackup ? watch.Refused() : watch.RefusedBefore();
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

// The device falls silent at one point, and then nothing else happens, the run is
// cancelled, or the removal is heard; false once the call no longer reaches the point.
bool RunSilentPoint(const Call& call, const Lane& lane, const FakeMessagePoint& point, FakeSilence silence)
{
    using Clock = std::chrono::steady_clock;
    for (const AfterSilence after : {AfterSilence::kNothing, AfterSilence::kCancel, AfterSilence::kRemoval}) {
        SCOPED_TRACE(Describe(point, std::string(kSilenceNames[static_cast<int>(silence)]) + ", then " +
                                         kAfterSilenceNames[static_cast<int>(after)]));
        // Kept for the device's side, as in RunPoint.
        const auto clock = std::make_shared<MovedClock>();
        const auto engine = std::make_shared<CBackupEngine>(kSilenceBound, clock);
        const auto ownerWaits = std::make_shared<std::atomic<bool>>(false);
        engine->SetOwnerWaitListener([ownerWaits](bool waiting) { *ownerWaits = waiting; });
        const FakeMessageBreak quiet(point, silence);
        Outcome outcome;
        std::future<int> running = StartCall(call, lane, *engine, quiet.Watch(), outcome);
        const Clock::time_point deadline = Clock::now() + kCallDeadline;
        bool silent = false;
        while (!silent && running.wait_for(std::chrono::seconds(0)) != std::future_status::ready &&
               Clock::now() < deadline)
            silent = quiet.WaitForSilence(std::chrono::milliseconds(20));
        silent = silent || quiet.WaitForSilence(std::chrono::milliseconds(0));
        const auto waitForEnd = [&](Clock::duration wait) {
            return running.wait_for(wait) == std::future_status::ready;
        };
        bool ownerWaited = false;  // the silence outlived its bound in a wait on the owner
        if (!silent) {
            outcome.ended = waitForEnd(std::chrono::seconds(0));
        } else if (after == AfterSilence::kNothing) {
            // The bound passes while the call waits on its silent device; a wait on the owner
            // outlives it.
            int ownerWaitLooks = 0;
            while (!(outcome.ended = waitForEnd(kLook)) && Clock::now() < deadline &&
                   ownerWaitLooks < 4 * kOwnerWaitBounds) {
                ownerWaitLooks = *ownerWaits ? ownerWaitLooks + 1 : 0;
                clock->Move(kSilenceBound / 4);
            }
            if (!outcome.ended) {
                ownerWaited = *ownerWaits;
                EXPECT_TRUE(ownerWaited) << "silence without bound outside a wait on the owner";
                engine->Cancel();
                outcome.ended = waitForEnd(kCallDeadline);
            }
        } else {
            if (after == AfterSilence::kCancel) engine->Cancel();
            if (after == AfterSilence::kRemoval) engine->DeviceRemoved();
            outcome.ended = waitForEnd(kCallDeadline);
        }
        EndIfHung(*engine, outcome.ended);
        quiet.Release();
        outcome.result = running.get();
        EXPECT_FALSE(*ownerWaits) << "a wait on the owner outlived its call";
        FinishCall(lane, *engine, outcome);
        if (!silent) {
            // Past the call's last message: nothing broke it.
            EXPECT_EQ(outcome.result, call.result);
            ExpectDone(call, lane, outcome);
            return false;
        }
        ExpectEndAfterSilence(call, lane, outcome, after == AfterSilence::kCancel || ownerWaited,
                              after == AfterSilence::kRemoval);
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

    // The points of one call on one connection in one direction (and one way of falling
    // silent); the lanes take them one by one, any lane any row, until a point past the
    // call's last message ends the row.
    struct Row {
        const Call* call;
        FakeChannel channel;
        FakeDirection direction;
        std::optional<FakeSilence> silence;
        std::atomic<int> next{0};
        std::atomic<int> end{std::numeric_limits<int>::max()};
    };
    // Runs the rows; runPoint says whether the call reached the point.
    void RunRows(std::deque<Row>& rows, const std::function<bool(const Row&, const Lane&, int index)>& runPoint)
    {
        std::vector<std::thread> lanes;
        for (const Lane& lane : m_lanes) {
            lanes.emplace_back([&rows, &lane, &runPoint] {
                for (bool left = true; left;) {
                    left = false;
                    for (Row& row : rows) {
                        const int index = row.next++;
                        if (index >= row.end) continue;
                        left = true;
                        SCOPED_TRACE(row.call->name);
                        if (runPoint(row, lane, index)) continue;
                        for (int end = row.end; index < end && !row.end.compare_exchange_weak(end, index);) {
                        }
                    }
                }
            });
        }
        for (std::thread& lane : lanes) lane.join();
    }
};

constexpr FakeChannel kChannels[] = {FakeChannel::kLockdown, FakeChannel::kNotification, FakeChannel::kBackup};

TEST_F(fake_device_breaks, EveryCallEndsAsALostConnectionOrACancelWhereverItBreaks)
{
    std::deque<Row> rows;
    for (const Call& call : kCalls)
        for (const FakeChannel channel : kChannels)
            for (const FakeDirection direction : {FakeDirection::kSend, FakeDirection::kReceive})
                rows.emplace_back(&call, channel, direction, std::nullopt);
    RunRows(rows, [](const Row& row, const Lane& lane, int index) {
        return RunPoint(*row.call, lane, {row.channel, row.direction, index});
    });
}

TEST_F(fake_device_breaks, EveryCallEndsWhereverTheDeviceFallsSilent)
{
    std::deque<Row> rows;
    for (const Call& call : kCalls) {
        for (const FakeChannel channel : kChannels) {
            for (const FakeSilence silence : {FakeSilence::kSilent, FakeSilence::kHalf})
                rows.emplace_back(&call, channel, FakeDirection::kSend, silence);
            // Silent after a message: elsewhere the same as silent at the next request, but
            // after "StartSession" the TLS handshake follows.
            if (channel == FakeChannel::kLockdown)
                rows.emplace_back(&call, channel, FakeDirection::kSend, FakeSilence::kSilentAfter);
            rows.emplace_back(&call, channel, FakeDirection::kReceive, FakeSilence::kSilent);
        }
    }
    RunRows(rows, [](const Row& row, const Lane& lane, int index) {
        return RunSilentPoint(*row.call, lane, {row.channel, row.direction, index}, *row.silence);
    });
}

// usbmuxd falls silent at each request of a call to it, by index (the device list, the
// device, a connection, the pairing record): a cancel then ends the call as cancelled, a
// removal as a lost connection, and silence alone as "the device does not answer" once the
// bound has passed, on a clock that moves only after usbmuxd fell silent. The rows run one
// after another: the daemon counts the requests of every lane.
TEST_F(fake_device_breaks, EveryCallEndsWhereverUsbmuxdFallsSilent)
{
    using Clock = std::chrono::steady_clock;
    const Lane& lane = m_lanes[0];
    for (const Call& call : kCalls) {
        SCOPED_TRACE(call.name);
        bool reached = true;
        for (int index = 0; reached; ++index) {
            for (const AfterSilence after : {AfterSilence::kNothing, AfterSilence::kCancel, AfterSilence::kRemoval}) {
                SCOPED_TRACE("usbmuxd request " + std::to_string(index) + ": falls silent, then " +
                             kAfterSilenceNames[static_cast<int>(after)]);
                const auto clock = std::make_shared<MovedClock>();
                const auto engine = std::make_shared<CBackupEngine>(kSilenceBound, clock);
                const uint64_t silentAt = m_mux->RequestsRead() + index;
                m_mux->HoldAnswersFrom(silentAt);
                Outcome outcome;
                std::future<int> running = StartCall(call, lane, *engine, {}, outcome);
                const Clock::time_point deadline = Clock::now() + kCallDeadline;
                const auto waitForEnd = [&](Clock::duration wait) {
                    return running.wait_for(wait) == std::future_status::ready;
                };
                while (m_mux->RequestsRead() <= silentAt && !waitForEnd(kLook) && Clock::now() < deadline) {
                }
                const bool silent = m_mux->RequestsRead() > silentAt;
                if (!silent) {
                    outcome.ended = waitForEnd(std::chrono::seconds(0));
                } else if (after == AfterSilence::kNothing) {
                    while (!(outcome.ended = waitForEnd(kLook)) && Clock::now() < deadline)
                        clock->Move(kSilenceBound / 4);
                } else {
                    if (after == AfterSilence::kCancel) engine->Cancel();
                    if (after == AfterSilence::kRemoval) engine->DeviceRemoved();
                    outcome.ended = waitForEnd(kCallDeadline);
                }
                EndIfHung(*engine, outcome.ended);
                m_mux->ReleaseAnswers();
                outcome.result = running.get();
                FinishCall(lane, *engine, outcome);
                if (!silent) {
                    // Past the call's last request: nothing broke it.
                    EXPECT_EQ(outcome.result, call.result);
                    ExpectDone(call, lane, outcome);
                    reached = false;
                    break;
                }
                ExpectEndAfterSilence(call, lane, outcome, after == AfterSilence::kCancel,
                                      after == AfterSilence::kRemoval);
            }
        }
    }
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
            CBackupEngine engine(kNoAnswerBound, std::make_shared<MovedClock>());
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
