// A runner destroyed while its engine thread works: in the middle of a backup of the fake
// device, while its password page is open (destroyed from inside the page's modal loop, as
// a closing main window would), while a scripted engine runs, and while a switch of a
// device's encryption back on or a backup waits on a call that never ends. The destructor
// waits for the threads a while at most; they touch nothing of the runner afterwards and
// report nothing. The password page also closes when
// its device goes, and a backup of a device that goes ends.
#include "backup/runner/backup_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "backup/runner/tests/runner_test_support.h"
#include "device/tests/fakedevice/fake_backup_service.h"
#include "backup/runner/encryption_record.h"
#include "device/tests/fakedevice/fake_device_fixture.h"
#include "foundation/settings/device_connect_info.h"
#include "foundation/settings/process_values.h"
#include "foundation/settings/window_messages.h"
#include "foundation/ui/skin_setup.h"
#include "platform/text/utf.h"

namespace {

using namespace runner_test;
using namespace std::chrono_literals;

constexpr uint64_t GB = 1000ull * 1000 * 1000;

class backup_runner_fake_device_lifetime : public FakeDeviceFixture {
protected:
    void SetUp() override
    {
        FakeDeviceFixture::SetUp();
        ProgramFolder = Utf8ToWide(TESSALY_PROGRAM_DIR);
        LanguageId = 0;
        ASSERT_TRUE(OpenSkinPackage());
        m_drives = std::make_shared<TempDrives>(m_folder + "/drives",
                                                std::vector<TempDrives::Drive>{{"d", 1, 500 * GB, SeekPenalty::None}});
        theCurrentDevice = DeviceConnectInfo{};
        theCurrentDevice.UniqueDeviceID = Utf8ToWide(kFakeUdid);
        theCurrentDevice.ProductType = L"iPhone12,1";
        theCurrentDevice.ProductVersion = L"14.2";
        m_main.Open();
    }
    void TearDown() override
    {
        m_main.DestroyWindow();
        FakeDeviceFixture::TearDown();
    }
    FakeBackupScript Script() const
    {
        FakeBackupScript script;
        script.udid = kFakeUdid;
        script.files = {{"Manifest.db", "manifest"}, {"Manifest.plist", "plist"}};
        script.password = "sesame";
        return script;
    }
    void PlugWith(FakeBackupScript script)
    {
        FakeDeviceProfile profile = StandardFakeDeviceProfile(kFakeUdid);
        AddFakeBackupServices(profile, std::move(script));
        m_mux->AttachTrusted(std::make_shared<FakeDevice>(std::move(profile)));
    }
    // A runner with the scripted engines (in the order they are made) and questions, when
    // given, and the record in the test's folder.
    std::unique_ptr<CBackupRunner> Runner(std::vector<std::shared_ptr<ScriptedEngine>> engines = {},
                                          std::shared_ptr<IBackupQuestions> questions = nullptr)
    {
        BackupRunnerServices services;
        services.drives = m_drives;
        services.sendStatistics = m_statistics.Sender();
        services.encryptionRecordPath = Utf8ToWide(RecordPath());
        if (!engines.empty()) {
            auto next = std::make_shared<std::size_t>(0);
            services.makeEngine = [engines, next](IBackupProgress*) -> std::shared_ptr<IRunnerEngine> {
                return *next < engines.size() ? engines[(*next)++] : nullptr;
            };
        }
        if (questions) services.questions = std::move(questions);
        auto runner = std::make_unique<CBackupRunner>(std::move(services));
        runner->SetProgressSink(&m_progress);
        return runner;
    }

    std::string RecordPath() const { return m_folder + "/EncryptionOff.ini"; }

