// Whole backups of the fake device through the runner: with the own engine (its manifest
// then parsed, the password page answered on the UI thread, the device's "no space" shown
// on page 2, a disk that fills up, an unplug, a second start, an unplug around the switch of
// the device's encryption and its record across runs) and with idevicebackup2.
#include "backup/runner/backup_runner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <fstream>
#include <thread>

#include "backup/engine/backup_engine.h"
#include "backup/engine/backup_status.h"
#include "backup/manifest/tests/backup_builder.h"
#include "backup/manifest/tests/parse_run.h"
#include "backup/prompt/drive_of_folder.h"
#include "backup/prompt/prompt_dlg.h"
#include "backup/runner/backup_questions.h"
#include "backup/runner/encryption_record.h"
#include "backup/runner/tests/runner_test_support.h"
#include "device/tests/fakedevice/fake_backup_service.h"
#include "device/tests/fakedevice/fake_device.h"
#include "device/tests/fakedevice/fake_device_fixture.h"
#include "foundation/diagnostics/log.h"
#include "foundation/language/language_text.h"
#include "foundation/text/format_arguments.h"
#include "foundation/settings/device_connect_info.h"
#include "foundation/settings/process_values.h"
#include "foundation/settings/window_messages.h"
#include "foundation/ui/skin_setup.h"
#include "platform/duilib/core/message_loop.h"
#include "platform/testing/full_disk.h"
#include "platform/testing/latch.h"
#include "platform/testing/ordinary_user.h"
#include "platform/text/utf.h"
#include "platform/winmsg_fake/fake_message_dispatcher.h"

namespace {

using namespace runner_test;
using namespace std::chrono_literals;

constexpr uint64_t GB = 1000ull * 1000 * 1000;
// Only a guard against a hang (in milliseconds): far beyond any wait of these tests, even on a
// slow, busy machine under a sanitizer.
constexpr int kHangGuardMs = 120000;
// The engine's log line for a call that the device's silence ended.
constexpr const char* kSilenceEnded = "The device answers nothing: the call ends";

using Done = std::pair<WPARAM, LPARAM>;

class backup_runner_fake_device : public FakeDeviceFixture {
protected:
    void SetUp() override
    {
        FakeDeviceFixture::SetUp();
        SetMessageDispatcher(&DuiLib::CUiMessageLoop::Get());
        ASSERT_TRUE(backup_builder::LoadAppleLibraryFrom(TESSALY_PROGRAM_DIR));
        ProgramFolder = Utf8ToWide(TESSALY_PROGRAM_DIR);
        LanguageId = 0;
        ASSERT_TRUE(OpenSkinPackage());
        m_drives = std::make_shared<TempDrives>(m_folder + "/drives",
                                                std::vector<TempDrives::Drive>{{"d", 1, 500 * GB, SeekPenalty::None}});
        theCurrentDevice = DeviceConnectInfo{};
        theCurrentDevice.UniqueDeviceID = Utf8ToWide(kFakeUdid);
        theCurrentDevice.DeviceName = L"Mia's iPhone";
        theCurrentDevice.ProductType = L"iPhone12,1";
        theCurrentDevice.ProductVersion = L"14.2";
        theCurrentDevice.usedSize = 3 * GB;
        fs::create_directories(m_folder + "/settings");
        m_earlierLog = GetLogFilePath();
        SetLogFilePath(Utf8ToWide(LogPath()));
        m_main.Open();
    }
    void TearDown() override
    {
        m_main.DestroyWindow();
        // No password typed in any of these runs reaches the log.
        const std::string log = backup_builder::ReadFile(LogPath());
        for (const char* password : {"sesame", "new one", "first", "frist"})
            EXPECT_EQ(log.find(password), std::string::npos) << password << " in the log";
        SetLogFilePath(m_earlierLog);
        FakeDeviceFixture::TearDown();
    }
    std::string LogPath() const { return m_folder + "/run.dat"; }

