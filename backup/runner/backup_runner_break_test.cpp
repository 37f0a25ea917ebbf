// Every engine call the runner makes, broken at each message the device sends or receives,
// by index, with the program's engine on the fake device: in the backup of a device that
// encrypts its backups (its backup, the switch-off, the backup, the switch back on), in the
// switch back on at the device's return with the password kept, and in the one after a
// restart (the device asked, then the new password). At each point the connection ends, the
// runner hears of the device's removal, a new backup is started, or the program quits; a
// removal is also heard between calls. Then the device returns (after a quit, to the next
// start). Wherever it breaks, the runs end within a bounded wait; a result is a lost
// connection or a cancel, never a refusal; and what the runner says and keeps (its outlook,
// its notices, the record, the password kept) is what the device's state makes true: a
// device whose encryption is off is never left without its way back, its return switches it
// on with the password kept and says so once, and a notice never claims what did not happen.
// An index the call no longer reaches ends the table for that call.
#include "backup/runner/backup_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "backup/engine/backup_engine.h"
#include "backup/runner/encryption_record.h"
#include "backup/runner/tests/runner_test_support.h"
#include "device/tests/fakedevice/fake_backup_service.h"
#include "device/tests/fakedevice/fake_device_fixture.h"
#include "device/tests/fakedevice/fake_message_break.h"
#include "foundation/settings/device_connect_info.h"
#include "foundation/settings/window_messages.h"
#include "platform/text/utf.h"

namespace {

using namespace runner_test;
using namespace std::chrono_literals;

constexpr uint64_t GB = 1000ull * 1000 * 1000;
// Only a guard against a hang: far beyond what one engine call takes even on a slow, busy
// machine under a sanitizer. Runs that begin or end no call for this long hang; what ended a
// call is told by what the runner says, never by its time.
constexpr auto kDeadline = std::chrono::minutes(4);
// Devices that take the table's rows side by side: most of a case's time is the library's
// own pauses in each call's connections, not work.
constexpr int kLanes = 24;
const std::string kPassword = "sesame";
const std::string kNewPassword = "new one";
// Asked about a device that nothing waits for, the runner only lets go of the runs that ended.
const std::wstring kNobody = L"0000000000000000000000000000000000000000";

using Done = std::pair<WPARAM, LPARAM>;

// What the runner does when its calls break.
enum class Scenario {
    kBackup,   // the backup of a device that encrypts
    kReturn,   // the switch back on at the device's return, with the password kept
    kRestart,  // the same after a restart: the device is asked, then the user for a new password
};
struct ScenarioCalls {
    Scenario scenario;
    const char* name;
    std::vector<const char*> calls;  // the engine calls the runner makes, in order
};
const ScenarioCalls kScenarios[] = {
    {Scenario::kBackup, "the backup of a device that encrypts",
     {"Backup", "DisableEncryption", "Backup", "EnableEncryption"}},
    {Scenario::kReturn, "the switch back on at the device's return", {"EnableEncryption"}},
    {Scenario::kRestart, "the switch back on after a restart", {"ReadEncryption", "EnableEncryption"}},
};

enum class Break { kCut, kRemoval, kNewBackup, kQuit };
constexpr const char* kBreakNames[] = {"the connection ends", "the removal is heard", "a new backup starts",
                                       "the program quits"};

// The program's single runner reads the device it backs up from theCurrentDevice and writes
// that record's folder texts one run at a time. The lanes' runners take turns there: a lane
// sets the device and starts its backup under theCurrentDeviceTurn, and a backup run holds
// theFolderTextsTurn from its choice of the drive (which comes right before the texts) to
// its first call (right after them). A lane sets the device as the main window does, leaving
// the folder texts alone: they are the runs' (the two turns guard separate fields).
std::mutex theCurrentDeviceTurn;
std::mutex theFolderTextsTurn;
thread_local bool tHoldsFolderTexts = false;

void EndFolderTextsTurn()
{
    if (std::exchange(tHoldsFolderTexts, false)) theFolderTextsTurn.unlock();
}

class TurnTakingDrives final : public BackupDrives {
public:
    explicit TurnTakingDrives(std::shared_ptr<TempDrives> drives) : m_drives(std::move(drives)) {}
    std::optional<std::vector<BackupDriveCandidate>> List() const override
    {
        if (!std::exchange(tHoldsFolderTexts, true)) theFolderTextsTurn.lock();
        return m_drives->List();
    }
    SeekPenalty DiskSeekPenalty(const BackupDriveCandidate& drive) const override
    {
        return m_drives->DiskSeekPenalty(drive);
    }
    std::string FallbackRoot() const override { return m_drives->FallbackRoot(); }

private:
    std::shared_ptr<TempDrives> m_drives;
};

// The windows of the lanes behind the message seam, each lane's results apart.
class LaneWindows final : public IMessageDispatcher {
public:
    HWND NewWindow()
    {
        std::lock_guard lock(m_mutex);
        return reinterpret_cast<HWND>(++m_windows);
    }
    bool Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        std::lock_guard lock(m_mutex);
        if (msg == WM_BACKUP_DONE) m_done[hwnd].emplace_back(wParam, lParam);
        return true;
    }
    LRESULT Send(HWND, UINT, WPARAM, LPARAM) override { return 0; }
    bool IsWindow(HWND) override { return true; }
    std::vector<Done> Take(HWND hwnd)
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_done[hwnd], {});
    }
    std::size_t Count(HWND hwnd)
    {
        std::lock_guard lock(m_mutex);
        return m_done[hwnd].size();
    }