    std::shared_ptr<TempDrives> m_drives;
    BackupMainWindow m_main;
    ProgressRecorder m_progress;
    StatisticsRecorder m_statistics;
};

TEST_F(backup_runner_fake_device_lifetime, DestroyedInTheMiddleOfABackup)
{
    std::promise<void> uploaded;
    std::promise<void> goOn;
    std::shared_future<void> goOnFuture = goOn.get_future().share();
    std::once_flag once;
    FakeBackupScript held = Script();
    held.afterUpload = [&, goOnFuture] {
        std::call_once(once, [&] { uploaded.set_value(); });
        goOnFuture.wait();
    };
    PlugWith(held);
    auto runner = Runner();
    ASSERT_TRUE(runner->StartEngineBackup(m_main.GetHWND()));
    std::future<void> uploadedFuture = uploaded.get_future();
    ASSERT_TRUE(PumpUntil([&] { return uploadedFuture.wait_for(0s) == std::future_status::ready; }, 30000));
    // The device goes on a moment after the destructor has cancelled the backup.
    std::thread release([&goOn] {
        std::this_thread::sleep_for(300ms);
        goOn.set_value();
    });
    runner.reset();
    release.join();
    PumpUntil([] { return false; }, 200);
    EXPECT_TRUE(m_main.done.empty()) << "a cancelled backup reports nothing";
    EXPECT_TRUE(m_statistics.Urls().empty());
}

TEST_F(backup_runner_fake_device_lifetime, DestroyedWhileThePasswordPageIsOpen)
{
    FakeBackupScript script = Script();
    script.encryption = std::make_shared<FakeBackupEncryption>(true);
    PlugWith(script);
    auto runner = Runner();
    HWND page = nullptr;
    UiAnswerer answerer(m_main.GetHWND(), {[&](HWND shown) {
                            page = shown;
                            runner.reset();  // from inside the page's modal loop
                        }});
    ASSERT_TRUE(runner->StartEngineBackup(m_main.GetHWND()));
    ASSERT_TRUE(PumpUntil([&] { return runner == nullptr; }, 30000));
    EXPECT_FALSE(::IsWindow(page)) << "the page closes with the runner";
    PumpUntil([] { return false; }, 200);
    EXPECT_TRUE(m_main.done.empty());
    EXPECT_TRUE(script.encryption->Changes().empty()) << "encryption was never touched";
}

// The device goes while its password page is open (heard of inside the page's modal loop,
// as the main window hears of it): the page closes, nothing is reported and encryption is
// never touched. Another device's going closes nothing.
TEST_F(backup_runner_fake_device_lifetime, TheDevicesGoingClosesItsPasswordPage)
{
    FakeBackupScript script = Script();
    script.encryption = std::make_shared<FakeBackupEncryption>(true);
    PlugWith(script);
    auto runner = Runner();
    HWND page = nullptr;
    bool openAfterAnotherWent = false;
    UiAnswerer answerer(m_main.GetHWND(), {[&](HWND shown) {
                            page = shown;
                            runner->DeviceRemoved(L"00008030001a2b3c4d5e6f00112233445566aabb");
                            openAfterAnotherWent = ::IsWindow(shown);
                            runner->DeviceRemoved(Utf8ToWide(kFakeUdid));
                        }});
    ASSERT_TRUE(runner->StartEngineBackup(m_main.GetHWND()));
    ASSERT_TRUE(PumpUntil([&] { return page != nullptr && !::IsWindow(page); }, 30000));
    EXPECT_TRUE(openAfterAnotherWent);
    PumpUntil([] { return false; }, 200);
    EXPECT_TRUE(m_main.done.empty());
    EXPECT_EQ(answerer.PagesSeen(), 1);
    EXPECT_TRUE(script.encryption->Changes().empty()) << "encryption was never touched";
}

// The device is heard of as gone while its backup waits on it inside a file, its connection
// still open and silent: the backup ends at once and is reported as a lost connection.
TEST_F(backup_runner_fake_device_lifetime, TheDevicesGoingEndsItsBackup)
{
    auto silent = std::make_shared<std::promise<void>>();
    std::future<void> silentSeen = silent->get_future();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto plugged = std::make_shared<std::atomic<uint32_t>>(0);
    FakeBackupScript script = Script();
    script.duringUpload = [this, plugged, silent, released](const std::string&, size_t) {
        m_mux->AnnounceDetach(*plugged);
        silent->set_value();
        released.wait();
        return false;
    };
    *plugged = PlugBackupDevice(*m_mux, script);
    auto runner = Runner();
    ASSERT_TRUE(runner->StartEngineBackup(m_main.GetHWND()));
    const bool wentSilent =
        PumpUntil([&] { return silentSeen.wait_for(0s) == std::future_status::ready; }, 30000);
    if (wentSilent) runner->DeviceRemoved(Utf8ToWide(kFakeUdid));
    const bool reported = PumpUntil([&] { return !m_main.done.empty(); }, 30000);
    release.set_value();
    ASSERT_TRUE(wentSilent);
    ASSERT_TRUE(reported);
    EXPECT_EQ(m_main.done[0].first, kBackupFailureConnectionLost);
    EXPECT_LT(m_main.done[0].second, 0);
}

TEST_F(backup_runner_fake_device_lifetime, DestroyedWhileAnEngineRuns)
{
    auto engine = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{});
    engine->holdUntilCancel = true;
    auto runner = Runner({engine});
    ASSERT_TRUE(runner->StartEngineBackup(m_main.GetHWND()));
    ASSERT_TRUE(engine->WaitForBackup());
    runner.reset();
    EXPECT_EQ(engine->Calls(), (std::vector<std::string>{"backup", "cancel"}));
    PumpUntil([] { return false; }, 100);
    EXPECT_TRUE(m_main.done.empty());
}