    FakeBackupScript Script() const
    {
        FakeBackupScript script;
        script.udid = kFakeUdid;
        script.files = {{"Manifest.db", "manifest"},
                        {"Manifest.plist", "plist"},
                        {"3d/3d0d7e5fb2ce288813306e4d4636395e047a3d28", std::string(80000, 's')}};
        script.password = "sesame";
        return script;
    }
    uint32_t PlugWith(FakeBackupScript script) { return PlugBackupDevice(*m_mux, std::move(script)); }
    std::unique_ptr<CBackupRunner> Runner()
    {
        BackupRunnerServices services;
        services.drives = m_drives;
        // The engines count the device's silence on the test's clock: it stands still but where
        // a test moves it, so no call of a device that answers ends for the bound.
        services.makeEngine = [clock = m_clock, removing = m_removing](IBackupProgress* sink) {
            return MakeDeviceBackupEngineOnClock(sink, clock, removing);
        };
        services.sendStatistics = m_statistics.Sender();
        services.encryptionRecordPath = Utf8ToWide(RecordPath());
        auto runner = std::make_unique<CBackupRunner>(std::move(services));
        runner->SetProgressSink(&m_progress);
        return runner;
    }
    // Pumps until the main window has count results.
    std::vector<Done> Results(std::size_t count)
    {
        EXPECT_TRUE(PumpUntil([&] { return m_main.done.size() >= count; }, kHangGuardMs)) << "waiting for " << count;
        return m_main.done;
    }
    // Pumps until the main window has count results, the engines' clock moved towards the
    // bound once the device has fallen silent, for as long as the calls that its silence ended
    // (the log says each) are fewer than silences: only a silent device's call runs the bound
    // out, however slow the machine.
    std::vector<Done> ResultsAfterSilences(std::size_t count, const std::atomic<bool>& silent, std::size_t silences)
    {
        const std::size_t before = SilencesLogged();
        EXPECT_TRUE(PumpUntil(
            [&] {
                if (silent && SilencesLogged() - before < silences) m_clock->Move(kNoAnswerBound / 4);
                return m_main.done.size() >= count;
            },
            kHangGuardMs))
            << "waiting for " << count;
        EXPECT_EQ(SilencesLogged() - before, silences);
        return m_main.done;
    }
    std::size_t SilencesLogged() const
    {
        const std::string log = backup_builder::ReadFile(LogPath());
        std::size_t count = 0;
        for (std::size_t at = log.find(kSilenceEnded); at != std::string::npos; at = log.find(kSilenceEnded, at + 1))
            ++count;
        return count;
    }
    // A notice's text about the device (whose name the record keeps).
    static std::wstring Told(const wchar_t* key)
    {
        return FormatWithArguments(LoadLangString(key, L"Message"), {std::wstring_view(L"\u2068Mia's iPhone\u2069")});
    }
    std::string DeviceFolder() const { return m_drives->WorkFolder("d") + "/" + kFakeUdid; }
    std::string RecordPath() const { return m_folder + "/settings/EncryptionOff.ini"; }
    std::string RecordText() const { return backup_builder::ReadFile(RecordPath()); }
    // The script of a device whose backups are encrypted with the given encryption.
    FakeBackupScript EncryptingScript(const std::shared_ptr<FakeBackupEncryption>& encryption) const
    {
        FakeBackupScript script = Script();
        script.encryption = encryption;
        return script;
    }
    // The device of the script, plugged in (its DeviceID), going at its switch-off: before the
    // switch, or after it before its answer; with cut, only its connections are cut (its
    // removal is then the test's to announce).
    uint32_t PlugGoingAtTheSwitch(FakeBackupScript script, bool afterTheSwitch, bool cut = false)
    {
        auto plugged = std::make_shared<std::atomic<uint32_t>>(0);
        const auto goAway = [this, plugged, cut] {
            if (cut) m_mux->CutConnections(*plugged);
            else m_mux->Detach(*plugged);
            return false;
        };
        if (afterTheSwitch) script.beforeSwitchOffAnswer = goAway;
        else script.beforeSwitchOff = goAway;
        *plugged = PlugWith(std::move(script));
        return *plugged;
    }
    // A run that backs up the device plugged, whose encryption is left waiting by a cut at
    // its switch-off, and quits with the device away.
    void RunCutAtTheSwitchAndQuit()
    {
        m_main.done.clear();
        auto runner = Runner();
        UiAnswerer answerer(m_main.GetHWND(), {UiAnswerer::Type(L"sesame")});
        ASSERT_TRUE(runner->StartEngineBackup(m_main.GetHWND()));
        ASSERT_EQ(Results(1).size(), 1u);
        ASSERT_TRUE(runner->HasPendingEncryption());
    }
    // The runner's restore for the device plugged back (its id in plugged), settled.
    void RestoreAfterReturn(CBackupRunner& runner, FakeBackupScript script, uint32_t& plugged)
    {
        plugged = PlugWith(std::move(script));
        ASSERT_TRUE(runner.RestoreEncryption(m_main.GetHWND(), Utf8ToWide(kFakeUdid)));
        ASSERT_TRUE(PumpUntil([&] { return !runner.HasPendingEncryption(); }, kHangGuardMs));
    }

    std::shared_ptr<TempDrives> m_drives;
    const std::shared_ptr<MovedClock> m_clock = std::make_shared<MovedClock>();
    // What the engines of Runner() do before each backup item they remove.
    std::function<void(const std::string& path)> m_removing;
    std::wstring m_earlierLog;
    BackupMainWindow m_main;
    ProgressRecorder m_progress;
    StatisticsRecorder m_statistics;
};

TEST_F(backup_runner_fake_device, AnEngineBackupIsDoneAndItsManifestParses)
{
    ScopedTempFolder source;
    const std::string smsData(5000, 'm');
    ASSERT_TRUE(
        backup_builder::WriteManifestDb(source.Path(), {{"", "HomeDomain", "Library/SMS/sms.db", smsData.size()}}));
    backup_builder::WriteManifestPlist(source.Path(), {});
    FakeBackupScript script = Script();
    script.files = {{"Manifest.db", backup_builder::ReadFile(source.File("Manifest.db"))},
                    {"Manifest.plist", backup_builder::ReadFile(source.File("Manifest.plist"))},
                    {"3d/3d0d7e5fb2ce288813306e4d4636395e047a3d28", smsData}};
    PlugWith(script);
    {
        auto runner = Runner();
        ASSERT_TRUE(runner->StartEngineBackup(m_main.GetHWND()));
        EXPECT_EQ(Results(1), std::vector<Done>{Done(0, 1)});
        EXPECT_EQ(runner->GetBackupFolder(), Utf8ToWide(m_drives->WorkFolder("d")) + L"/");
    }
    EXPECT_GT(m_progress.Reports(), 0);
    EXPECT_TRUE(IsSnapshotFinished(m_drives->WorkFolder("d"), kFakeUdid, "finished"));
    EXPECT_EQ(theBackupFolder, Utf8ToWide(DeviceFolder()) + L"/");

    CMbdbFileParser parser;
    backup_builder::ParseOutcome outcome;
    {
        backup_builder::ParseRun run;  // its own windows behind the message seam for a while
        outcome = run.Parse(parser, DeviceFolder(), L"14.2");
    }
    SetMessageDispatcher(&DuiLib::CUiMessageLoop::Get());
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.parsed, 1);
    char name[64] = {};
    ASSERT_TRUE(parser.GetFilePath(1, "/var/mobile/Library/SMS/sms.db", name));
    EXPECT_EQ(backup_builder::ReadFile(fs::path(DeviceFolder()) / name), smsData);
}

TEST_F(backup_runner_fake_device, AnEncryptingDeviceIsBackedUpWithItsPasswordAndEncryptsAgain)
{
    FakeBackupScript script = Script();
    script.encryption = std::make_shared<FakeBackupEncryption>(true);
    PlugWith(script);
    auto runner = Runner();
    {
        // A wrong password first: the error, and the page again.
        UiAnswerer answerer(m_main.GetHWND(), {UiAnswerer::Type(L"wrong"), UiAnswerer::Type(L"sesame")});
        ASSERT_TRUE(runner->StartEngineBackup(m_main.GetHWND()));
        EXPECT_EQ(Results(1), std::vector<Done>{Done(0, 1)});
        EXPECT_EQ(answerer.PagesSeen(), 2);
        EXPECT_EQ(answerer.BoxTexts(), std::vector<std::wstring>{LoadLangString(L"InvalidiTunesPassword", L"Message")});
    }
    EXPECT_EQ(script.encryption->Changes(), (std::vector<std::string>{"off", "on:sesame"}));
    EXPECT_TRUE(script.encryption->IsOn());
    EXPECT_TRUE(IsSnapshotFinished(m_drives->WorkFolder("d"), kFakeUdid, "finished"));

    // No password: nothing is switched and the main window hears (0, 5).
    {
        UiAnswerer answerer(m_main.GetHWND(), {UiAnswerer::Type(L"")});
        ASSERT_TRUE(runner->StartEngineBackup(m_main.GetHWND()));
        EXPECT_EQ(Results(2).back(), Done(0, 5));
    }
    EXPECT_EQ(script.encryption->Changes().size(), 2u);
}