private:
    std::mutex m_mutex;
    std::uintptr_t m_windows = 0;
    std::map<HWND, std::vector<Done>> m_done;
};

// What a case shares between its lane's thread (the runner's UI thread), the runs' engines
// and the device's side.
struct CaseState {
    std::mutex mutex;
    std::condition_variable changed;
    // What the device's side or a run asks of the lane's thread, until it has reached the
    // runner's engine (the runner sent a cancel) or returned.
    std::function<void()> asked;
    bool acting = false;
    bool issued = false;
    int liveEngines = 0;
    int calls = 0;
    int callsEnded = 0;
    std::vector<std::string> called;  // "backup", "off:<password>", "on:<password>", "read"
    // The break: the messages of that call are watched, or the removal is heard once it
    // returned.
    int watchedCall = -1;
    FakeMessageWatch watch;
    int removalAfterCall = -1;
    std::function<void()> removal;

    // From another thread: the action runs on the lane's thread; false when it did not reach
    // the runner in time.
    bool Ask(std::function<void()> action)
    {
        std::unique_lock lock(mutex);
        asked = std::move(action);
        issued = false;
        changed.notify_all();
        return changed.wait_for(lock, kDeadline, [this] { return issued; });
    }
    // The runner cancelled an engine: an action that cancels has reached it.
    void NoteCancel()
    {
        std::lock_guard lock(mutex);
        if (!acting) return;
        issued = true;
        changed.notify_all();
    }
    std::vector<std::string> Called()
    {
        std::lock_guard lock(mutex);
        return called;
    }
    // On the lane's thread: runs what is asked until done holds; false once no engine call
    // began or ended for the deadline.
    bool Serve(const std::function<bool()>& done)
    {
        auto deadline = std::chrono::steady_clock::now() + kDeadline;
        int progress = -1;
        for (;;) {
            std::function<void()> action;
            {
                std::unique_lock lock(mutex);
                changed.wait_for(lock, 5ms, [this] { return asked != nullptr; });
                action = std::exchange(asked, nullptr);
                acting = action != nullptr;
                if (progress != calls + callsEnded) {
                    progress = calls + callsEnded;
                    deadline = std::chrono::steady_clock::now() + kDeadline;
                }
            }
            if (action) {
                action();
                std::lock_guard lock(mutex);
                acting = false;
                issued = true;
                changed.notify_all();
                continue;
            }
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
        }
    }
};

