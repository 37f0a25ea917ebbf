// Whole backups of the fake device through the runner: with the own engine (its manifest
// then parsed, the password page answered on the UI thread, the device's "no space" shown
// on page 2, a disk that fills up, an unplug, a second start) and with idevicebackup2.
#include "backup/runner/backup_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "backup/engine/backup_engine.h"
#include "backup/engine/backup_status.h"
#include "backup/manifest/tests/backup_builder.h"
#include "backup/manifest/tests/parse_run.h"
#include "backup/prompt/drive_of_folder.h"
#include "backup/prompt/prompt_dlg.h"
#include "backup/runner/tests/runner_test_support.h"
#include "device/tests/fakedevice/fake_backup_service.h"
#include "device/tests/fakedevice/fake_device_fixture.h"
#include "foundation/language/language_text.h"
#include "foundation/settings/device_connect_info.h"
#include "foundation/settings/process_values.h"
#include "foundation/settings/window_messages.h"
#include "foundation/ui/skin_setup.h"
#include "platform/duilib/core/message_loop.h"
#include "platform/testing/full_disk.h"
#include "platform/text/utf.h"
#include "platform/winmsg_fake/fake_message_dispatcher.h"

namespace {

using namespace runner_test;
using namespace std::chrono_literals;

constexpr uint64_t GB = 1000ull * 1000 * 1000;

using Done = std::pair<WPARAM, LPARAM>;

// Opens once: the device side blocks on it until the test lets it go on.
class Latch {
public:
    void Open()
    {
        std::call_once(m_once, [this] { m_open.set_value(); });
    }
    void Wait() { m_future.wait(); }
    bool Ready() const { return m_future.wait_for(0s) == std::future_status::ready; }

private:
    std::once_flag m_once;
    std::promise<void> m_open;
    std::shared_future<void> m_future = m_open.get_future().share();
};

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
        theCurrentDevice.ProductType = L"iPhone12,1";
        theCurrentDevice.ProductVersion = L"14.2";
        theCurrentDevice.usedSize = 3 * GB;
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
        services.sendStatistics = m_statistics.Sender();
        auto runner = std::make_unique<CBackupRunner>(std::move(services));
        runner->SetProgressSink(&m_progress);
        return runner;
    }
    // Pumps until the main window has count results.
    std::vector<Done> Results(std::size_t count)
    {
        EXPECT_TRUE(PumpUntil([&] { return m_main.done.size() >= count; }, 30000)) << "waiting for " << count;
        return m_main.done;
    }
    std::string DeviceFolder() const { return m_drives->WorkFolder("d") + "/" + kFakeUdid; }

    std::shared_ptr<TempDrives> m_drives;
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
    PumpUntil([&] { return uploaded.Ready(); }, 30000);
    ASSERT_TRUE(runner->StartEngineBackup(m_main.GetHWND()));
    goOn.Open();
    EXPECT_EQ(Results(2).back(), Done(0, 1));
    runner.reset();
    m_mux->Detach(heldId);
    EXPECT_EQ(m_main.done.size(), 2u) << "the cancelled backup reports nothing";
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
    ASSERT_TRUE(PumpUntil([&] { return m_progress.Finished() > 0 || !m_main.done.empty(); }, 60000));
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
    ASSERT_TRUE(PumpUntil([&] { return uploaded.Ready(); }, 60000));
    EXPECT_TRUE(runner->StopAppleBackup());
    goOn.Open();
    PumpUntil([] { return false; }, 200);
    EXPECT_EQ(m_progress.Finished(), 0);
    EXPECT_TRUE(m_main.done.empty());
}

}  // namespace