// An encrypting device whose folder holds the many files an earlier backup cut off left in
// "Snapshot", on a disk that takes a moment for each file removed, far beyond the bound in
// all, while the device answers every request at once: the backup ends whole, and the device
// encrypts again.
TEST_F(backup_runner_fake_device, TheComputersOwnWorkOnASlowDiskIsNoSilence)
{
    static constexpr auto kPerFileRemoved = 40ms;
    constexpr int kLeftovers = 1000;
    auto removed = std::make_shared<std::atomic<int>>(0);
    m_removing = [clock = m_clock, removed](const std::string& path) {
        std::error_code error;
        for (fs::recursive_directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
            clock->Move(kPerFileRemoved);
            ++*removed;
        }
        // Time for a watch that counted this work to see it.
        std::this_thread::sleep_for(20ms);
    };
    const fs::path leftovers = fs::path(DeviceFolder()) / "Snapshot" / "3d";
    fs::create_directories(leftovers);
    for (int i = 0; i < kLeftovers; ++i) std::ofstream(leftovers / std::to_string(i)) << i;
    auto encryption = std::make_shared<FakeBackupEncryption>(true);
    PlugWith(EncryptingScript(encryption));
    auto runner = Runner();
    UiAnswerer answerer(m_main.GetHWND(), {UiAnswerer::Type(L"sesame")});
    ASSERT_TRUE(runner->StartEngineBackup(m_main.GetHWND()));
    EXPECT_EQ(Results(1), std::vector<Done>{Done(0, 1)});
    EXPECT_GT(removed->load() * kPerFileRemoved, kNoAnswerBound) << "the disk was not slow beyond the bound";
    EXPECT_TRUE(IsSnapshotFinished(m_drives->WorkFolder("d"), kFakeUdid, "finished"));
    EXPECT_FALSE(fs::exists(fs::path(DeviceFolder()) / "Snapshot"));
    EXPECT_EQ(encryption->Changes(), (std::vector<std::string>{"off", "on:sesame"}));
    EXPECT_TRUE(encryption->IsOn());
    EXPECT_FALSE(runner->HasPendingEncryption());
}

TEST_F(backup_runner_fake_device, TheDevicesNoSpaceFillsPageTwo)
{
    FakeBackupScript script = Script();
    script.errorCode = 105;
    script.errorDescription = "Not enough free disk space on target (1000 < 5000000 + 2000000)";
    PlugWith(script);
    auto runner = Runner();
    ASSERT_TRUE(runner->StartEngineBackup(m_main.GetHWND()));
    ASSERT_EQ(Results(1), std::vector<Done>{Done(7, 4)});

    // What the main window does with it: page 2 with the megabytes and the runner's folder.
    CPromptDlg prompt(m_main.GetHWND(), kPromptNoDiskSpace);
    prompt.Create(m_main.GetHWND(), L"", kDialogStyle, 0, 0, 0, 0, 0);
    PumpUntil([&] { return prompt.m_pm.FindControl(L"BackupSize")->GetPos().right > 0; }, 5000);
    prompt.SetBackupSpace(m_main.done[0].first, runner->GetBackupFolder());
    EXPECT_NE(prompt.m_pm.FindControl(L"BackupDisk")->GetText().find(DriveOfFolder(runner->GetBackupFolder())),
              std::wstring::npos);
    EXPECT_TRUE(prompt.m_pm.FindControl(L"BackupSize")->IsVisible());
    EXPECT_NE(prompt.m_pm.FindControl(L"BackupSize")->GetText().find(L"7.00MB"), std::wstring::npos);
    prompt.DestroyWindow();
}

// The file size limit of a forked child plays the full disk: the first file that does not
// fit is removed and the backup ends as "not enough space" without a size, even though an
// earlier backup's "Status.plist" in the folder says "finished".
TEST_F(backup_runner_fake_device, ADiskThatFillsUpEndsTheBackupAsNoSpace)
{
    PlugWith(Script());
    fs::create_directories(DeviceFolder());
    std::ofstream(DeviceFolder() + "/Status.plist") << StatusPlist("finished");
    const int exitCode = ExitCodeOnFullDisk(40000, [this]() -> int {
        FakeMessageDispatcher windows;
        SetMessageDispatcher(&windows);
        HWND window = windows.CreateWindow();
        int failures = 0;
        {
            BackupRunnerServices services;
            services.drives = m_drives;
            services.makeEngine = [](IBackupProgress* sink) { return StillClockEngine(sink); };
            CBackupRunner runner(std::move(services));
            if (!runner.StartEngineBackup(window)) _exit(10);
            if (!windows.WaitForPosts(1, 60s)) _exit(11);
            const std::vector<RecordedMessage> posted = windows.TakePosted();
            if (posted.size() != 1 || posted[0].msg != WM_BACKUP_DONE || posted[0].wParam != 0 || posted[0].lParam != 4)
                failures |= 1;
        }
        if (fs::exists(DeviceFolder() + "/3d/3d0d7e5fb2ce288813306e4d4636395e047a3d28") ||
            fs::exists(DeviceFolder() + "/Snapshot/3d/3d0d7e5fb2ce288813306e4d4636395e047a3d28"))
            failures |= 2;
        _exit(failures);
    });
    EXPECT_EQ(exitCode, 0) << "1: wrong result, 2: a partial file was kept, 10/11: no result";
}