// The engine the runner is given: the program's (or, for a run that only prepares a case,
// a scripted one) on the lane's device. It arms the case's break on its call, and tells the
// case when the runner cancels it and when it goes.
class LaneEngine final : public IRunnerEngine {
public:
    LaneEngine(std::shared_ptr<IRunnerEngine> engine, std::shared_ptr<CaseState> state,
               std::shared_ptr<FakeDevice> device)
        : m_engine(std::move(engine)), m_state(std::move(state)), m_device(std::move(device))
    {
        if (!m_state) return;
        std::lock_guard lock(m_state->mutex);
        ++m_state->liveEngines;
    }
    ~LaneEngine() override
    {
        if (!m_state) return;
        std::lock_guard lock(m_state->mutex);
        --m_state->liveEngines;
    }
    void Cancel() override
    {
        m_engine->Cancel();
        if (m_state) m_state->NoteCancel();
    }
    void DeviceRemoved() override { m_engine->DeviceRemoved(); }
    int Backup(HWND window, const std::string& root, const std::string& udid, bool& willEncrypt) override
    {
        EndFolderTextsTurn();
        return Call("backup", [&] { return m_engine->Backup(window, root, udid, willEncrypt); });
    }
    int DisableEncryption(const std::wstring& password, const std::string& udid) override
    {
        return Call("off:" + WideToUtf8(password), [&] { return m_engine->DisableEncryption(password, udid); });
    }
    int EnableEncryption(const std::wstring& password, const std::string& udid) override
    {
        return Call("on:" + WideToUtf8(password), [&] { return m_engine->EnableEncryption(password, udid); });
    }
    int ReadEncryption(const std::string& udid, bool& encrypting) override
    {
        return Call("read", [&] { return m_engine->ReadEncryption(udid, encrypting); });
    }
    uint64_t RequiredSizeMb() const override { return m_engine->RequiredSizeMb(); }
    WPARAM LastFailure() const override { return m_engine->LastFailure(); }

private:
    int Call(const std::string& what, const std::function<int()>& call)
    {
        if (!m_state) return call();
        FakeMessageWatch watch;
        std::function<void()> removal;
        {
            std::lock_guard lock(m_state->mutex);
            const int ordinal = m_state->calls++;
            m_state->called.push_back(what);
            if (ordinal == m_state->watchedCall) watch = m_state->watch;
            if (ordinal == m_state->removalAfterCall) removal = m_state->removal;
        }
        if (watch) m_device->SetWatch(watch);
        const int result = call();
        {
            std::lock_guard lock(m_state->mutex);
            ++m_state->callsEnded;
        }
        if (watch) m_device->SetWatch({});
        if (removal) {
            EXPECT_TRUE(m_state->Ask(removal)) << "the removal between calls was not heard in time";
        }
        return result;
    }

    std::shared_ptr<IRunnerEngine> m_engine;
    std::shared_ptr<CaseState> m_state;  // null: a run that only prepares the case
    std::shared_ptr<FakeDevice> m_device;
};

// Why the notice is not true of the device as it stands; empty when it is.
std::string UntrueOf(EncryptionNotice notice, const FakeBackupEncryption& device)
{
    if (notice == EncryptionNotice::kNotRestored) return "a refusal the device never gave";
    if (!device.IsOn()) return "it does not encrypt";
    const std::vector<std::string> changes = device.Changes();
    const std::string last = changes.empty() ? std::string() : changes.back();
    switch (notice) {
    case EncryptionNotice::kRestored:
        return last == "on:" + kPassword ? "" : "it was not switched on with its password";
    case EncryptionNotice::kRestoredNewPassword:
        return last == "on:" + kNewPassword ? "" : "it was not switched on with the new password";
    case EncryptionNotice::kStillOn:
    case EncryptionNotice::kStillOnNewPasswordUnset:
        return device.PasswordSet().value_or(kPassword) == kPassword ? "" : "its password is the new one";
    case EncryptionNotice::kNotRestored: break;
    }
    return "";
}