// Destroyed (a quit) while a run waits, with an engine call that neither its cancel nor a
// removal ends (a library call that never returns): a switch back on waiting for the passcode
// on the device (a backup of the device behind it), for a silent device, or for its turn
// behind the device's cut backup; and a backup waiting on a silent device. The end returns
// while that call is still held, within its bound; nothing more is asked of the device,
// nothing is said, and the record keeps a device whose encryption may be off. Let go
// afterwards, the call's thread touches nothing the runner freed and reports nothing.
TEST_F(backup_runner_fake_device_lifetime, DestroyedWhileARunWaitsOnACallThatNeverEnds)
{
    const std::wstring device = Utf8ToWide(kFakeUdid);
    enum class Wait { kPasscode, kSilentSwitchOn, kTurn, kSilentBackup };
    struct QuitCase {
        const char* what;
        Wait wait;
        RunWait said;
        bool recordKeeps;
    };
    const QuitCase cases[] = {
        {"a switch back on waiting for the passcode", Wait::kPasscode, RunWait::kOwner, true},
        // Said as the turn of the backup behind it.
        {"a switch back on waiting on a silent device", Wait::kSilentSwitchOn, RunWait::kTurn, true},
        {"a switch back on waiting for its turn", Wait::kTurn, RunWait::kTurn, true},
        {"a backup waiting on a silent device", Wait::kSilentBackup, RunWait::kNone, false},
    };
    for (const QuitCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(RecordPath());
        m_main.done.clear();
        theCurrentDevice.UniqueDeviceID = device;
        const bool switchOn = c.wait == Wait::kPasscode || c.wait == Wait::kSilentSwitchOn;
        // The device's backup: cut off after its switch-off (its password kept for its return),
        // or, waiting for its turn, held in its second backup call.
        auto backup = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{{0, true}, {-3, false}},
                                                       std::deque<int>{0}, std::deque<int>{-1});
        backup->failure = kBackupFailureConnectionLost;
        backup->holdUntilCancel = !switchOn;
        backup->stuck = !switchOn;
        auto restore = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{});
        restore->holdSwitchOn = true;
        restore->stuck = true;
        restore->ownerWait = c.wait == Wait::kPasscode;
        auto later = std::make_shared<ScriptedEngine>(std::deque<ScriptedEngine::BackupStep>{{0, false}});
        auto questions = std::make_shared<ScriptedQuestions>(std::deque<std::wstring>{L"sesame"});
        auto runner = Runner({backup, restore, later}, questions);
        ASSERT_TRUE(runner->StartEngineBackup(m_main.GetHWND()));
        std::shared_ptr<ScriptedEngine> stuck = switchOn ? restore : backup;
        if (switchOn) {
            ASSERT_TRUE(PumpUntil([&] {
                return !m_main.done.empty() && runner->EncryptionOutlookOf(device) == EncryptionOutlook::kBackOnAtReturn &&
                       backup->Calls().size() == 4;
            }, 10000));
            ASSERT_TRUE(runner->RestoreEncryption(m_main.GetHWND(), device));
            ASSERT_TRUE(restore->WaitForHeldCall());
            ASSERT_TRUE(runner->StartEngineBackup(m_main.GetHWND()));  // waits behind it
        } else if (c.wait == Wait::kSilentBackup) {
            ASSERT_TRUE(backup->WaitForHeldCall());
        } else {
            ASSERT_TRUE(backup->WaitForHeldCall());
            backup->Release();
            ASSERT_TRUE(PumpUntil([&] { return backup->Calls().size() == 3; }, 10000));
            ASSERT_TRUE(backup->WaitForHeldCall());
            // Its device goes, unheard by the call, and returns.
            runner->DeviceRemoved(device);
            ASSERT_TRUE(runner->RestoreEncryption(m_main.GetHWND(), device));
        }
        ASSERT_TRUE(PumpUntil([&] { return runner->WaitOf(device) == c.said; }, 10000));

        const auto quit = std::chrono::steady_clock::now();
        runner.reset();
        const auto took = std::chrono::steady_clock::now() - quit;
        EXPECT_TRUE(stuck->WaitForHeldCall()) << "the end waited for the call";
        EXPECT_LT(took, CBackupRunner::kEndWait + 5s);

        stuck->Release();
        // Its run and the core (whose engine maker holds every engine) keep the engine until the
        // thread has ended; then only the test's two names for it are left.
        ASSERT_TRUE(PumpUntil([&] { return stuck.use_count() == 2; }, 10000));
        PumpUntil([] { return false; }, 100);
        if (switchOn) m_main.done.erase(m_main.done.begin());  // the cut backup's
        EXPECT_TRUE(m_main.done.empty()) << "nothing reported after the end";
        // Only the backup's password page, asked before the wait.
        EXPECT_EQ(questions->Shown().size(), c.wait == Wait::kSilentBackup ? 0u : 1u) << "nothing said";
        std::vector<std::string> asked = later->Calls();
        std::erase(asked, "cancel");
        EXPECT_EQ(asked, std::vector<std::string>{}) << "the backup behind it never began";
        for (const auto& engine : {backup, restore}) {
            const std::vector<std::string> calls = engine->Calls();
            EXPECT_EQ(std::count(calls.begin(), calls.end(), "held too long"), 0);
        }
        EXPECT_EQ(EncryptionOffRecord(Utf8ToWide(RecordPath())).Read().count(device), c.recordKeeps ? 1u : 0u);
    }
}

}  // namespace