TEST_F(backup_runner_fake_device, AnUnplugOrASecondStartIsNeverDone)
{
    FakeBackupScript unplugged = Script();
    uint32_t id = 0;
    unplugged.afterUpload = [this, &id] { m_mux->Detach(id); };
    id = PlugWith(unplugged);
    auto runner = Runner();
    ASSERT_TRUE(runner->StartEngineBackup(m_main.GetHWND()));
    const std::vector<Done> results = Results(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].first, kBackupFailureConnectionLost);
    EXPECT_LT(results[0].second, 0) << "an error, not done";

    // The first backup waits on the device; a second start cancels it and takes over.
    Latch uploaded, goOn;
    FakeBackupScript held = Script();
    held.afterUpload = [&] {
        uploaded.Open();
        goOn.Wait();
    };
    const uint32_t heldId = PlugWith(held);
    ASSERT_TRUE(runner->StartEngineBackup(m_main.GetHWND()));
    PumpUntil([&] { return uploaded.Ready(); }, kHangGuardMs);
    ASSERT_TRUE(runner->StartEngineBackup(m_main.GetHWND()));
    goOn.Open();
    EXPECT_EQ(Results(2).back(), Done(0, 1));
    runner.reset();
    m_mux->Detach(heldId);
    EXPECT_EQ(m_main.done.size(), 2u) << "the cancelled backup reports nothing";
}