// The user: types the device's backup password, and a new password when one is asked for;
// each notice is held against the device as it stands when it is shown.
class DeviceTruthQuestions final : public IBackupQuestions {
public:
    explicit DeviceTruthQuestions(std::shared_ptr<FakeBackupEncryption> device) : m_device(std::move(device)) {}
    std::wstring AskPassword(HWND, std::stop_token) override
    {
        Note("password");
        return Utf8ToWide(m_device->PasswordSet().value_or(kPassword));
    }
    void ShowWrongPassword(HWND, std::stop_token) override { Note("wrong"); }
    void ShowEncryptionNotice(HWND, EncryptionNotice notice, const std::wstring&) override
    {
        static constexpr const char* kNames[] = {"restored", "restored new", "still on", "still on, new unset",
                                                 "not restored"};
        const std::string untrue = UntrueOf(notice, *m_device);
        std::lock_guard lock(m_mutex);
        m_shown.push_back(kNames[static_cast<int>(notice)]);
        if (!untrue.empty()) m_untrue.push_back(m_shown.back() + ": " + untrue);
    }
    void ShowEncryptionNotRecorded(HWND, const std::wstring&) override { Note("not recorded"); }
    std::wstring AskNewPassword(HWND, const std::wstring&, EncryptionOffSince, std::stop_token) override
    {
        Note("new password");
        return Utf8ToWide(kNewPassword);
    }
    std::vector<std::string> Shown() const
    {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }
    std::vector<std::string> Untrue() const
    {
        std::lock_guard lock(m_mutex);
        return m_untrue;
    }

private:
    void Note(const char* shown)
    {
        std::lock_guard lock(m_mutex);
        m_shown.push_back(shown);
    }

    const std::shared_ptr<FakeBackupEncryption> m_device;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_shown;
    std::vector<std::string> m_untrue;
};

bool IsNotice(const std::string& shown)
{
    return shown != "password" && shown != "new password" && shown != "wrong" && shown != "not recorded";
}

// One of the devices, with its switchable encryption, its drive, its record and its window.
struct Lane {
    std::string udid;
    std::wstring id;
    std::string folder;
    std::shared_ptr<FakeBackupEncryption> encryption = std::make_shared<FakeBackupEncryption>(true);
    std::shared_ptr<FakeDevice> device;
    std::shared_ptr<TempDrives> drives;
    HWND window = nullptr;

    std::string RecordPath() const { return folder + "/EncryptionOff.ini"; }
    bool Recorded() const { return EncryptionOffRecord(Utf8ToWide(RecordPath())).Read().count(id) != 0; }
};

// Where a case breaks: at a message of a call, or (no point) between that call and the next.
struct CasePoint {
    const ScenarioCalls* scenario;
    int call;
    std::optional<FakeMessagePoint> at;
};

std::string Describe(const CasePoint& point, Break action)
{
    std::ostringstream text;
    text << point.scenario->name << ", " << point.scenario->calls[point.call];
    if (point.at) {
        text << ", " << (point.at->channel == FakeChannel::kLockdown ? "lockdown " : "backup service ")
             << (point.at->direction == FakeDirection::kSend ? "send " : "receive ") << point.at->index;
    } else {
        text << ", after it";
    }
    text << ": " << kBreakNames[static_cast<int>(action)];
    return text.str();
}

// What the runner holds of the lane's device against what the device is: encryption that
// is off is recorded and waited for; the record says what the runner holds; nothing is left
// for this run (neither a refusal nor a decline happens here).
void ExpectRunnerHoldsTheTruth(const Lane& lane, const CBackupRunner* runner)
{
    const bool recorded = lane.Recorded();
    if (!lane.encryption->IsOn()) {
        EXPECT_TRUE(recorded) << "off, and not in the record";
    }
    if (!runner) return;
    const EncryptionOutlook outlook = runner->EncryptionOutlookOf(lane.id);
    EXPECT_EQ(outlook != EncryptionOutlook::kOn, recorded) << "the runner and its record differ";
    EXPECT_EQ(runner->EncryptionMayBeOff().count(lane.id) != 0, recorded);
    EXPECT_NE(outlook, EncryptionOutlook::kMayStayOff) << "left for this run";
}

// Runs the case on the lane; false when the break's point lies past its call's messages.
bool RunCase(Lane& lane, LaneWindows& windows, const CasePoint& point, Break action)
{
    const Scenario scenario = point.scenario->scenario;
    auto state = std::make_shared<CaseState>();
    auto questions = std::make_shared<DeviceTruthQuestions>(lane.encryption);
    auto scripted = std::make_shared<std::deque<std::shared_ptr<IRunnerEngine>>>();
    std::unique_ptr<CBackupRunner> runner;
    const auto makeRunner = [&] {
        BackupRunnerServices services;
        services.drives = std::make_shared<TurnTakingDrives>(lane.drives);
        services.makeEngine = [state, scripted, device = lane.device](IBackupProgress*) -> std::shared_ptr<IRunnerEngine> {
            if (scripted->empty()) return std::make_shared<LaneEngine>(StillClockEngine(), state, device);
            auto engine = std::make_shared<LaneEngine>(scripted->front(), nullptr, device);
            scripted->pop_front();
            return engine;
        };
        services.questions = questions;
        services.sendStatistics = nullptr;
        services.encryptionRecordPath = Utf8ToWide(lane.RecordPath());
        return std::make_unique<CBackupRunner>(std::move(services));
    };
    const auto startBackup = [&] {
        DeviceConnectInfo device;
        device.UniqueDeviceID = lane.id;
        device.DeviceName = L"Mia's iPhone";
        device.ProductType = L"iPhone12,1";
        device.ProductVersion = L"14.2";
        device.usedSize = 3 * GB;
        std::lock_guard turn(theCurrentDeviceTurn);
        theCurrentDevice.CopyFrom(device, false);
        EXPECT_TRUE(runner->StartEngineBackup(lane.window));
    };
    // Every run has ended and let go of its engine, and the device's side is done.
    const auto settled = [&] {
        if (runner) runner->RestoreEncryption(lane.window, kNobody);
        {
            std::lock_guard lock(state->mutex);
            if (state->liveEngines != 0) return false;
        }
        return lane.device->WaitForConnectionsToEnd(0ms);
    };

    std::error_code ignored;
    fs::remove(lane.RecordPath(), ignored);
    fs::remove_all(lane.drives->WorkFolder("d"), ignored);
    lane.encryption->Reset(scenario == Scenario::kBackup);
    if (scenario == Scenario::kRestart) {
        EXPECT_TRUE(EncryptionOffRecord(Utf8ToWide(lane.RecordPath())).Add(lane.id, std::time(nullptr), L"Mia's iPhone"));
    }
    runner = makeRunner();
    if (scenario == Scenario::kReturn) {
        // A backup that switched the device's encryption off and lost the device before it
        // switched it back on: the password is kept for the device's return.
        auto cut = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{{0, true}, {-3, false}},
                                                    std::deque<int>{0}, std::deque<int>{-1});
        cut->failure = kBackupFailureConnectionLost;
        scripted->push_back(cut);
        startBackup();
        EXPECT_TRUE(state->Serve([&] {
            return windows.Count(lane.window) > 0 &&
                   runner->EncryptionOutlookOf(lane.id) == EncryptionOutlook::kBackOnAtReturn;
        }));
        windows.Take(lane.window);
    }

    std::optional<FakeMessageBreak> watch;
    if (point.at) {
        watch.emplace(*point.at, [state, action, &runner, &lane, &startBackup] {
            switch (action) {
            case Break::kCut: return false;
            case Break::kRemoval: state->Ask([&] { runner->DeviceRemoved(lane.id); }); break;
            case Break::kNewBackup: state->Ask(startBackup); break;
            case Break::kQuit: state->Ask([&] { runner.reset(); }); break;
            }
            return true;
        });
    }
    {
        std::lock_guard lock(state->mutex);
        if (watch) {
            state->watchedCall = point.call;
            state->watch = watch->Watch();
        } else {
            state->removalAfterCall = point.call;
            state->removal = [&] { runner->DeviceRemoved(lane.id); };
        }
    }
    if (scenario == Scenario::kBackup) {
        startBackup();
    } else {
        EXPECT_TRUE(runner->RestoreEncryption(lane.window, lane.id));
    }
    EXPECT_TRUE(state->Serve(settled)) << "the runs did not end";
    const bool reached = !watch || watch->Reached();

    // Before the device's return.
    ExpectRunnerHoldsTheTruth(lane, runner.get());
    const std::vector<Done> posted = windows.Take(lane.window);
    for (const Done& done : posted) {
        EXPECT_TRUE(done == Done(0, kBackupDone) || (done.first == kBackupFailureConnectionLost && done.second < 0))
            << "posted (" << done.first << ", " << done.second << ")";
    }
    if (scenario == Scenario::kBackup && action == Break::kCut) {
        EXPECT_EQ(posted.size(), 1u) << "the backup's result";
    }
    if (action == Break::kNewBackup && reached) {
        EXPECT_TRUE(!posted.empty() && posted.back() == Done(0, kBackupDone)) << "the new backup is done";
        // The run it cancelled could send nothing more: the new one, with the device here,
        // leaves it encrypting.
        EXPECT_TRUE(lane.encryption->IsOn()) << "left off after the new backup of it";
    }

    // The device's return: the device stays or comes back (to the next start, after a quit).
    const bool pending = runner ? runner->EncryptionOutlookOf(lane.id) != EncryptionOutlook::kOn : lane.Recorded();
    const bool kept = runner && runner->EncryptionOutlookOf(lane.id) == EncryptionOutlook::kBackOnAtReturn;
    const bool offAtReturn = !lane.encryption->IsOn();
    if (!runner) runner = makeRunner();
    const std::size_t shownBefore = questions->Shown().size();
    const std::size_t calledBefore = state->Called().size();
    EXPECT_EQ(runner->RestoreEncryption(lane.window, lane.id), pending) << "seen to at its return";
    EXPECT_TRUE(state->Serve(settled)) << "the runs at the return did not end";
    EXPECT_TRUE(lane.encryption->IsOn()) << "left off";
    EXPECT_EQ(runner->EncryptionOutlookOf(lane.id), EncryptionOutlook::kOn);
    ExpectRunnerHoldsTheTruth(lane, runner.get());
    std::vector<std::string> shown = questions->Shown();
    const std::vector<std::string> atReturn(shown.begin() + static_cast<std::ptrdiff_t>(shownBefore), shown.end());
    std::vector<std::string> calls = state->Called();
    calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(calledBefore));
    const auto notices = std::count_if(atReturn.begin(), atReturn.end(), IsNotice);
    EXPECT_EQ(notices, pending ? 1 : 0) << "said once at its return";
    if (kept) {
        // With the password kept, and nothing asked.
        EXPECT_EQ(atReturn.size(), 1u);
        EXPECT_TRUE(calls.size() == 1 && calls[0].starts_with("on:")) << "calls at the return: " << calls.size();
    } else if (pending) {
        // The device asked first, and a new password only when it does not encrypt.
        EXPECT_TRUE(!calls.empty() && calls[0] == "read");
        EXPECT_EQ(std::count(atReturn.begin(), atReturn.end(), "new password"), offAtReturn ? 1 : 0);
    }
    runner.reset();

    shown = questions->Shown();
    EXPECT_EQ(questions->Untrue(), std::vector<std::string>{});
    EXPECT_LE(std::count_if(shown.begin(), shown.end(), IsNotice), 1) << "said once";
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "wrong"), 0);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "not recorded"), 0);
    {
        std::lock_guard lock(state->mutex);
        state->watch = nullptr;
        state->removal = nullptr;
    }
    return reached;
}