// An encrypted device unplugged around the switch of its encryption, each way round: before
// the device switched, after it switched but before its answer came, and with its answer lost
// while it stayed listed for a moment. Whatever the order, from the request on the device
// counts as possibly off (kept in the record file, without the password) until it is back
// and confirms encryption on, which the user is told.
TEST_F(backup_runner_fake_device, AnUnplugAroundTheSwitchOffLeavesTheDeviceWaitingForEncryption)
{
    struct OrderCase {
        const char* what;
        bool switched;  // the device switched encryption off before it went
        bool cut;       // the answer is lost while the device stays listed; its removal follows
        bool unplugBeforeSwitch;
    };
    const OrderCase cases[] = {
        {"unplugged before the device switched", false, false, true},
        {"switched, then unplugged before its answer", true, false, false},
        {"switched, its answer lost, then unplugged", true, true, false},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto encryption = std::make_shared<FakeBackupEncryption>(true);
        const FakeBackupScript script = EncryptingScript(encryption);
        const uint32_t plugged = PlugGoingAtTheSwitch(script, !c.unplugBeforeSwitch, c.cut);
        m_main.done.clear();
        auto runner = Runner();
        UiAnswerer answerer(m_main.GetHWND(), {UiAnswerer::Type(L"sesame")});
        const std::time_t asked = std::time(nullptr);
        ASSERT_TRUE(runner->StartEngineBackup(m_main.GetHWND()));
        ASSERT_EQ(Results(1).size(), 1u);
        EXPECT_EQ(m_main.done[0].first, kBackupFailureConnectionLost);
        if (c.cut) m_mux->AnnounceDetach(plugged);
        EXPECT_EQ(encryption->IsOn(), !c.switched);
        EXPECT_TRUE(runner->HasPendingEncryption());
        EXPECT_TRUE(runner->EncryptionOffWithoutPassword().empty()) << "its password is kept for its return";
        EXPECT_EQ(answerer.BoxTexts(), std::vector<std::wstring>{}) << "nothing said before its return";

        // The record: the device, its name and the time of the request, never the password, for
        // the user only.
        const std::string record = RecordText();
        EXPECT_NE(record.find(kFakeUdid), std::string::npos);
        EXPECT_EQ(record.find("sesame"), std::string::npos);
        struct stat info {};
        ASSERT_EQ(::stat(RecordPath().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        const auto recorded = EncryptionOffRecord(Utf8ToWide(RecordPath())).Read();
        ASSERT_EQ(recorded.count(Utf8ToWide(kFakeUdid)), 1u);
        const EncryptionOffSince since = recorded.begin()->second.since;
        ASSERT_TRUE(since.has_value());
        EXPECT_GE(*since, asked);
        EXPECT_LE(*since, std::time(nullptr));
        EXPECT_EQ(recorded.begin()->second.name, L"Mia's iPhone");

        uint32_t back = 0;
        RestoreAfterReturn(*runner, script, back);
        EXPECT_TRUE(PumpUntil([&] { return !answerer.BoxTexts().empty(); }, kHangGuardMs));
        m_mux->Detach(back);
        // Only what the device confirmed is said: one that never switched kept its password.
        const wchar_t* told = c.switched ? L"EncryptionRestored" : L"EncryptionStillOn";
        EXPECT_EQ(answerer.BoxTexts(), std::vector<std::wstring>{Told(told)});
        EXPECT_TRUE(encryption->IsOn());
        const std::vector<std::string> changes =
            c.switched ? std::vector<std::string>{"off", "on:sesame"} : std::vector<std::string>{};
        EXPECT_EQ(encryption->Changes(), changes) << "a device still encrypting keeps its password";
        EXPECT_EQ(RecordText().find(kFakeUdid), std::string::npos) << "cleared once confirmed";
    }
}

// An encrypted device unplugged inside the transfer of a file (at its start, in its middle
// and at its end), its connection closed as usbmuxd closes it: the backup ends as a lost
// connection, and encryption, switched off for it, goes back on at the device's return,
// which the user is told.
TEST_F(backup_runner_fake_device, AnUnplugInsideTheTransferEndsTheBackupAndEncryptionReturnsWithTheDevice)
{
    const std::string bigFile = Script().files.back().first;
    const std::pair<const char*, size_t> cuts[] = {{"at the start of a file", 0}, {"in its middle", 32768}, {"at its end", 80000}};
    for (const auto& [where, at] : cuts) {
        SCOPED_TRACE(where);
        auto encryption = std::make_shared<FakeBackupEncryption>(true);
        FakeBackupScript script = Script();
        script.encryption = encryption;
        FakeBackupScript unplugged = script;
        auto plugged = std::make_shared<std::atomic<uint32_t>>(0);
        unplugged.duringUpload = [this, plugged, bigFile, at](const std::string& path, size_t sent) {
            if (path != bigFile || sent != at) return true;
            m_mux->Detach(*plugged);
            return false;
        };
        *plugged = PlugWith(unplugged);
        m_main.done.clear();
        auto runner = Runner();
        UiAnswerer answerer(m_main.GetHWND(), {UiAnswerer::Type(L"sesame")});
        ASSERT_TRUE(runner->StartEngineBackup(m_main.GetHWND()));
        ASSERT_EQ(Results(1).size(), 1u);
        EXPECT_EQ(m_main.done[0].first, kBackupFailureConnectionLost);
        EXPECT_LT(m_main.done[0].second, 0);
        EXPECT_FALSE(encryption->IsOn());
        EXPECT_TRUE(runner->HasPendingEncryption());
        EXPECT_TRUE(runner->EncryptionOffWithoutPassword().empty()) << "its password is kept for its return";

        uint32_t back = 0;
        RestoreAfterReturn(*runner, script, back);
        EXPECT_TRUE(PumpUntil([&] { return !answerer.BoxTexts().empty(); }, kHangGuardMs));
        m_mux->Detach(back);
        EXPECT_EQ(answerer.BoxTexts(), std::vector<std::wstring>{Told(L"EncryptionRestored")});
        EXPECT_EQ(encryption->Changes(), (std::vector<std::string>{"off", "on:sesame"}));
    }
}

// A device back while another device is plugged in: its encryption goes back on whatever
// else is connected, and behind the other device's backup, which it waits for and never
// cancels, however that backup ends. One that goes while it waits is asked nothing, and is
// switched on at its next return. Each time it is switched on once, and that is said once.
TEST_F(backup_runner_fake_device, AReturningDeviceIsSwitchedOnBesideAnotherDevice)
{
    enum class Other { kConnected, kBackupEnds, kBackupsDeviceGoes, kBackupEndsAfterTheDeviceWentAndCame };
    struct BesideCase {
        const char* what;
        Other other;
        std::vector<Done> otherResults;
    };
    const std::wstring otherUdid = kShortUdid;
    const BesideCase cases[] = {
        {"another device connected", Other::kConnected, {}},
        {"behind the other device's backup, which ends", Other::kBackupEnds, {Done(0, 1)}},
        {"behind the other device's backup, whose device goes", Other::kBackupsDeviceGoes,
         {Done(kBackupFailureConnectionLost, 0)}},
        {"gone while it waits behind the other backup, and back", Other::kBackupEndsAfterTheDeviceWentAndCame,
         {Done(0, 1)}},
    };
    for (const BesideCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(RecordPath());
        theCurrentDevice.UniqueDeviceID = Utf8ToWide(kFakeUdid);
        auto encryption = std::make_shared<FakeBackupEncryption>(true);
        const FakeBackupScript script = EncryptingScript(encryption);
        PlugGoingAtTheSwitch(script, true);
        m_main.done.clear();
        auto runner = Runner();
        UiAnswerer answerer(m_main.GetHWND(), {UiAnswerer::Type(L"sesame")});
        ASSERT_TRUE(runner->StartEngineBackup(m_main.GetHWND()));
        ASSERT_EQ(Results(1).size(), 1u);
        ASSERT_EQ(runner->EncryptionOutlookOf(Utf8ToWide(kFakeUdid)), EncryptionOutlook::kBackOnAtReturn);
        m_main.done.clear();

        // The other device, backing up (held after its upload) or only connected.
        Latch uploaded, goOn;
        FakeBackupScript otherScript = Script();
        otherScript.udid = WideToUtf8(otherUdid);
        otherScript.afterUpload = [&] {
            uploaded.Open();
            goOn.Wait();
        };
        const uint32_t other = PlugWith(otherScript);
        if (c.other != Other::kConnected) {
            theCurrentDevice.UniqueDeviceID = otherUdid;
            ASSERT_TRUE(runner->StartEngineBackup(m_main.GetHWND()));
            ASSERT_TRUE(PumpUntil([&] { return uploaded.Ready(); }, kHangGuardMs));
        }
        uint32_t back = PlugWith(script);
        ASSERT_TRUE(runner->RestoreEncryption(m_main.GetHWND(), Utf8ToWide(kFakeUdid)));
        if (c.other == Other::kBackupEndsAfterTheDeviceWentAndCame) {
            m_mux->Detach(back);
            runner->DeviceRemoved(Utf8ToWide(kFakeUdid));
            back = PlugWith(script);
            EXPECT_TRUE(runner->RestoreEncryption(m_main.GetHWND(), Utf8ToWide(kFakeUdid))) << "its next return";
        }
        if (c.other == Other::kBackupsDeviceGoes) {
            m_mux->Detach(other);
            runner->DeviceRemoved(otherUdid);
        }
        if (c.other != Other::kConnected) {
            EXPECT_FALSE(encryption->IsOn()) << "before the other backup's end";
        }
        goOn.Open();

        EXPECT_TRUE(PumpUntil([&] { return !answerer.BoxTexts().empty() && !runner->HasPendingEncryption(); }, kHangGuardMs));
        EXPECT_TRUE(PumpUntil([&] { return m_main.done.size() >= c.otherResults.size(); }, kHangGuardMs));
        std::vector<Done> otherResults = m_main.done;
        for (Done& result : otherResults)
            if (result.first == kBackupFailureConnectionLost) result.second = 0;  // whichever error it was
        EXPECT_EQ(otherResults, c.otherResults) << "the other backup ends as it does, never cancelled";
        EXPECT_EQ(answerer.BoxTexts(), std::vector<std::wstring>{Told(L"EncryptionRestored")});
        EXPECT_EQ(encryption->Changes(), (std::vector<std::string>{"off", "on:sesame"}));
        EXPECT_FALSE(runner->RestoreEncryption(m_main.GetHWND(), Utf8ToWide(kFakeUdid))) << "switched on once";
        EXPECT_EQ(RecordText().find(kFakeUdid), std::string::npos);
        runner.reset();
        m_mux->Detach(back);
        if (c.other != Other::kBackupsDeviceGoes) m_mux->Detach(other);
    }
}

// The record outlives the run: the next runner over the same settings folder knows the
// device's encryption may be off since then and, its password gone, asks for a new one at
// its return (typed twice). Declined, it is not asked again in that run; a later run asks
// again, and the device takes the new password. Only the device's confirmation clears it.
TEST_F(backup_runner_fake_device, TheRecordOutlivesTheRunAndTheDeviceTakesANewPassword)
{
    auto encryption = std::make_shared<FakeBackupEncryption>(true);
    const FakeBackupScript script = EncryptingScript(encryption);
    uint32_t plugged = PlugGoingAtTheSwitch(script, true);
    const std::time_t asked = std::time(nullptr);
    ASSERT_NO_FATAL_FAILURE(RunCutAtTheSwitchAndQuit());
    ASSERT_FALSE(encryption->IsOn());
    const std::wstring udid = Utf8ToWide(kFakeUdid);

    // The next run: known from the record, without a password. Closing the page declines.
    std::vector<std::wstring> pageTexts;
    const auto readThenType = [&pageTexts](const std::wstring& typed) -> UiAnswerer::PageAction {
        return [&pageTexts, typed](HWND hwnd) {
            auto* page = dynamic_cast<CPromptDlg*>(DuiLib::WindowFromHandle(hwnd));
            pageTexts.push_back(page->m_pm.FindControl(L"txtTitle3")->GetText() + L"|" +
                                page->m_pm.FindControl(L"txtText3")->GetText());
            UiAnswerer::Type(typed)(hwnd);
        };
    };
    {
        auto runner = Runner();
        EXPECT_TRUE(runner->HasPendingEncryption());
        const auto waiting = runner->EncryptionOffWithoutPassword();
        ASSERT_EQ(waiting.size(), 1u);
        EXPECT_EQ(waiting.begin()->first, udid);
        EXPECT_EQ(waiting.begin()->second.name, L"Mia's iPhone");
        const EncryptionOffSince since = waiting.begin()->second.since;
        ASSERT_TRUE(since.has_value());
        EXPECT_GE(*since, asked);

        UiAnswerer answerer(m_main.GetHWND(), {readThenType(L"")});
        plugged = PlugWith(script);
        ASSERT_TRUE(runner->RestoreEncryption(m_main.GetHWND(), udid));
        ASSERT_TRUE(PumpUntil([&] { return answerer.PagesSeen() == 1 && runner->EncryptionOffWithoutPassword().size() == 1; }, kHangGuardMs));
        const std::wstring title = LoadLangString(L"EncryptionOffTitle", L"UI");
        EXPECT_EQ(pageTexts, std::vector<std::wstring>{title + L"|" + EncryptionOffSinceText(L"\u2068Mia's iPhone\u2069", since) + L" " +
                                                       LoadLangString(L"EncryptionOffAsk", L"UI")});
        EXPECT_FALSE(runner->RestoreEncryption(m_main.GetHWND(), udid)) << "declined: not asked again in this run";
        EXPECT_TRUE(runner->HasPendingEncryption());
        EXPECT_EQ(encryption->Changes(), std::vector<std::string>{"off"});
    }
    m_mux->Detach(plugged);

    // Another run: two passwords that differ, then the same twice.
    pageTexts.clear();
    auto runner = Runner();
    UiAnswerer answerer(m_main.GetHWND(), {readThenType(L"first"), readThenType(L"frist"), readThenType(L"new one"),
                                           readThenType(L"new one")});
    uint32_t back = 0;
    RestoreAfterReturn(*runner, script, back);
    EXPECT_TRUE(PumpUntil([&] { return !answerer.BoxTexts().empty(); }, kHangGuardMs));
    EXPECT_EQ(answerer.PagesSeen(), 4);
    ASSERT_EQ(pageTexts.size(), 4u);
    EXPECT_NE(pageTexts[1].find(LoadLangString(L"EncryptionOffConfirm", L"UI")), std::wstring::npos);
    EXPECT_NE(pageTexts[2].find(LoadLangString(L"EncryptionOffPasswordsDiffer", L"UI")), std::wstring::npos);
    EXPECT_EQ(answerer.BoxTexts(),
              std::vector<std::wstring>{Told(L"EncryptionRestoredNewPassword")});
    EXPECT_EQ(encryption->Changes(), (std::vector<std::string>{"off", "on:new one"}));
    EXPECT_EQ(RecordText().find(kFakeUdid), std::string::npos);
    EXPECT_FALSE(Runner()->HasPendingEncryption()) << "nothing left for the run after";
}

// Cut off around the switch, then the program quits: the next run knows the device only from
// the record, without its password. At the device's return the device is asked first: one
// that encrypts (it never switched, or was switched on elsewhere) is asked for nothing and
// keeps its password, and only a device that says its encryption is off is given a new one.
TEST_F(backup_runner_fake_device, AfterARestartTheDeviceIsAskedWhetherItEncryptsFirst)
{
    struct RestartCase {
        const char* what;
        bool switched;          // the device switched off before it went
        bool onElsewhere;       // switched on again by another program while the program was gone
        std::vector<std::string> changes;
        int pages;
        const wchar_t* told;
    };
    const RestartCase cases[] = {
        {"never switched: it encrypts", false, false, {}, 0, L"EncryptionStillOn"},
        {"switched, then on elsewhere", true, true, {"off", "on:elsewhere"}, 0, L"EncryptionStillOn"},
        {"switched: a new password", true, false, {"off", "on:new one"}, 2, L"EncryptionRestoredNewPassword"},
    };
    const std::wstring udid = Utf8ToWide(kFakeUdid);
    for (const RestartCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(RecordPath());
        auto encryption = std::make_shared<FakeBackupEncryption>(true);
        const FakeBackupScript script = EncryptingScript(encryption);
        PlugGoingAtTheSwitch(script, c.switched);
        ASSERT_NO_FATAL_FAILURE(RunCutAtTheSwitchAndQuit());
        if (c.onElsewhere) encryption->SwitchOn("elsewhere");

        auto runner = Runner();
        ASSERT_EQ(runner->EncryptionOutlookOf(udid), EncryptionOutlook::kNewPasswordAtReturn);
        UiAnswerer answerer(m_main.GetHWND(), {UiAnswerer::Type(L"new one"), UiAnswerer::Type(L"new one")});
        uint32_t back = 0;
        RestoreAfterReturn(*runner, script, back);
        EXPECT_TRUE(PumpUntil([&] { return !answerer.BoxTexts().empty(); }, kHangGuardMs));
        m_mux->Detach(back);
        EXPECT_EQ(answerer.PagesSeen(), c.pages);
        EXPECT_EQ(answerer.BoxTexts(), std::vector<std::wstring>{Told(c.told)});
        EXPECT_EQ(encryption->Changes(), c.changes);
        EXPECT_TRUE(encryption->IsOn());
        EXPECT_EQ(runner->EncryptionOutlookOf(udid), EncryptionOutlook::kOn);
        EXPECT_EQ(RecordText().find(kFakeUdid), std::string::npos);
    }
}

// A device that falls silent in its backup after its encryption was switched off, and stays
// connected: the backup ends as "no answer" and the runner asks the device at once to switch
// its encryption back on. One that answers again encrypts once more, which the user is told,
// and the record lets it go. One that meets that request with silence too keeps its entry and
// its password, is said not to answer, and is switched on at its return.
TEST_F(backup_runner_fake_device, ADeviceSilentAfterItsSwitchOffIsAskedAtOnceToSwitchBackOn)
{
    struct SilenceCase {
        const char* what;
        bool silentAtTheSwitchOn;
    };
    const SilenceCase cases[] = {{"it answers again", false}, {"it stays silent", true}};
    const std::wstring udid = Utf8ToWide(kFakeUdid);
    for (const SilenceCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(RecordPath());
        auto encryption = std::make_shared<FakeBackupEncryption>(true);
        const FakeBackupScript script = EncryptingScript(encryption);
        // Silent from the first file of the backup on until released: in the backup alone, or
        // at every message after it too.
        auto silent = std::make_shared<std::atomic<bool>>(false);
        auto released = std::make_shared<Latch>();
        FakeBackupScript falling = script;
        falling.duringUpload = [silent, released](const std::string&, size_t) {
            *silent = true;
            released->Wait();
            return false;
        };
        auto device = std::make_shared<FakeDevice>(BackupDeviceProfile(falling));
        if (c.silentAtTheSwitchOn) {
            device->SetWatch([silent, released](const FakeMessagePoint&, plist_t) {
                if (!*silent) return true;
                released->Wait();
                return false;
            });
        }
        const uint32_t plugged = m_mux->AttachTrusted(device);
        m_main.done.clear();
        auto runner = Runner();
        UiAnswerer answerer(m_main.GetHWND(), {UiAnswerer::Type(L"sesame")});
        ASSERT_TRUE(runner->StartEngineBackup(m_main.GetHWND()));
        // The backup meets the silence, and so does the switch back on of a device that stays
        // silent.
        ASSERT_EQ(ResultsAfterSilences(1, *silent, c.silentAtTheSwitchOn ? 2 : 1).size(), 1u);
        EXPECT_EQ(m_main.done[0].first, kBackupFailureNoAnswer);
        EXPECT_TRUE(*silent);
        const bool recorded = EncryptionOffRecord(Utf8ToWide(RecordPath())).Read().count(udid) != 0;
        if (!c.silentAtTheSwitchOn) {
            EXPECT_TRUE(PumpUntil([&] { return !answerer.BoxTexts().empty(); }, kHangGuardMs));
            EXPECT_EQ(answerer.BoxTexts(), std::vector<std::wstring>{Told(L"EncryptionRestored")});
            EXPECT_EQ(encryption->Changes(), (std::vector<std::string>{"off", "on:sesame"}));
            EXPECT_TRUE(encryption->IsOn());
            EXPECT_FALSE(recorded) << "cleared once confirmed";
            EXPECT_FALSE(runner->HasPendingEncryption());
            released->Open();
            m_mux->Detach(plugged);
            continue;
        }
        EXPECT_EQ(encryption->Changes(), std::vector<std::string>{"off"});
        EXPECT_TRUE(recorded);
        EXPECT_EQ(runner->EncryptionOutlookOf(udid), EncryptionOutlook::kBackOnAtReturn);
        EXPECT_TRUE(runner->EncryptionOffWithoutPassword().empty()) << "its password is kept for its return";
        EXPECT_EQ(runner->WaitOf(udid), RunWait::kNoAnswer) << "said not to answer";
        EXPECT_EQ(answerer.BoxTexts(), std::vector<std::wstring>{}) << "nothing claimed of its encryption";

        released->Open();
        m_mux->Detach(plugged);
        uint32_t back = 0;
        RestoreAfterReturn(*runner, script, back);
        EXPECT_TRUE(PumpUntil([&] { return !answerer.BoxTexts().empty(); }, kHangGuardMs));
        m_mux->Detach(back);
        EXPECT_EQ(answerer.BoxTexts(), std::vector<std::wstring>{Told(L"EncryptionRestored")});
        EXPECT_EQ(encryption->Changes(), (std::vector<std::string>{"off", "on:sesame"}));
        EXPECT_EQ(RecordText().find(kFakeUdid), std::string::npos);
    }
}

// The switch-off is asked only once it is recorded. When the record cannot be written (a
// full disk, a settings folder the user cannot write or that is gone, a record there that
// cannot be read),
// the device's encryption stays on, nothing is backed up, the user is told why with the
// settings folder, and the record holds what it held. Freed, the next backup records it and
// goes on.
TEST_F(backup_runner_fake_device, NoSwitchOffWithoutItsRecord)
{
    const std::string settings = m_folder + "/settings";
    const std::string earlier = "[EncryptionOff]\n00008030-001A2B3C4D5E802E=1765800000\n";
    enum class Block { kFullDisk, kFolderNotWritable, kFolderGone, kRecordUnreadable };
    struct RecordCase {
        const char* what;
        Block block;
        std::wstring why;
    };
    const RecordCase cases[] = {
        {"a full disk", Block::kFullDisk, LoadLangString(L"EncryptionRecordDiskFull", L"Message")},
        {"a settings folder the user cannot write", Block::kFolderNotWritable,
         LoadLangString(L"EncryptionRecordNotWritable", L"Message")},
        {"a settings folder that is gone", Block::kFolderGone,
         FormatWithArguments(LoadLangString(L"EncryptionRecordFailed", L"Message"),
                             {std::wstring_view(Utf8ToWide(std::strerror(ENOENT)))})},
        {"a record the user cannot read", Block::kRecordUnreadable,
         LoadLangString(L"EncryptionRecordUnreadable", L"Message")},
    };
    // As another user the child reaches the fake usbmuxd, the drives and a copy of the
    // program's texts, nothing more: the checkout may lie in a folder it cannot enter.
    fs::permissions(m_folder, fs::perms::all);
    fs::permissions(m_folder + "/usbmuxd", fs::perms::all);
    fs::permissions(m_folder + "/drives", fs::perms::all, fs::perm_options::replace);
    for (const auto& entry : fs::recursive_directory_iterator(m_folder + "/drives"))
        fs::permissions(entry.path(), fs::perms::all);
    const std::string program = m_folder + "/program";
    const fs::path languageFile = WideToUtf8(GetLanguageFile());
    fs::create_directories(program + "/language");
    fs::copy_file(languageFile, fs::path(program) / "language" / languageFile.filename());
    const std::wstring notRecorded = LoadLangString(L"EncryptionNotRecorded", L"Message");
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(settings);
        fs::create_directories(settings);
        std::ofstream(RecordPath()) << earlier;
        // Modes that stop the ordinary user, whether the test's user or "nobody" under root.
        const fs::perms readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
        fs::permissions(settings, c.block == Block::kFolderNotWritable ? readOnly : fs::perms::all);
        fs::permissions(RecordPath(), c.block == Block::kRecordUnreadable ? fs::perms::none : fs::perms::all);
        if (c.block == Block::kFolderGone) fs::remove_all(settings);
        auto encryption = std::make_shared<FakeBackupEncryption>(true);
        const uint32_t plugged = PlugWith(EncryptingScript(encryption));

        const auto body = [&]() -> int {
            ProgramFolder = Utf8ToWide(program);
            FakeMessageDispatcher windows;
            SetMessageDispatcher(&windows);
            HWND window = windows.CreateWindow();
            auto questions = std::make_shared<ScriptedQuestions>(std::deque<std::wstring>{L"sesame"});
            int failures = 0;
            {
                BackupRunnerServices services;
                services.drives = m_drives;
                services.makeEngine = [](IBackupProgress* sink) { return StillClockEngine(sink); };
                services.questions = questions;
                services.sendStatistics = [](const std::wstring&) {};
                services.encryptionRecordPath = Utf8ToWide(RecordPath());
                CBackupRunner runner(std::move(services));
                if (!runner.StartEngineBackup(window)) return 10;
                std::vector<RecordedMessage> posted;
                for (int i = 0; i < 600 && posted.empty(); ++i) {
                    windows.WaitForPosts(1, 100ms);
                    for (const RecordedMessage& message : windows.TakePosted())
                        if (message.msg == WM_BACKUP_DONE) posted.push_back(message);
                }
                if (posted.size() != 1 || posted[0].lParam != kBackupEncryptionNotRecorded) failures |= 1;
                if (runner.EncryptionOutlookOf(Utf8ToWide(kFakeUdid)) != EncryptionOutlook::kOn) failures |= 2;
            }
            if (questions->Shown() != std::vector<std::string>{"password", "not recorded"}) failures |= 4;
            const std::vector<std::wstring> texts = questions->NotRecordedTexts();
            if (texts.size() != 1 ||
                texts[0] != notRecorded + L" " + c.why +
                                L"\n\u2066" + Utf8ToWide(settings) + L"\u2069")
                failures |= 8;
            return failures;
        };
        const int exitCode = c.block == Block::kFullDisk ? ExitCodeOnFullDisk(10, body) : ExitCodeAsOrdinaryUser(body);
        EXPECT_EQ(exitCode, 0) << "1: not the result 7, 2: counted as off, 4: not told, 8: another text";
        EXPECT_EQ(encryption->Changes(), std::vector<std::string>{}) << "never asked to switch off";
        EXPECT_TRUE(encryption->IsOn());
        if (c.block != Block::kFolderGone) {
            fs::permissions(settings, fs::perms::all);
            fs::permissions(RecordPath(), fs::perms::owner_read | fs::perms::owner_write);
            EXPECT_EQ(RecordText(), earlier) << "nothing lost";
        }
        m_mux->Detach(plugged);
    }

    // The folder writable again: the next backup records the device and switches.
    fs::create_directories(settings);
    std::ofstream(RecordPath()) << earlier;
    auto encryption = std::make_shared<FakeBackupEncryption>(true);
    PlugWith(EncryptingScript(encryption));
    m_main.done.clear();
    auto runner = Runner();
    UiAnswerer answerer(m_main.GetHWND(), {UiAnswerer::Type(L"sesame")});
    ASSERT_TRUE(runner->StartEngineBackup(m_main.GetHWND()));
    EXPECT_EQ(Results(1), std::vector<Done>{Done(0, 1)});
    EXPECT_EQ(encryption->Changes(), (std::vector<std::string>{"off", "on:sesame"}));
    const auto recorded = EncryptionOffRecord(Utf8ToWide(RecordPath())).Read();
    EXPECT_EQ(recorded.size(), 1u) << "the earlier device stays, this one came and went";
}

// idevicebackup2 from Debian backs the fake device up into the work folder (whose name has
// blanks) when the runner starts it.
using backup_runner_fake_device_idevicebackup2 = backup_runner_fake_device;

TEST_F(backup_runner_fake_device_idevicebackup2, TheToolsBackupIsDoneOnlyWhenFinished)
{
    const uint32_t plugged = PlugWith(Script());
    auto runner = Runner();
    ASSERT_FALSE(runner->GetToolPath().empty()) << "idevicebackup2 is on the PATH";
    ASSERT_TRUE(runner->StartAppleToolBackup(m_main.GetHWND()));
    ASSERT_TRUE(PumpUntil([&] { return m_progress.Finished() > 0 || !m_main.done.empty(); }, kHangGuardMs));
    EXPECT_TRUE(runner->StopAppleBackup());
    EXPECT_EQ(m_progress.Finished(), 1);
    EXPECT_TRUE(m_main.done.empty());
    EXPECT_EQ(backup_builder::ReadFile(fs::path(DeviceFolder()) / "Manifest.db"), "manifest");

    // Unplugged in the middle: the tool's end is no backup.
    m_mux->Detach(plugged);
    FakeBackupScript unplugged = Script();
    uint32_t id = 0;
    unplugged.afterUpload = [this, &id] { m_mux->Detach(id); };
    id = PlugWith(unplugged);
    ASSERT_TRUE(runner->StartAppleToolBackup(m_main.GetHWND()));
    EXPECT_EQ(Results(1), std::vector<Done>{Done(kBackupFailureUnfinished, static_cast<LPARAM>(kBackupNotFinished))});
    EXPECT_EQ(m_progress.Finished(), 1);
}

TEST_F(backup_runner_fake_device_idevicebackup2, AStoppedToolReportsNothing)
{
    Latch uploaded, goOn;
    FakeBackupScript held = Script();
    held.afterUpload = [&] {
        uploaded.Open();
        goOn.Wait();
    };
    PlugWith(held);
    auto runner = Runner();
    ASSERT_TRUE(runner->StartAppleToolBackup(m_main.GetHWND()));
    ASSERT_TRUE(PumpUntil([&] { return uploaded.Ready(); }, kHangGuardMs));
    EXPECT_TRUE(runner->StopAppleBackup());
    goOn.Open();
    PumpUntil([] { return false; }, 200);
    EXPECT_EQ(m_progress.Finished(), 0);
    EXPECT_TRUE(m_main.done.empty());
}

}  // namespace