class backup_runner_breaks : public FakeDeviceFixture {
protected:
    void SetUp() override
    {
        FakeDeviceFixture::SetUp();
        SetMessageDispatcher(&m_windows);
        for (int i = 0; i < kLanes; ++i) {
            Lane& lane = m_lanes[i];
            lane.udid = LaneUdid(i);
            lane.id = Utf8ToWide(lane.udid);
            lane.folder = m_folder + "/lane" + std::to_string(i);
            lane.drives = std::make_shared<TempDrives>(
                lane.folder + "/drives", std::vector<TempDrives::Drive>{{"d", 1, 500 * GB, SeekPenalty::None}});
            lane.window = m_windows.NewWindow();
            FakeBackupScript script;
            script.udid = lane.udid;
            script.files = {{"Manifest.db", "manifest"}, {"Manifest.plist", "plist"}};
            script.password = kPassword;
            script.encryption = lane.encryption;
            lane.device = Plug(BackupDeviceProfile(std::move(script)), true);
        }
        NameTheProgramToTheDaemon();
    }
    void TearDown() override
    {
        for (Lane& lane : m_lanes) lane.device->SetWatch({});
        SetMessageDispatcher(nullptr);
        FakeDeviceFixture::TearDown();
    }

    LaneWindows m_windows;
    Lane m_lanes[kLanes];
};

TEST_F(backup_runner_breaks, EveryRunEndsAndTheRunnerSaysWhatTheDeviceIsWhereverACallBreaks)
{
    // The points of one call on one connection in one direction (or the moment after the
    // call); the lanes take them one by one, any lane any row, until a point past the call's
    // last message ends the row.
    struct Row {
        const ScenarioCalls* scenario;
        int call;
        std::optional<std::pair<FakeChannel, FakeDirection>> messages;  // none: after the call
        std::atomic<int> next{0};
        std::atomic<int> end{std::numeric_limits<int>::max()};
    };
    std::deque<Row> rows;
    for (const ScenarioCalls& scenario : kScenarios) {
        for (int call = 0; call < static_cast<int>(scenario.calls.size()); ++call) {
            for (const FakeChannel channel : {FakeChannel::kLockdown, FakeChannel::kBackup})
                for (const FakeDirection direction : {FakeDirection::kSend, FakeDirection::kReceive})
                    rows.emplace_back(&scenario, call, std::make_pair(channel, direction));
            rows.emplace_back(&scenario, call, std::nullopt).end = 1;
        }
    }
    std::vector<std::thread> lanes;
    for (Lane& lane : m_lanes) {
        lanes.emplace_back([this, &rows, &lane] {
            for (bool left = true; left;) {
                left = false;
                for (Row& row : rows) {
                    const int index = row.next++;
                    if (index >= row.end) continue;
                    left = true;
                    bool reached = false;
                    if (!row.messages) {
                        // A removal heard between this call and the next.
                        const CasePoint point{row.scenario, row.call, std::nullopt};
                        SCOPED_TRACE(Describe(point, Break::kRemoval));
                        RunCase(lane, m_windows, point, Break::kRemoval);
                        continue;
                    }
                    const CasePoint point{row.scenario, row.call,
                                          FakeMessagePoint{row.messages->first, row.messages->second, index}};
                    for (const Break action : {Break::kCut, Break::kRemoval, Break::kNewBackup, Break::kQuit}) {
                        SCOPED_TRACE(Describe(point, action));
                        reached = RunCase(lane, m_windows, point, action);
                        if (!reached) break;
                    }
                    if (reached) continue;
                    for (int end = row.end; index < end && !row.end.compare_exchange_weak(end, index);) {
                    }
                }
            }
        });
    }
    for (std::thread& lane : lanes) lane.join();
}

}  // namespace
