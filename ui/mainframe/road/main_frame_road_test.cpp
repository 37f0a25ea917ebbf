// The road end to end on the main window: a fake device on a loopback usbmuxd is announced,
// backed up by the own engine, its manifest read and its backup scanned by the scan library
// of the program folder; the backup runner's road at a drive's root, through an unplug of
// an encrypted device and its return (also at the switch of its encryption and across a
// restart of the program), and past the earlier-backup question; the dialogs of
// a device (its password questions, its trust prompt) going with it and the notice of its
// going with its return; a usbmuxd that starts after the window; and backups on the
// computer, one of them encrypted, listed, opened, decrypted and scanned, its decrypted copy
// deleted once it is no longer needed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/testing/latch.h"
#include "platform/testing/scoped_temp_folder.h"
#include "backup/decrypt/decrypt_drive.h"
#include "backup/decrypt/tests/encrypted_backup_builder.h"
#include "backup/engine/backup_engine.h"
#include "backup/engine/backup_status.h"
#include "backup/manifest/tests/backup_builder.h"
#include "backup/prompt/prompt_dlg.h"
#include "backup/runner/backup_questions.h"
#include "backup/runner/encryption_record.h"
#include "backup/runner/tests/runner_test_support.h"
#include "device/apple_device_session.h"
#include "dialogs/small/scan_tip_dlg.h"
#include "device/tests/fakedevice/fake_backup_service.h"
#include "device/tests/fakedevice/fake_device_fixture.h"
#include "device/tests/fakedevice/fake_message_break.h"
#include "device/tests/fakedevice/fake_usbmuxd.h"
#include "foundation/language/language_text.h"
#include "foundation/text/format_arguments.h"
#include "foundation/settings/data_folders.h"
#include "foundation/settings/window_messages.h"
#include "platform/duilib/controls/edit.h"
#include "platform/duilib/controls/list.h"
#include "platform/testing/moved_clock.h"
#include "ui/mainframe/road/backup_runner_part.h"
#include "ui/mainframe/road/prompt_dialog_part.h"
#include "ui/mainframe/tests/backup_folders.h"
#include "ui/mainframe/tests/fake_mux_frame.h"
#include "ui/mainframe/tests/main_frame_fixture.h"

namespace mainframe_test {
namespace {

namespace fs = std::filesystem;


// The backup runner as far as the road needs it: the own engine on a thread of its own,
// into a folder of the test.
class EngineRunner final : public IBackupRunner {
public:
    explicit EngineRunner(std::string root) : m_root(std::move(root)) {}
    ~EngineRunner() override
    {
        if (m_thread.joinable()) m_thread.join();
    }
    void FindAppleBackupTool() override {}
    std::wstring GetToolPath() const override { return L"idevicebackup2"; }
    std::wstring GetBackupFolder() const override { return Utf8ToWide(m_root) + L"/"; }
    void SetProgressSink(IBackupProgress* sink) override { m_sink = sink; }
    bool StartEngineBackup(HWND window) override
    {
        theCurrentDevice.backupRoot = Utf8ToWide(m_root) + L"/";
        theCurrentDevice.backupFolder = theCurrentDevice.backupRoot + theCurrentDevice.UniqueDeviceID + L"/";
        m_thread = std::thread([this, window, udid = WideToUtf8(theCurrentDevice.UniqueDeviceID)] {
            CBackupEngine engine;
            engine.SetProgressSink(m_sink);
            bool willEncrypt = false;
            const int result = engine.Backup(window, m_root.c_str(), udid, willEncrypt);
            if (result == 0) m_sink->OnBackupFinished();
            else ::PostMessage(window, WM_BACKUP_DONE, 0, result);
        });
        return true;
    }
    bool StartAppleToolBackup(HWND) override { return false; }
    bool StopAppleBackup() override { return false; }
    bool RestoreEncryption(HWND, const std::wstring&) override { return false; }
    void DeviceRemoved(const std::wstring&) override {}

private:
    std::string m_root;
    IBackupProgress* m_sink = nullptr;
    std::thread m_thread;
};

// The password page answered with the device's password; the notices and the question for a
// new password shown as the program shows them.
class PasswordAnswer final : public IBackupQuestions {
public:
    std::wstring AskPassword(HWND, std::stop_token) override { return L"sesame"; }
    void ShowWrongPassword(HWND, std::stop_token) override {}
    void ShowEncryptionNotice(HWND owner, EncryptionNotice notice, const std::wstring& device) override
    {
        m_shown->ShowEncryptionNotice(owner, notice, device);
    }
    void ShowEncryptionNotRecorded(HWND owner, const std::wstring& text) override
    {
        m_shown->ShowEncryptionNotRecorded(owner, text);
    }
    std::wstring AskNewPassword(HWND owner, const std::wstring& device, EncryptionOffSince since,
                                std::stop_token stop) override
    {
        return m_shown->AskNewPassword(owner, device, since, stop);
    }

private:
    const std::shared_ptr<IBackupQuestions> m_shown = MakeUiThreadBackupQuestions();
};

// Whether the runner counts a device's backup encryption as possibly off.
bool MayBeOff(const IBackupRunner& runner) { return !runner.EncryptionMayBeOff().empty(); }

// A notice's text about the standard device ("Test iPhone").
std::wstring Told(const wchar_t* key)
{
    return FormatWithArguments(LoadLangString(key, L"Message"), {std::wstring_view(L"\u2068Test iPhone\u2069")});
}

// The quit question's warning naming the device, whose encryption the program switches back
// on when it is connected.
std::wstring CloseWarningOf(const std::wstring& name)
{
    return FormatWithArguments(LoadLangString(L"CloseEncryptionOff", L"UI"),
                               {std::wstring_view(L"\u2068" + name + L"\u2069")}) +
           L"\n\n" + LoadLangString(L"CloseEncryptionQuestion", L"UI");
}

class fake_device_road : public FakeMuxMainFrameTest {
protected:
    // Waits for the scan to end on the result view.
    void ExpectScannedToTheEnd(TestMainFrame& frame)
    {
        ASSERT_TRUE(PumpUntil([&] { return frame.IsScanFinished(); }, 60));
        EXPECT_EQ(Page(L"tabMain"), 1);
        EXPECT_FALSE(Shown(L"ScanProgressLay"));
        EXPECT_EQ(Find(L"mobileInformationTip")->GetText(), LoadLangString(L"ScanSucTip", L"UI"));
    }

    // The call-history page of a scan of iOS 14 that found none: the program's own backup
    // was made without encryption (switched off for it where the device encrypts), and says
    // so instead of advising encryption that the next backup would switch off again.
    void ExpectOwnBackupsCallHistoryHint(TestMainFrame& frame)
    {
        frame.SelectTabPage(5, L"tabScanResult");
        EXPECT_EQ(Page(L"tabScanResult"), 3);
        EXPECT_TRUE(Shown(L"labCallHistoryOwnBackup"));
        EXPECT_FALSE(Shown(L"labCallHistoryEncrypt"));
        EXPECT_FALSE(Shown(L"btnEncryptTutorial"));
    }

    // A backup as iOS sends it: a manifest of one note database (an old notes.sqlite without
    // notes), and its file under its id, in the folder of the id's first two digits.
    static FakeBackupScript ManifestScript()
    {
        ScopedTempFolder source;
        const fs::path note = fs::path(source.Path()) / "notes.sqlite";
        sqlite3* db = nullptr;
        sqlite3_open(note.c_str(), &db);
        sqlite3_exec(db,
                     "CREATE TABLE ZNOTE (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZDELETEDFLAG INTEGER,"
                     " ZBODY INTEGER, ZCREATIONDATE TIMESTAMP, ZMODIFICATIONDATE TIMESTAMP, ZTITLE VARCHAR);"
                     "CREATE TABLE ZNOTEBODY (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZOWNER INTEGER,"
                     " ZCONTENT VARCHAR);",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
        const std::string id = backup_builder::FileIdOf("HomeDomain", "Library/Notes/notes.sqlite");
        backup_builder::WriteManifestDb(fs::path(source.Path()),
                                        {{id, "HomeDomain", "Library/Notes/notes.sqlite", fs::file_size(note)}});
        backup_builder::WriteManifestPlist(fs::path(source.Path()), {});
        FakeBackupScript script;
        script.udid = kFakeUdid;
        script.files = {{"Manifest.db", backup_builder::ReadFile(fs::path(source.Path()) / "Manifest.db")},
                        {"Manifest.plist", backup_builder::ReadFile(fs::path(source.Path()) / "Manifest.plist")},
                        {id.substr(0, 2) + "/" + id, backup_builder::ReadFile(note)}};
        script.password = "sesame";
        return script;
    }
    // ManifestScript of a device that encrypts its backups with the encryption given.
    static FakeBackupScript EncryptingScript(const std::shared_ptr<FakeBackupEncryption>& encryption)
    {
        FakeBackupScript script = ManifestScript();
        script.encryption = encryption;
        return script;
    }
    uint32_t Plug(FakeBackupScript script) { return PlugBackupDevice(*m_mux, std::move(script)); }
    // The backup runner over the drive of the test, whose root is named the way "/" is, and
    // the program's backup prompts; runner shows the part to the test.
    MainFrameParts RunnerParts(IBackupRunner*& runner,
                               std::shared_ptr<IBackupQuestions> questions = std::make_shared<PasswordAnswer>())
    {
        MainFrameParts parts = Parts();
        parts.makePromptDialog = MakePromptDialogPart;
        BackupRunnerServices services;
        services.drives = m_drives;
        services.questions = std::move(questions);
        services.sendStatistics = [](const std::wstring&) {};
        services.encryptionRecordPath = Utf8ToWide(RecordPath());
        parts.backupRunner = MakeBackupRunnerPart(std::move(services));
        runner = parts.backupRunner.get();
        return parts;
    }
    // RunnerParts whose backup error box notes what failed instead of showing it.
    MainFrameParts RunnerPartsNotingErrors(IBackupRunner*& runner, std::vector<WPARAM>& backupErrors)
    {
        MainFrameParts parts = RunnerParts(runner);
        parts.dialogs.backupError = [&backupErrors](HWND, std::int32_t, WPARAM failure) {
            backupErrors.push_back(failure);
        };
        return parts;
    }
    std::string DeviceFolder() const { return m_drives->WorkFolder("root") + "/" + kFakeUdid; }
    // The record of devices whose encryption may be off, in the settings folder of the test.
    std::string RecordPath() const { return m_folder.Path() + "/EncryptionOff.ini"; }
    std::string RecordText() const { return backup_builder::ReadFile(RecordPath()); }


    // Two backups where the desktop keeps them, one encrypted with few key rounds, and the
    // test's drive for decrypted copies.
    void WriteComputerBackups()
    {
        const fs::path root = fs::path(m_folder.Path()) / "config" / "Apple Computer" / "MobileSync" / "backup";
        WriteBackupFolder(root / kPlainId, {});
        ASSERT_TRUE(backup_builder::WriteManifestDb(root / kPlainId, {{"", "HomeDomain", "Library/Notes/notes.sqlite", 10}}));
        fs::create_directories(root / kEncryptedId);
        {
            EncryptedBackupBuilder builder((root / kEncryptedId).string(), SyntheticBackupOptions{});
            builder.AddFile({.fileId = std::string(40, 'a'), .content = "data"});
            builder.Finish();
        }
        ::setenv("XDG_CONFIG_HOME", (fs::path(m_folder.Path()) / "config").c_str(), 1);
        InitDataFolders();
        fs::create_directories(Drive());
    }
    fs::path Drive() const { return fs::path(m_folder.Path()) / "drive"; }
    fs::path DecryptWorkFolder() const { return Drive() / kDecryptWorkFolderName; }
    // The window on the list of backups on the computer.
    TestMainFrame& OpenBackupList()
    {
        MainFrameParts parts = Parts();
        parts.scanLibraryPath.clear();
        parts.decryptDrives = std::make_shared<TestDecryptDrive>(Drive().string() + "/");
        TestMainFrame& frame = Open(std::move(parts));
        static_cast<COptionUI*>(Find(L"iTunes-Recovery"))->Activate();
        test::PumpPending();
        return frame;
    }
    // "btnSelectBackup" of the backup's row.
    void OpenListed(const std::string& id)
    {
        ASSERT_TRUE(SelectListedBackup(*m_frame, id)) << "no row for " << id;
        test::PumpPending();
    }

    // The text a message box shows now.
    static std::wstring BoxText(HWND box)
    {
        auto* dialog = dynamic_cast<CMessageDlg*>(WindowFromHandle(box));
        CControlUI* context = dialog != nullptr ? dialog->m_pm.FindControl(L"context") : nullptr;
        return context != nullptr ? context->GetText() : std::wstring();
    }
    // Opens the window with the runner and starts the backup of script's device, which is
    // unplugged right after its upload: its encryption is left off, which a notice says. Boxes
    // are answered for settleSeconds more.
    void CutBackupLeavingEncryptionOff(const FakeBackupScript& script, IBackupRunner*& runner, int settleSeconds)
    {
        Open(RunnerParts(runner));
        auto plugged = std::make_shared<uint32_t>(0);
        FakeBackupScript interrupted = script;
        interrupted.afterUpload = [this, plugged] { m_mux->Detach(*plugged); };
        *plugged = Plug(interrupted);
        ASSERT_TRUE(PumpUntil([&] { return Page(L"tabBackup") == 3; }, 30));
        BoxAnswerer notice;
        Click(L"btnBackup");
        ASSERT_TRUE(PumpUntil([&] { return MayBeOff(*runner) && !notice.Texts().empty(); }, 60));
        if (settleSeconds > 0) PumpUntil([] { return false; }, settleSeconds);
    }
    // A device silent from its first lockdown request until it answers again (at the latest
    // when it goes out of scope).
    struct SilentDevice {
        explicit SilentDevice(const std::string& udid)
            : device(std::make_shared<FakeDevice>(StandardFakeDeviceProfile(udid)))
        {
            device->SetWatch(quiet.Watch());
        }
        ~SilentDevice() { quiet.Release(); }
        SilentDevice(const SilentDevice&) = delete;
        SilentDevice& operator=(const SilentDevice&) = delete;
        void Answer()
        {
            quiet.Release();
            device->SetWatch({});
        }
        const FakeMessageBreak quiet{{FakeChannel::kLockdown, FakeDirection::kReceive, 0}, FakeSilence::kLasting};
        const std::shared_ptr<FakeDevice> device;
    };
    // The page that says that the silent device plugged in does not answer, once it opens: the
    // plug-in's clock passes the bound only once the device has fallen silent.
    CPromptDlg* NoAnswerPage(TestMainFrame& frame, const SilentDevice& silent)
    {
        EXPECT_TRUE(PumpUntil(
            [&] {
                if (silent.quiet.WaitForSilence(std::chrono::milliseconds(0))) m_plugInClock->Move(kNoAnswerBound / 4);
                return frame.GetPromptDialog() != nullptr;
            },
            60));
        auto* prompt = frame.GetPromptDialog() != nullptr
                           ? dynamic_cast<CPromptDlg*>(WindowFromHandle(frame.GetPromptDialog()->GetHWND()))
                           : nullptr;
        if (prompt == nullptr) ADD_FAILURE() << "no page of a device that does not answer";
        return prompt;
    }
    void UnplugMidBackup(bool removalFirst);
    void ExpectSilentDeviceSaidUntilItGoes(const std::wstring& named);
    // Another device than the road's, named "Mia's iPhone", whose encryption may be off since
    // an earlier run (its record says so), plugged in with the encryption given; its DeviceID.
    uint32_t PlugRecordedDevice(const std::shared_ptr<FakeBackupEncryption>& encryption)
    {
        FakeBackupScript script = EncryptingScript(encryption);
        script.udid = kRecordedId;
        return PlugNamed(std::move(script), "Mia's iPhone");
    }
    // The device of the script, named so, plugged in; its DeviceID.
    uint32_t PlugNamed(FakeBackupScript script, const char* name)
    {
        FakeDeviceProfile profile = StandardFakeDeviceProfile(script.udid);
        profile.SetValue("", "DeviceName", plist_new_string(name));
        AddFakeBackupServices(profile, std::move(script));
        return m_mux->AttachTrusted(std::make_shared<FakeDevice>(std::move(profile)));
    }
    void RecordDeviceOff() const
    {
        ASSERT_TRUE(EncryptionOffRecord(Utf8ToWide(RecordPath())).Add(Utf8ToWide(kRecordedId), 1765800000, L"Mia's iPhone"));
    }

    // The clock of the plug-in's no-answer bound in the tests of a silent device: it stands
    // still while a device answers, however slow the machine.
    const std::shared_ptr<MovedClock> m_plugInClock = std::make_shared<MovedClock>();
    static constexpr char kPlainId[] = "00008030001a2b3c4d5e6f00112233445566aabb";
    static constexpr char kRecordedId[] = "00008030-001A2B3C4D5E802E";
    static constexpr char kEncryptedId[] = "0123456789abcdef0123456789abcdef01234567";
    const std::shared_ptr<runner_test::TempDrives> m_drives = std::make_shared<runner_test::TempDrives>(
        m_folder.Path() + "/drives",
        std::vector<runner_test::TempDrives::Drive>{{"root", 1, 500ull << 30, SeekPenalty::None, true}});
};

TEST_F(fake_device_road, APluggedDeviceIsBackedUpParsedAndScanned)
{
    FakeDeviceProfile profile = StandardFakeDeviceProfile(kFakeUdid);
    profile.SetValue("", "DeviceName", plist_new_string("\xE2\x80\x9CMia\xE2\x80\x9D iPhone"));
    AddFakeBackupServices(profile, ManifestScript());

    MainFrameParts parts;
    parts.backupRunner = std::make_unique<EngineRunner>((fs::path(m_folder.Path()) / "backups").string());
    TestMainFrame& frame = Open(std::move(parts));
    EXPECT_EQ(Page(L"tabBackup"), 0);
    m_mux->AttachTrusted(std::make_shared<FakeDevice>(std::move(profile)));
    ASSERT_TRUE(PumpUntil([&] { return Page(L"tabBackup") == 3; }, 30));
    EXPECT_EQ(frame.GetDevice().DeviceName, L"\"Mia\"  iPhone");
    EXPECT_EQ(frame.GetDevice().UniqueDeviceID, Utf8ToWide(kFakeUdid));

    Click(L"btnBackup");
    EXPECT_EQ(Page(L"tabBackup"), 4);
    ASSERT_TRUE(PumpUntil([&] { return Page(L"tabMain") == 1; }, 60));
    EXPECT_TRUE(frame.IsBackupDone());
    EXPECT_EQ(Page(L"tabScanResult"), 0);
    EXPECT_EQ(Find(L"MobileName")->GetText(), L"\"Mia\"  iPhone");
    EXPECT_TRUE(fs::exists(fs::path(m_folder.Path()) / "backups" / kFakeUdid / "Manifest.db"));
    ExpectScannedToTheEnd(frame);

    // Back at the start, the device's data-type page offers a new backup; the next analysis
    // parses the backup made before.
    Click(L"btnGoBack");
    EXPECT_EQ(Page(L"tabMain"), 0);
    EXPECT_EQ(Page(L"tabBackup"), 3);
    EXPECT_TRUE(Shown(L"btnReloadDevice"));
    Click(L"btnBackup");
    ASSERT_TRUE(PumpUntil([&] { return Page(L"tabMain") == 1; }, 60));
    ExpectScannedToTheEnd(frame);
}

// The work folder at the root of a drive that the user may write (as root, or a mount
// point of the user's): one separator after the root, and the backup is analysed.
TEST_F(fake_device_road, ABackupAtTheRootOfAWritableDriveIsAnalysedAndScanned)
{
    IBackupRunner* runner = nullptr;
    TestMainFrame& frame = Open(RunnerParts(runner));
    Plug(ManifestScript());
    ASSERT_TRUE(PumpUntil([&] { return Page(L"tabBackup") == 3; }, 30));
    BoxAnswerer boxes;
    Click(L"btnBackup");
    ASSERT_TRUE(PumpUntil([&] { return Page(L"tabMain") == 1 || !boxes.Texts().empty(); }, 60));
    EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{});
    EXPECT_EQ(theBackupFolder, Utf8ToWide(DeviceFolder()) + L"/");
    EXPECT_EQ(theBackupFolder.find(L"//"), std::wstring::npos);
    ExpectScannedToTheEnd(frame);
}

// An encrypted device unplugged in the middle of a backup over its earlier finished one (after
// the upload of its files, and inside the transfer of a file): the person hears of it once,
// nothing counts as backed up, and when the device comes back its encryption is switched on
// again first, and said so.
TEST_F(fake_device_road, AnEncryptedDeviceUnpluggedMidBackupIsToldOnceAndEncryptsAgainOnItsReturn)
{
    auto encryption = std::make_shared<FakeBackupEncryption>(true);
    const FakeBackupScript script = EncryptingScript(encryption);
    IBackupRunner* runner = nullptr;
    std::vector<WPARAM> backupErrors;
    MainFrameParts parts = RunnerPartsNotingErrors(runner, backupErrors);
    TestMainFrame& frame = Open(std::move(parts));
    BoxAnswerer boxes;
    uint32_t plugged = Plug(script);
    ASSERT_TRUE(PumpUntil([&] { return Page(L"tabBackup") == 3; }, 30));
    Click(L"btnBackup");
    ASSERT_TRUE(PumpUntil([&] { return Page(L"tabMain") == 1; }, 60));
    ExpectScannedToTheEnd(frame);
    ExpectOwnBackupsCallHistoryHint(frame);
    Click(L"btnGoBack");
    EXPECT_EQ(encryption->Changes(), (std::vector<std::string>{"off", "on:sesame"}));
    ASSERT_TRUE(IsSnapshotFinished(m_drives->WorkFolder("root"), kFakeUdid, "finished"));

    // Out and in again, then out in the middle of the next backup.
    m_mux->Detach(plugged);
    ASSERT_TRUE(PumpUntil([&] { return boxes.Texts().size() == 1; }));
    const std::string noteFile = script.files.back().first;
    for (const bool insideAFile : {false, true}) {
        SCOPED_TRACE(insideAFile ? "inside the transfer of a file" : "after the upload");
        FakeBackupScript interrupted = script;
        if (insideAFile) {
            interrupted.duringUpload = [this, &plugged, noteFile](const std::string& path, size_t) {
                if (path != noteFile) return true;
                m_mux->Detach(plugged);
                return false;
            };
        } else {
            interrupted.afterUpload = [this, &plugged] { m_mux->Detach(plugged); };
        }
        const std::size_t before = boxes.Texts().size();
        plugged = Plug(interrupted);
        ASSERT_TRUE(PumpUntil([&] { return Page(L"tabBackup") == 3; }, 30));
        Click(L"btnBackup");
        ASSERT_TRUE(PumpUntil([&] { return MayBeOff(*runner); }, 60));
        // Past the wait for the removal of a device whose backup lost its connection.
        PumpUntil([] { return false; }, 4);
        // The removal's notice, whether the removal or the backup's lost connection came first.
        EXPECT_EQ(boxes.Texts().size(), before + 1) << "one notice for one unplug";
        EXPECT_EQ(backupErrors, std::vector<WPARAM>{});
        EXPECT_FALSE(encryption->IsOn());
        EXPECT_FALSE(frame.IsBackupDone());
        EXPECT_EQ(Page(L"tabMain"), 0);
        EXPECT_TRUE(fs::exists(DeviceFolder() + "/Snapshot")) << "the unfinished backup's files";

        // Back: encryption first, and the person is told.
        const std::size_t shown = boxes.Texts().size();
        plugged = Plug(script);
        ASSERT_TRUE(PumpUntil([&] { return boxes.Texts().size() > shown; }, 30));
        EXPECT_EQ(boxes.Texts().back(), Told(L"EncryptionRestored"));
        EXPECT_TRUE(encryption->IsOn());
        EXPECT_EQ(encryption->Changes().back(), "on:sesame");
        EXPECT_FALSE(MayBeOff(*runner));
        EXPECT_EQ(Page(L"tabBackup"), 3);
        // Out again before the next round, and told.
        m_mux->Detach(plugged);
        ASSERT_TRUE(PumpUntil([&] { return boxes.Texts().size() == shown + 2; }));
    }
}

// "Back up again" goes once pressed; the next start makes a new backup of the device,
// without the question about the earlier one that the folder holds now.
TEST_F(fake_device_road, BackUpAgainMakesANewBackupWithoutAskingAboutTheEarlierOne)
{
    auto uploads = std::make_shared<std::atomic<int>>(0);
    FakeBackupScript script = ManifestScript();
    script.afterUpload = [uploads] { ++*uploads; };
    IBackupRunner* runner = nullptr;
    MainFrameParts parts = RunnerParts(runner);
    int asked = 0;
    parts.dialogs.scanTip = [&asked](HWND, HWND&) { return ++asked, 2; };  // the earlier backup
    parts.dialogs.findEarlierBackup = [drives = m_drives](const std::wstring& udid) {
        return FindTempBackupRoot(*drives, udid);
    };
    TestMainFrame& frame = Open(std::move(parts));
    Plug(script);
    ASSERT_TRUE(PumpUntil([&] { return Page(L"tabBackup") == 3; }, 30));
    EXPECT_FALSE(Shown(L"btnReloadDevice"));
    Click(L"btnBackup");
    ASSERT_TRUE(PumpUntil([&] { return Page(L"tabMain") == 1; }, 60));
    ExpectScannedToTheEnd(frame);
    Click(L"btnGoBack");
    EXPECT_TRUE(Shown(L"btnReloadDevice"));

    Click(L"btnReloadDevice");
    EXPECT_FALSE(Shown(L"btnReloadDevice"));
    EXPECT_EQ(Page(L"tabBackup"), 3);
    Click(L"btnBackup");
    EXPECT_EQ(Page(L"tabBackup"), 4);
    ASSERT_TRUE(PumpUntil([&] { return Page(L"tabMain") == 1; }, 60));
    ExpectScannedToTheEnd(frame);
    EXPECT_EQ(asked, 0) << "asked about the earlier backup";
    EXPECT_EQ(*uploads, 2) << "a new backup";
    EXPECT_EQ(frame.GetMode(), kModeDevice);
    Click(L"btnGoBack");
    EXPECT_TRUE(Shown(L"btnReloadDevice")) << "the new backup is made and parsed";
}

// The earlier-backup question goes with its device; asked again, its earlier backup is
// scanned and "btnGoBack" leads back to the device.
TEST_F(fake_device_road, TheEarlierBackupQuestionGoesWithItsDeviceAndItsBackupLeadsBackToIt)
{
    WriteBackupFolder(fs::path(DeviceFolder()), {});
    ASSERT_TRUE(backup_builder::WriteManifestDb(fs::path(DeviceFolder()), {{"", "HomeDomain", "Library/Notes/notes.sqlite", 10}}));
    IBackupRunner* runner = nullptr;
    MainFrameParts parts = RunnerParts(runner);
    parts.dialogs.scanTip = AskScanTip;
    parts.dialogs.findEarlierBackup = [drives = m_drives](const std::wstring& udid) {
        return FindTempBackupRoot(*drives, udid);
    };
    TestMainFrame& frame = Open(std::move(parts));
    uint32_t plugged = Plug(ManifestScript());
    ASSERT_TRUE(PumpUntil([&] { return Page(L"tabBackup") == 3; }, 30));

    // The question is open when the device goes.
    const char* answer = nullptr;
    WindowWatcher question([&](CWindowWnd* window) {
        auto* tip = dynamic_cast<CScanTipDlg*>(window);
        if (tip == nullptr || tip->m_pm.FindControl(L"btnView") == nullptr) return false;
        if (answer == nullptr) m_mux->Detach(plugged);
        else tip->m_pm.SendNotify(tip->m_pm.FindControl(Utf8ToWide(answer).c_str()), L"click");
        return true;
    });
    BoxAnswerer boxes;
    Click(L"btnBackup");
    EXPECT_EQ(question.Taken(), 1);
    EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{LoadLangString(L"ConnectError", L"Message")});
    EXPECT_NE(Page(L"tabBackup"), 4);
    EXPECT_FALSE(fs::exists(DeviceFolder() + "/Info.plist")) << "no backup began";

    // Back; the earlier backup is scanned, and back leads to the device.
    answer = "btnView";
    plugged = Plug(ManifestScript());
    ASSERT_TRUE(PumpUntil([&] { return Page(L"tabBackup") == 3; }, 30));
    Click(L"btnBackup");
    EXPECT_EQ(question.Taken(), 2);
    ASSERT_TRUE(PumpUntil([&] { return Page(L"tabMain") == 1; }, 60));
    ExpectScannedToTheEnd(frame);
    ExpectOwnBackupsCallHistoryHint(frame);
    Click(L"btnGoBack");
    EXPECT_EQ(frame.GetMode(), kModeDevice);
    EXPECT_EQ(Page(L"tabMain"), 0);
    EXPECT_EQ(Page(L"tabBackup"), 3);
    EXPECT_TRUE(Checked(L"iPhone-Recovery"));
}

// What the device's dialogs do while the road runs: each password page and message box is
// handed to its action once it is shown (a box once its text is there), from inside their
// modal loops; boxes are read and left open unless their action answers them. Whatever is
// still open after half a minute is closed (timedOut), so that a dialog that stays fails the
// test instead of holding its modal loop for ever.
class DeviceDialogs {
public:
    using Action = std::function<void(CWindowWnd& window)>;
    DeviceDialogs(Action onPasswordPage, Action onBox)
        : m_watcher([this, onPasswordPage, onBox](CWindowWnd* window) {
              if (std::chrono::steady_clock::now() > m_deadline) {
                  timedOut = true;
                  for (const std::vector<HWND>* shown : {&passwordPages, &boxes})
                      for (HWND hwnd : *shown) DestroyWindow(hwnd);
                  return false;
              }
              if (auto* page = dynamic_cast<CPromptDlg*>(window)) {
                  if (page->GetPage() != kPromptPassword || !page->IsWindowVisible()) return false;
                  passwordPages.push_back(page->GetHWND());
                  onPasswordPage(*page);
                  return true;
              }
              auto* box = dynamic_cast<CMessageDlg*>(window);
              CControlUI* context = box != nullptr ? box->m_pm.FindControl(L"context") : nullptr;
              if (context == nullptr || context->GetText().empty()) return false;
              boxes.push_back(box->GetHWND());
              texts.push_back(context->GetText());
              onBox(*box);
              return true;
          })
    {
    }
    bool AnyOpen() const
    {
        for (const std::vector<HWND>* shown : {&passwordPages, &boxes})
            for (HWND hwnd : *shown)
                if (::IsWindow(hwnd)) return true;
        return false;
    }
    std::vector<HWND> passwordPages;
    std::vector<HWND> boxes;
    std::vector<std::wstring> texts;
    bool timedOut = false;

private:
    const std::chrono::steady_clock::time_point m_deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(30);
    WindowWatcher m_watcher;
};

// Unplugged while its password page is open, and again while the wrong password is told:
// the page and the box go with the device, no password is taken for a device that is gone,
// and the one notice of the unplug closes by itself when the device comes back.
TEST_F(fake_device_road, ThePasswordQuestionsGoWithTheirDeviceAndTheNoticeWithItsReturn)
{
    auto encryption = std::make_shared<FakeBackupEncryption>(true);
    const FakeBackupScript script = EncryptingScript(encryption);
    IBackupRunner* runner = nullptr;
    TestMainFrame& frame = Open(RunnerParts(runner, MakeUiThreadBackupQuestions()));
    uint32_t plugged = Plug(script);
    ASSERT_TRUE(PumpUntil([&] { return Page(L"tabBackup") == 3; }, 30));

    const std::wstring notice = LoadLangString(L"ConnectError", L"Message");
    const std::wstring wrong = LoadLangString(L"InvalidiTunesPassword", L"Message");
    std::wstring typed;  // what a password page is given; empty: the device goes instead
    DeviceDialogs dialogs(
        [&](CWindowWnd& window) {
            auto& page = dynamic_cast<CPromptDlg&>(window);
            if (typed.empty()) {
                m_mux->Detach(plugged);
                return;
            }
            page.m_pm.FindControl(L"Password")->SetText(typed);
            page.m_pm.SendNotify(page.m_pm.FindControl(L"btnSubmit"), L"click");
        },
        [&](CWindowWnd& box) {
            const std::wstring text = dynamic_cast<CMessageDlg&>(box).m_pm.FindControl(L"context")->GetText();
            if (text == wrong) m_mux->Detach(plugged);
            else plugged = Plug(script);  // back while the notice is open
        });

    Click(L"btnBackup");
    ASSERT_TRUE(PumpUntil([&] { return dialogs.texts.size() == 1 && !dialogs.AnyOpen(); }, 60));
    ASSERT_FALSE(dialogs.timedOut) << "a dialog outlived its device";
    EXPECT_EQ(dialogs.passwordPages.size(), 1u);
    EXPECT_EQ(dialogs.texts, std::vector<std::wstring>{notice}) << "one notice, closed by the return";
    ASSERT_TRUE(PumpUntil([&] { return Page(L"tabBackup") == 3; }, 30));
    EXPECT_NE(frame.GetConnectedDevice(), nullptr);

    typed = L"not sesame";
    Click(L"btnBackup");
    ASSERT_TRUE(PumpUntil([&] { return dialogs.texts.size() == 3 && !dialogs.AnyOpen(); }, 60));
    ASSERT_FALSE(dialogs.timedOut) << "a dialog outlived its device";
    EXPECT_EQ(dialogs.passwordPages.size(), 2u) << "no password is asked for a device that went";
    EXPECT_EQ(dialogs.texts, (std::vector<std::wstring>{notice, wrong, notice}));
    ASSERT_TRUE(PumpUntil([&] { return Page(L"tabBackup") == 3; }, 30));
    EXPECT_TRUE(encryption->Changes().empty()) << "encryption was never touched";
    EXPECT_FALSE(MayBeOff(*runner));
}

// An encrypted device unplugged in the middle of its backup, its two halves ordered: the
// removal heard of before the backup's lost connection, or after it. Either way the one
// notice is the unplug's, never the backup's error box, and says that the device's
// encryption stays off until it returns; it stays open until then, and the device's return
// switches encryption on again and says so.
void fake_device_road::UnplugMidBackup(bool removalFirst)
{
    auto encryption = std::make_shared<FakeBackupEncryption>(true);
    const FakeBackupScript script = EncryptingScript(encryption);
    IBackupRunner* runner = nullptr;
    std::vector<WPARAM> backupErrors;
    MainFrameParts parts = RunnerPartsNotingErrors(runner, backupErrors);
    Open(std::move(parts));

    // The device side waits in the middle of the backup until the window told the removal.
    auto plugged = std::make_shared<std::atomic<uint32_t>>(0);
    auto removalTold = std::make_shared<std::atomic<bool>>(false);
    FakeBackupScript interrupted = script;
    interrupted.afterUpload = [this, plugged, removalTold, removalFirst] {
        if (!removalFirst) return m_mux->CutConnections(*plugged);
        m_mux->AnnounceDetach(*plugged);
        for (int i = 0; i < 3000 && !*removalTold; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        m_mux->CutConnections(*plugged);
    };
    *plugged = Plug(interrupted);
    ASSERT_TRUE(PumpUntil([&] { return Page(L"tabBackup") == 3; }, 30));

    // The notice is read from inside its modal loop while its text changes; once it says that
    // encryption stays off, and past the wait for the removal of a device whose backup lost
    // its connection, the device comes back. The notice of encryption back on is answered.
    const std::wstring encryptionOff = Told(L"ConnectErrorEncryptionOff");
    const std::wstring restored = Told(L"EncryptionRestored");
    std::vector<HWND> notices;
    std::vector<std::wstring> noticeTexts;  // as they changed
    std::vector<std::wstring> told;         // the other boxes
    std::chrono::steady_clock::time_point noticeShown;
    bool returned = false;
    WindowWatcher boxes([&](CWindowWnd* window) {
        auto* box = dynamic_cast<CMessageDlg*>(window);
        const std::wstring text = box != nullptr ? BoxText(box->GetHWND()) : std::wstring();
        if (text.empty()) return false;
        if (text == restored || returned) {
            told.push_back(text);
            box->m_pm.SendNotify(box->m_pm.FindControl(L"btnYes"), L"click");
            return true;
        }
        if (std::find(notices.begin(), notices.end(), box->GetHWND()) == notices.end()) {
            notices.push_back(box->GetHWND());
            noticeShown = std::chrono::steady_clock::now();
            *removalTold = true;
        }
        if (noticeTexts.empty() || noticeTexts.back() != text) noticeTexts.push_back(text);
        const bool waited = std::chrono::steady_clock::now() - noticeShown > std::chrono::seconds(4);
        if (text != encryptionOff || !waited || returned) return false;
        returned = true;
        Plug(script);
        return true;
    });
    Click(L"btnBackup");
    if (!removalFirst) {
        // The backup's end is handled while the device is still listed.
        ASSERT_TRUE(PumpUntil([&] { return Page(L"tabBackup") != 4; }, 60));
        EXPECT_TRUE(notices.empty());
        m_mux->AnnounceDetach(*plugged);
    }
    ASSERT_TRUE(PumpUntil([&] { return !told.empty(); }, 60));
    EXPECT_EQ(told, std::vector<std::wstring>{restored});
    EXPECT_EQ(notices.size(), 1u) << "one notice for one unplug";
    ASSERT_FALSE(noticeTexts.empty());
    EXPECT_EQ(noticeTexts.back(), encryptionOff);
    EXPECT_FALSE(::IsWindow(notices.front())) << "closed by the device's return";
    EXPECT_EQ(backupErrors, std::vector<WPARAM>{});
    EXPECT_TRUE(encryption->IsOn());
    EXPECT_FALSE(MayBeOff(*runner));
}

TEST_F(fake_device_road, AnUnplugMidBackupHeardOfBeforeTheLostConnectionIsToldAsTheUnplug)
{
    UnplugMidBackup(true);
}

TEST_F(fake_device_road, AnUnplugMidBackupHeardOfAfterTheLostConnectionIsToldAsTheUnplug)
{
    UnplugMidBackup(false);
}

// Quit while an encrypted device's encryption is off since its backup was cut off: the
// question warns. The device comes back while it is open: the question says that the switch
// is under way (when it is seen), encryption goes on again and the open question drops its
// warning; its title stays, and staying is its default answer.
TEST_F(fake_device_road, TheQuitQuestionFollowsTheDevicesEncryption)
{
    auto encryption = std::make_shared<FakeBackupEncryption>(true);
    const FakeBackupScript script = EncryptingScript(encryption);
    IBackupRunner* runner = nullptr;
    ASSERT_NO_FATAL_FAILURE(CutBackupLeavingEncryptionOff(script, runner, 2));

    const std::wstring title = LoadLangString(L"CloseProgramTitle", L"UI");
    const std::wstring plain = LoadLangString(L"CloseProgram", L"UI");
    std::vector<std::wstring> asked;  // the question's texts as they changed
    std::vector<std::wstring> told;   // the other boxes
    bool stayWasDefault = false;
    bool pluggedBack = false;
    std::chrono::steady_clock::time_point enterPressed;
    WindowWatcher boxes([&](CWindowWnd* window) {
        auto* box = dynamic_cast<CMessageDlg*>(window);
        CControlUI* context = box != nullptr ? box->m_pm.FindControl(L"context") : nullptr;
        if (context == nullptr || context->GetText().empty()) return false;
        if (box->m_pm.FindControl(L"caption")->GetText() != title) {
            told.push_back(context->GetText());
            box->m_pm.SendNotify(box->m_pm.FindControl(L"btnYes"), L"click");
            return true;
        }
        if (asked.empty() || asked.back() != context->GetText()) asked.push_back(context->GetText());
        if (asked.size() == 1) {
            if (!pluggedBack) Plug(script);
            pluggedBack = true;
            return false;
        }
        if (asked.back() != plain) return false;
        if (enterPressed == std::chrono::steady_clock::time_point{}) {
            stayWasDefault = box->m_pm.GetFocus() == box->m_pm.FindControl(L"btnClose");
            enterPressed = std::chrono::steady_clock::now();
            test::PressKey(box->GetHWND(), VK_RETURN);
            return false;
        }
        // Still open a while after Enter: "yes" ends it, and the test fails on the window's end.
        if (std::chrono::steady_clock::now() - enterPressed < std::chrono::seconds(2)) return false;
        box->m_pm.SendNotify(box->m_pm.FindControl(L"btnYes"), L"click");
        return true;
    });
    Click(L"btnClose");
    EXPECT_TRUE(::IsWindow(m_hwnd)) << "stayed";
    const auto underWay = [](const wchar_t* key) {
        return FormatWithArguments(LoadLangString(key, L"UI"), {std::wstring_view(L"\u2068Test iPhone\u2069")}) +
               L"\n\n" + LoadLangString(L"CloseEncryptionQuestion", L"UI");
    };
    // The switch on waits a moment on the device's answer to its request, which may be a
    // passcode that its owner types: the question may say so while it lasts.
    const std::wstring switching = underWay(L"CloseEncryptionSwitching");
    const std::wstring passcode = underWay(L"CloseEncryptionPasscode");
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked.front(), CloseWarningOf(L"Test iPhone"));
    EXPECT_EQ(asked.back(), plain);
    for (std::size_t i = 1; i + 1 < asked.size(); ++i) {
        EXPECT_TRUE(asked[i] == switching || asked[i] == passcode) << WideToUtf8(asked[i]);
    }
    EXPECT_TRUE(stayWasDefault);
    ASSERT_TRUE(PumpUntil([&] { return !told.empty(); }, 30));
    EXPECT_EQ(told, std::vector<std::wstring>{Told(L"EncryptionRestored")});
    EXPECT_TRUE(encryption->IsOn());
    EXPECT_FALSE(MayBeOff(*runner));
}

// An encrypted device unplugged after switching its encryption off, before its answer came:
// the notice of the unplug says that encryption stays off, the quit question warns, and
// "Yes" quits with encryption off. The next start over the same settings folder says so,
// naming the device, and when the device comes back asks for a password (typed twice),
// which the device takes; it says encryption is back on, and the record goes.
TEST_F(fake_device_road, EncryptionLeftOffAtTheSwitchIsToldAndOutlivesTheProgram)
{
    auto encryption = std::make_shared<FakeBackupEncryption>(true);
    const FakeBackupScript script = EncryptingScript(encryption);
    FakeBackupScript unplugged = script;
    auto plugged = std::make_shared<std::atomic<uint32_t>>(0);
    unplugged.beforeSwitchOffAnswer = [this, plugged] {
        m_mux->Detach(*plugged);
        return false;
    };
    IBackupRunner* runner = nullptr;
    Open(RunnerParts(runner));
    *plugged = Plug(unplugged);
    ASSERT_TRUE(PumpUntil([&] { return Page(L"tabBackup") == 3; }, 30));

    const std::wstring encryptionOff = Told(L"ConnectErrorEncryptionOff");
    const std::wstring title = LoadLangString(L"CloseProgramTitle", L"UI");
    std::vector<std::wstring> noticeTexts;  // as they changed
    std::vector<std::wstring> asked;
    {
        WindowWatcher boxes([&](CWindowWnd* window) {
            auto* box = dynamic_cast<CMessageDlg*>(window);
            const std::wstring text = box != nullptr ? BoxText(box->GetHWND()) : std::wstring();
            if (text.empty()) return false;
            if (box->m_pm.FindControl(L"caption")->GetText() == title) {
                asked.push_back(text);
                box->m_pm.SendNotify(box->m_pm.FindControl(L"btnYes"), L"click");
                return true;
            }
            if (noticeTexts.empty() || noticeTexts.back() != text) noticeTexts.push_back(text);
            if (text != encryptionOff) return false;
            box->m_pm.SendNotify(box->m_pm.FindControl(L"btnYes"), L"click");
            return true;
        });
        Click(L"btnBackup");
        ASSERT_TRUE(PumpUntil([&] { return !noticeTexts.empty() && noticeTexts.back() == encryptionOff; }, 60));
        EXPECT_FALSE(encryption->IsOn());
        EXPECT_TRUE(MayBeOff(*runner));
        // Past the wait for the removal of a device whose backup lost its connection.
        PumpUntil([] { return false; }, 4);
        Click(L"btnClose");
        EXPECT_EQ(asked, std::vector<std::wstring>{CloseWarningOf(L"Test iPhone")});
        EXPECT_FALSE(::IsWindow(m_hwnd)) << "quit";
    }
    test::PumpPending();
    CUiMessageLoop::Get().TakeQuit();
    EXPECT_EQ(encryption->Changes(), std::vector<std::string>{"off"});
    ASSERT_NE(RecordText().find(kFakeUdid), std::string::npos);
    EXPECT_EQ(RecordText().find("sesame"), std::string::npos);
    const auto recorded = EncryptionOffRecord(Utf8ToWide(RecordPath())).Read();
    ASSERT_EQ(recorded.size(), 1u);

    // The next start: the device is named as the user knows it, with since when its backups
    // are not encrypted.
    std::vector<std::wstring> told;
    std::vector<std::wstring> pages;
    WindowWatcher dialogs([&](CWindowWnd* window) {
        if (auto* page = dynamic_cast<CPromptDlg*>(window)) {
            if (page->GetPage() != kPromptPassword || !page->IsWindowVisible()) return false;
            pages.push_back(page->m_pm.FindControl(L"txtText3")->GetText());
            page->m_pm.FindControl(L"Password")->SetText(L"new one");
            page->m_pm.SendNotify(page->m_pm.FindControl(L"btnSubmit"), L"click");
            return true;
        }
        auto* box = dynamic_cast<CMessageDlg*>(window);
        const std::wstring text = box != nullptr ? BoxText(box->GetHWND()) : std::wstring();
        if (text.empty()) return false;
        told.push_back(text);
        box->m_pm.SendNotify(box->m_pm.FindControl(L"btnYes"), L"click");
        return true;
    });
    Open(RunnerParts(runner));
    EXPECT_TRUE(MayBeOff(*runner));
    ASSERT_TRUE(PumpUntil([&] { return !told.empty(); }, 30));
    ASSERT_EQ(recorded.begin()->second.name, L"Test iPhone") << "the name the device gave";
    const std::wstring name = L"\u2068Test iPhone\u2069";
    EXPECT_EQ(told, std::vector<std::wstring>{EncryptionOffSinceText(name, recorded.begin()->second.since) + L" " +
                                              FormatWithArguments(LoadLangString(L"EncryptionOffConnect", L"Message"),
                                                                  {std::wstring_view(name)})});
    EXPECT_EQ(encryption->Changes(), std::vector<std::string>{"off"}) << "nothing without the device";

    // Back: the new password twice, and encryption is on again.
    Plug(script);
    ASSERT_TRUE(PumpUntil([&] { return told.size() == 2; }, 60));
    EXPECT_EQ(told.back(), Told(L"EncryptionRestoredNewPassword"));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_NE(pages[0].find(EncryptionOffSinceText(name, recorded.begin()->second.since)), std::wstring::npos)
        << "the page names the device";
    EXPECT_EQ(pages[1], LoadLangString(L"EncryptionOffConfirm", L"UI"));
    EXPECT_EQ(encryption->Changes(), (std::vector<std::string>{"off", "on:new one"}));
    EXPECT_FALSE(MayBeOff(*runner));
    EXPECT_EQ(RecordText().find(kFakeUdid), std::string::npos);
    EXPECT_TRUE(Shown(L"btnBackup")) << "the device's page";
}

// Two devices, each notice about its own. Mia's iPhone may have its encryption off since an
// earlier run (its record); the road's device never had it switched off. The road device's
// unplug says nothing of encryption, and the quit question names Mia's iPhone alone. Mia's
// iPhone, back, says its encryption is off and is asked for a new password: unplugged while
// it is asked, its notice names it and says it is asked about at its return; unplugged after
// "not now", only that its encryption may still be off.
TEST_F(fake_device_road, EachNoticeSpeaksOfItsOwnDevice)
{
    RecordDeviceOff();
    auto encryption = std::make_shared<FakeBackupEncryption>(false);
    IBackupRunner* runner = nullptr;
    TestMainFrame& frame = Open(RunnerParts(runner, MakeUiThreadBackupQuestions()));
    bool closePage = false;  // else the device goes while its page is open
    uint32_t recorded = 0;
    const std::wstring quitTitle = LoadLangString(L"CloseProgramTitle", L"UI");
    DeviceDialogs dialogs(
        [&](CWindowWnd& page) {
            if (closePage) runner_test::UiAnswerer::Type(L"")(page.GetHWND());
            else m_mux->Detach(recorded);
        },
        [&](CWindowWnd& window) {
            auto& box = dynamic_cast<CMessageDlg&>(window);
            const bool quit = box.m_pm.FindControl(L"caption")->GetText() == quitTitle;
            box.m_pm.SendNotify(box.m_pm.FindControl(quit ? L"btnClose" : L"btnYes"), L"click");
        });
    MainFrameProbe::EndEncryptionLeftOffWait(frame);
    ASSERT_TRUE(PumpUntil([&] { return dialogs.texts.size() == 1; }, 30)) << "the start's notice of Mia's iPhone";

    const uint32_t plain = Plug(ManifestScript());
    ASSERT_TRUE(PumpUntil([&] { return Page(L"tabBackup") == 3; }, 30));
    m_mux->Detach(plain);
    ASSERT_TRUE(PumpUntil([&] { return dialogs.texts.size() == 2; }, 30));
    EXPECT_EQ(dialogs.texts[1], LoadLangString(L"ConnectError", L"Message")) << "its encryption was never off";
    Click(L"btnClose");
    ASSERT_EQ(dialogs.texts.size(), 3u);
    EXPECT_EQ(dialogs.texts[2], CloseWarningOf(L"Mia's iPhone"));

    recorded = PlugRecordedDevice(encryption);
    ASSERT_TRUE(PumpUntil([&] { return dialogs.texts.size() == 4 && !dialogs.AnyOpen(); }, 60));
    EXPECT_EQ(dialogs.passwordPages.size(), 1u);
    EXPECT_EQ(dialogs.texts[3], FormatWithArguments(LoadLangString(L"ConnectErrorEncryptionOffAsk", L"Message"),
                                                         {std::wstring_view(L"\u2068Mia's iPhone\u2069")}));

    closePage = true;
    recorded = PlugRecordedDevice(encryption);
    // "Not now" settled before the device goes (one that goes as the page closes is asked
    // about again at its return).
    ASSERT_TRUE(PumpUntil([&] {
        return dialogs.passwordPages.size() == 2 && !dialogs.AnyOpen() &&
               runner->EncryptionOutlookOf(Utf8ToWide(kRecordedId)) == EncryptionOutlook::kMayStayOff;
    }, 60));
    m_mux->Detach(recorded);
    ASSERT_TRUE(PumpUntil([&] { return dialogs.texts.size() == 5; }, 30));
    EXPECT_EQ(dialogs.texts[4], FormatWithArguments(LoadLangString(L"ConnectErrorEncryptionOffLeft", L"Message"),
                                                         {std::wstring_view(L"\u2068Mia's iPhone\u2069")}));
    ASSERT_FALSE(dialogs.timedOut);
    EXPECT_EQ(encryption->Changes(), std::vector<std::string>{});
    EXPECT_NE(RecordText().find(kRecordedId), std::string::npos) << "kept for a later run";
}

// Device A, whose backup its unplug cut off with its encryption switched off (another device,
// B, plugged in during that backup), comes back while B is connected: B only connected and
// leaving before A or after it, or B backing up and that backup ending or cut off by B's
// unplug. A is switched back on each time, once, at its return, and that is said once, naming
// A: beside B's backup, which it neither waits for nor cuts, and which goes on.
TEST_F(fake_device_road, ADeviceBackBesideAnotherIsSwitchedOnOnceWhateverTheOtherDoes)
{
    enum class Other { kConnected, kBackupEnds, kGoesInItsBackup };
    struct BesideCase {
        const char* what;
        Other other;
        bool otherLeavesFirst;
    };
    const BesideCase cases[] = {
        {"B connected, B leaves first", Other::kConnected, true},
        {"B connected, A leaves first", Other::kConnected, false},
        {"B's backup runs and ends", Other::kBackupEnds, false},
        {"B goes in the middle of its backup", Other::kGoesInItsBackup, true},
    };
    const std::wstring restored = Told(L"EncryptionRestored");
    for (const BesideCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(RecordPath());
        auto encryption = std::make_shared<FakeBackupEncryption>(true);
        const FakeBackupScript script = EncryptingScript(encryption);
        IBackupRunner* runner = nullptr;
        TestMainFrame& frame = Open(RunnerParts(runner));
        std::vector<std::wstring> told;  // every box, answered
        WindowWatcher boxes([&](CWindowWnd* window) {
            auto* box = dynamic_cast<CMessageDlg*>(window);
            const std::wstring text = box != nullptr ? BoxText(box->GetHWND()) : std::wstring();
            if (text.empty()) return false;
            told.push_back(text);
            box->m_pm.SendNotify(box->m_pm.FindControl(L"btnYes"), L"click");
            return true;
        });

        // A's backup; B arrives during it, then A goes.
        Latch uploaded, goOn;
        auto plugged = std::make_shared<std::atomic<uint32_t>>(0);
        FakeBackupScript cut = script;
        cut.afterUpload = [&, plugged] {
            uploaded.Open();
            goOn.Wait();
            m_mux->Detach(*plugged);
        };
        *plugged = Plug(cut);
        ASSERT_TRUE(PumpUntil([&] { return Page(L"tabBackup") == 3; }, 30));
        Click(L"btnBackup");
        ASSERT_TRUE(PumpUntil([&] { return uploaded.Ready(); }, 60));
        Latch otherUploaded, otherGoesOn;
        FakeBackupScript otherScript = ManifestScript();
        otherScript.udid = kRecordedId;
        otherScript.afterUpload = [&] {
            otherUploaded.Open();
            otherGoesOn.Wait();
        };
        const uint32_t other = PlugNamed(otherScript, "Mia's iPhone");
        ASSERT_TRUE(PumpUntil([&] { return MainFrameProbe::AttachedDevices(frame) == 2; }, 30));
        goOn.Open();
        // A's unplug is told; B, alone now, is the device shown.
        ASSERT_TRUE(PumpUntil([&] {
            return !told.empty() && Page(L"tabBackup") == 3 && frame.GetDevice().UniqueDeviceID == Utf8ToWide(kRecordedId);
        }, 60));

        if (c.other != Other::kConnected) {
            Click(L"btnBackup");
            ASSERT_TRUE(PumpUntil([&] { return otherUploaded.Ready(); }, 60));
        }
        *plugged = Plug(script);  // A is back
        if (c.other != Other::kConnected) {
            ASSERT_TRUE(PumpUntil([&] { return !MayBeOff(*runner) && std::count(told.begin(), told.end(), restored) == 1; }, 60))
                << "A waited for B's backup";
            EXPECT_FALSE(otherGoesOn.Ready()) << "B's backup still runs";
            EXPECT_EQ(Page(L"tabBackup"), 4) << "the window stays with B's backup";
            if (c.other == Other::kGoesInItsBackup) m_mux->Detach(other);
            otherGoesOn.Open();
        }
        ASSERT_TRUE(PumpUntil([&] { return !MayBeOff(*runner) && std::count(told.begin(), told.end(), restored) == 1; }, 60));
        if (c.other == Other::kBackupEnds) ExpectScannedToTheEnd(frame);
        otherGoesOn.Open();
        if (c.otherLeavesFirst && c.other != Other::kGoesInItsBackup) m_mux->Detach(other);
        m_mux->Detach(*plugged);
        if (!c.otherLeavesFirst) m_mux->Detach(other);
        ASSERT_TRUE(PumpUntil([&] { return MainFrameProbe::AttachedDevices(frame) == 0; }, 30));
        // Past a switch of the encryption that would come late.
        PumpUntil([] { return false; }, 1);
        EXPECT_EQ(std::count(told.begin(), told.end(), restored), 1) << "said once";
        EXPECT_EQ(encryption->Changes(), (std::vector<std::string>{"off", "on:sesame"})) << "switched on once";
        EXPECT_EQ(RecordText().find(kFakeUdid), std::string::npos);
        DestroyWindow(m_hwnd);
        test::PumpPending();
        CUiMessageLoop::Get().TakeQuit();
    }
}

// A device that does not trust the computer yet: its prompt goes when it is unplugged, with
// the notice of the unplug, and the notice goes when the device comes back.
TEST_F(fake_device_road, TheTrustPromptGoesWithItsDeviceAndTheNoticeWithItsReturn)
{
    IBackupRunner* runner = nullptr;
    TestMainFrame& frame = Open(RunnerParts(runner));
    FakeDeviceProfile untrusted = StandardFakeDeviceProfile(kFakeUdid);
    untrusted.trust = FakeTrust::DialogPending;
    const uint32_t plugged = m_mux->Attach(std::make_shared<FakeDevice>(std::move(untrusted)));
    ASSERT_TRUE(PumpUntil([&] { return frame.GetPromptDialog() != nullptr; }, 30));
    auto* prompt = dynamic_cast<CPromptDlg*>(WindowFromHandle(frame.GetPromptDialog()->GetHWND()));
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->GetPage(), kPromptDeviceRefused);
    EXPECT_TRUE(prompt->IsWindowVisible());

    DeviceDialogs dialogs([](CWindowWnd&) {}, [&](CWindowWnd&) { Plug(ManifestScript()); });
    m_mux->Detach(plugged);
    ASSERT_TRUE(PumpUntil([&] { return dialogs.texts.size() == 1 && !dialogs.AnyOpen(); }, 40));
    ASSERT_FALSE(dialogs.timedOut) << "the notice outlived the device's return";
    EXPECT_FALSE(prompt->IsWindowVisible()) << "the prompt went with its device";
    EXPECT_EQ(dialogs.texts, std::vector<std::wstring>{LoadLangString(L"ConnectError", L"Message")});
    ASSERT_TRUE(PumpUntil([&] { return Page(L"tabBackup") == 3; }, 30));
    EXPECT_FALSE(prompt->IsWindowVisible());
}

// A device silent from its first lockdown request: once its arrival has gone unanswered for
// the bound (shortened here), its page says so and names it; the page goes with its unplug,
// and the device answering again at its return is read as usual.
TEST_F(fake_device_road, ASilentDeviceIsSaidNotToAnswerAndIsReadAtItsReturn)
{
    IBackupRunner* runner = nullptr;
    MainFrameParts parts = RunnerParts(runner);
    parts.deviceSilenceClock = m_plugInClock;
    TestMainFrame& frame = Open(std::move(parts));
    SilentDevice silent(kFakeUdid);
    const uint32_t plugged = m_mux->AttachTrusted(silent.device);
    CPromptDlg* prompt = nullptr;
    ASSERT_NO_FATAL_FAILURE(prompt = NoAnswerPage(frame, silent));
    EXPECT_EQ(prompt->GetPage(), kPromptDeviceNoAnswer);
    EXPECT_TRUE(prompt->IsWindowVisible());
    // Its texts are set once the window has been initialised.
    const std::wstring title = LoadLangString(L"PromptNoAnswerTitle", L"UI");
    EXPECT_TRUE(PumpUntil([&] { return prompt->m_pm.FindControl(L"txtTitle1")->GetText() == title; }, 10));
    const std::wstring text = prompt->m_pm.FindControl(L"txtText1")->GetText();
    EXPECT_NE(text.find(Utf8ToWide(kFakeUdid)), std::wstring::npos) << "the page names the device";
    EXPECT_EQ(prompt->m_pm.FindControl(L"txtHint1")->GetText(), LoadLangString(L"PromptNoAnswerHint", L"UI"));
    EXPECT_EQ(Page(L"tabBackup"), 0) << "a device that does not answer is no device known by its id alone";
    silent.Answer();

    DeviceDialogs dialogs([](CWindowWnd&) {}, [&](CWindowWnd&) { Plug(ManifestScript()); });
    m_mux->Detach(plugged);
    ASSERT_TRUE(PumpUntil([&] { return dialogs.texts.size() == 1 && !dialogs.AnyOpen(); }, 40));
    EXPECT_FALSE(prompt->IsWindowVisible()) << "the page went with its device";
    ASSERT_TRUE(PumpUntil([&] { return Page(L"tabBackup") == 3; }, 30));
    EXPECT_EQ(frame.GetDevice().UniqueDeviceID, Utf8ToWide(kFakeUdid));
}

// A device that answers nothing at its arrival, whose name the record of its encryption keeps
// or not: while it is read the start page says so; its notice names it as that record knows
// it, else by its id, and closes on Enter as every notice does; the page under it then says
// that the device does not answer, also while its notice's close has it read again, until it
// goes, and asks for a device once more.
void fake_device_road::ExpectSilentDeviceSaidUntilItGoes(const std::wstring& named)
{
    IBackupRunner* runner = nullptr;
    MainFrameParts parts = RunnerParts(runner);
    parts.deviceSilenceClock = m_plugInClock;
    TestMainFrame& frame = Open(std::move(parts));
    if (fs::exists(RecordPath())) {
        // The start's notice of the recorded device first, which a page would otherwise wait for.
        BoxAnswerer start;
        MainFrameProbe::EndEncryptionLeftOffWait(frame);
        ASSERT_TRUE(PumpUntil([&] { return !start.Texts().empty(); }, 30)) << "the start's notice";
    }
    const std::wstring connect = LoadLangString(L"ConnectTitle", L"UI");
    EXPECT_EQ(Find(L"labConnectTitle")->GetText(), connect);
    SilentDevice silent(kRecordedId);
    const uint32_t plugged = m_mux->AttachTrusted(silent.device);
    CPromptDlg* prompt = nullptr;
    ASSERT_NO_FATAL_FAILURE(prompt = NoAnswerPage(frame, silent));
    const std::wstring isolated = L"\u2068" + named + L"\u2069";
    const std::wstring text = FormatWithArguments(LoadLangString(L"PromptNoAnswerText", L"UI"), {std::wstring_view(isolated)});
    EXPECT_TRUE(PumpUntil([&] { return prompt->m_pm.FindControl(L"txtText1")->GetText() == text; }, 10))
        << WideToUtf8(prompt->m_pm.FindControl(L"txtText1")->GetText());

    test::PressKey(prompt->GetHWND(), VK_RETURN);
    test::PumpPending();
    EXPECT_FALSE(prompt->IsWindowVisible()) << "closed on Enter";
    EXPECT_EQ(Page(L"tabBackup"), 0);
    EXPECT_EQ(Find(L"labConnectTitle")->GetText(), LoadLangString(L"PromptNoAnswerTitle", L"UI"));
    EXPECT_EQ(Find(L"labConnectTip")->GetText(), text + L" " + LoadLangString(L"PromptNoAnswerHint", L"UI"));

    BoxAnswerer notices;
    m_mux->Detach(plugged);
    EXPECT_TRUE(PumpUntil([&] { return Find(L"labConnectTitle")->GetText() == connect; }, 30));
    EXPECT_EQ(Find(L"labConnectTip")->GetText(), LoadLangString(L"ConnectTip", L"UI"));
}

TEST_F(fake_device_road, ASilentDeviceThatItsRecordNamesIsSaidNotToAnswerByThatName)
{
    RecordDeviceOff();
    ExpectSilentDeviceSaidUntilItGoes(L"Mia's iPhone");
}

TEST_F(fake_device_road, ASilentDeviceWithoutARecordIsSaidNotToAnswerByItsId)
{
    ExpectSilentDeviceSaidUntilItGoes(Utf8ToWide(kRecordedId));
}

// The notice that a device's encryption is back on: the page under it no longer says that
// the program is switching it on.
TEST_F(fake_device_road, UnderTheNoticeOfEncryptionBackOnNoSwitchIsSaidUnderWay)
{
    auto encryption = std::make_shared<FakeBackupEncryption>(true);
    const FakeBackupScript script = EncryptingScript(encryption);
    IBackupRunner* runner = nullptr;
    ASSERT_NO_FATAL_FAILURE(CutBackupLeavingEncryptionOff(script, runner, 0));
    // Its return only once the window has seen it go: a device back before its removal was
    // handled never left, for the window.
    ASSERT_TRUE(PumpUntil([&] { return Page(L"tabBackup") == 0; }, 60));

    const std::wstring restored = Told(L"EncryptionRestored");
    std::optional<std::wstring> noteUnderNotice;
    std::vector<std::wstring> others;  // the boxes before it
    std::chrono::steady_clock::time_point seen;
    WindowWatcher boxes([&](CWindowWnd* window) {
        auto* box = dynamic_cast<CMessageDlg*>(window);
        CControlUI* context = box != nullptr ? box->m_pm.FindControl(L"context") : nullptr;
        if (context == nullptr || context->GetText().empty()) return false;
        if (context->GetText() != restored) {
            others.push_back(context->GetText());
            box->m_pm.SendNotify(box->m_pm.FindControl(L"btnYes"), L"click");
            return true;
        }
        // The page may follow a moment after the notice (later on a loaded machine); a page
        // that still says so after a long while says what is no longer true.
        if (seen == std::chrono::steady_clock::time_point{}) seen = std::chrono::steady_clock::now();
        const bool said = Shown(L"encryptionStateNote");
        if (said && std::chrono::steady_clock::now() - seen < std::chrono::seconds(60)) return false;
        noteUnderNotice = said ? Find(L"encryptionStateNote")->GetText() : std::wstring();
        box->m_pm.SendNotify(box->m_pm.FindControl(L"btnYes"), L"click");
        return true;
    });
    Plug(script);
    ASSERT_TRUE(PumpUntil([&] { return noteUnderNotice.has_value(); }, 300))
        << "other boxes: " << others.size() << (others.empty() ? "" : ", the last: " + WideToUtf8(others.back()));
    EXPECT_EQ(*noteUnderNotice, L"");
    EXPECT_TRUE(encryption->IsOn());
    EXPECT_FALSE(MayBeOff(*runner));
}

// A program that cannot hold its device connections (the connect hook not exported) reads
// nothing of a device plugged in: nothing connects to it, and the box of a program whose
// device library cannot be loaded says so.
TEST_F(fake_device_road, WithoutTheConnectHookAnArrivingDeviceIsNotRead)
{
    IBackupRunner* runner = nullptr;
    MainFrameParts parts = RunnerParts(runner);
    parts.connectHookInPlace = [] { return false; };
    Open(std::move(parts));
    DeviceDialogs dialogs([](CWindowWnd&) {}, [](CWindowWnd& box) { box.Close(); });
    auto device = std::make_shared<FakeDevice>(StandardFakeDeviceProfile(kFakeUdid));
    m_mux->AttachTrusted(device);
    ASSERT_TRUE(PumpUntil([&] { return dialogs.texts.size() == 1 && !dialogs.AnyOpen(); }, 40));
    EXPECT_EQ(dialogs.texts, std::vector<std::wstring>{LoadLangString(L"LowOS", L"Message")});
    EXPECT_EQ(device->ConnectionsClaimed(), 0) << "the device was connected to";
    EXPECT_EQ(Page(L"tabBackup"), 0) << "a device not read is no device known by its id alone";
}

// usbmuxd starts when the first device is plugged in, after the program.
TEST_F(fake_device_road, AUsbmuxdStartedAfterTheWindowBringsItsDevice)
{
    m_mux.reset();
    const std::string path = m_folder.Path() + "/later/usbmuxd";
    ::setenv("USBMUXD_SOCKET_ADDRESS", ("UNIX:" + path).c_str(), 1);
    TestMainFrame& frame = Open(Parts());
    PumpUntil([] { return false; }, 1);
    fs::create_directories(m_folder.Path() + "/later");
    m_mux = std::make_unique<FakeUsbmuxd>(path);
    ASSERT_TRUE(m_mux->IsListening());
    Plug(ManifestScript());
    ASSERT_TRUE(PumpUntil([&] { return Page(L"tabBackup") == 3; }, 30));
    EXPECT_EQ(frame.GetDevice().UniqueDeviceID, Utf8ToWide(kFakeUdid));
}

// The window's end cuts the read of a device's facts short instead of waiting for it (a
// device that answers nothing would hold it): the request in flight may still be answered by
// the device, but nothing more is asked of it afterwards (the read of the first value takes
// half a second here).
TEST_F(fake_device_road, TheWindowsEndCutsTheReadOfADevicesFacts)
{
    Open(Parts());
    struct Reads {
        std::atomic<bool> started{false};
        std::atomic<int> answered{0};
    };
    const auto reads = std::make_shared<Reads>();
    FakeDeviceProfile profile = StandardFakeDeviceProfile(kFakeUdid);
    profile.liveValue = [reads](const std::string&, const std::string&) -> plist_t {
        if (!reads->started.exchange(true)) std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ++reads->answered;
        return nullptr;
    };
    m_mux->AttachTrusted(std::make_shared<FakeDevice>(std::move(profile)));
    ASSERT_TRUE(PumpUntil([&] { return reads->started.load(); }, 30));
    DestroyWindow(m_hwnd);
    const int answeredAtTheEnd = reads->answered.load();
    PumpUntil([] { return false; }, 1);
    EXPECT_LE(reads->answered.load(), answeredAtTheEnd + 1) << "the device was still read after the window's end";
}

TEST_F(fake_device_road, BackupsOnTheComputerAreListedOpenedDecryptedAndScanned)
{
    WriteComputerBackups();
    TestMainFrame& frame = OpenBackupList();
    ASSERT_EQ(dynamic_cast<CListUI*>(Find(L"listBackup"))->GetCount(), 2);

    BoxAnswerer boxes;
    OpenListed(kPlainId);
    EXPECT_EQ(Page(L"tabBackup"), 3);
    Click(L"btnBackup");
    ASSERT_TRUE(PumpUntil([&] { return Page(L"tabMain") == 1 || !boxes.Texts().empty(); }, 30));
    EXPECT_FALSE(frame.IsBackupDone());  // no device backup was made
    EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{});
    ExpectScannedToTheEnd(frame);
    Click(L"btnGoBack");
    EXPECT_EQ(Page(L"tabBackup"), 1);

    // The password dialog: cancelled first, then answered.
    PasswordAnswerer password;
    OpenListed(kEncryptedId);
    EXPECT_EQ(password.Taken(), 1);
    EXPECT_EQ(Page(L"tabBackup"), 1);  // back at the start, in the list
    password.password = L"secret";
    OpenListed(kEncryptedId);
    ASSERT_EQ(password.Taken(), 2);
    EXPECT_EQ(Page(L"tabBackup"), 3);
    const DeviceConnectInfo& opened = frame.GetBackup();
    EXPECT_EQ(opened.encrypted, 1);
    EXPECT_TRUE(opened.backupFolder.starts_with(Utf8ToWide(Drive().string())));
    EXPECT_TRUE(fs::exists(WideToUtf8(opened.backupFolder) + "Manifest.db"));
    Click(L"btnBackup");
    ASSERT_TRUE(PumpUntil([&] { return Page(L"tabMain") == 1; }, 30));
    ExpectScannedToTheEnd(frame);
}

// Another program's start-up leaves the decrypted copy in use alone. A copy removed all the
// same (by hand) is told as removed, never as a damaged backup, and decrypted again on the
// person's word.
TEST_F(fake_device_road, ARemovedDecryptedCopyIsDecryptedAgainOnThePersonsWord)
{
    WriteComputerBackups();
    TestMainFrame& frame = OpenBackupList();
    PasswordAnswerer password;
    password.password = L"secret";
    OpenListed(kEncryptedId);
    ASSERT_EQ(Page(L"tabBackup"), 3);
    const std::string copy = WideToUtf8(frame.GetBackup().backupRoot);
    DeleteDecryptWorkFolders(TestDecryptDrive(Drive().string() + "/"));
    ASSERT_TRUE(fs::exists(copy + kEncryptedId + "/Manifest.db")) << "deleted while in use";

    fs::remove_all(copy);
    BoxAnswerer boxes;
    Click(L"btnBackup");
    ASSERT_TRUE(PumpUntil([&] { return password.Taken() == 2 && Page(L"tabBackup") == 3; }, 30));
    EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{LoadLangString(L"DecryptCopyRemoved", L"Message")});
    EXPECT_NE(WideToUtf8(frame.GetBackup().backupRoot), copy);
    EXPECT_TRUE(fs::exists(WideToUtf8(frame.GetBackup().backupFolder) + "Manifest.db"));
    Click(L"btnBackup");
    ASSERT_TRUE(PumpUntil([&] { return Page(L"tabMain") == 1; }, 30));
    ExpectScannedToTheEnd(frame);
}

// The decrypted copy is plaintext of an encrypted backup: a copy a crashed run left goes at
// the start, the copy in use when another backup is opened and when the program ends.
TEST_F(fake_device_road, NoDecryptedCopyOutlivesItsUse)
{
    WriteComputerBackups();
    fs::create_directories(DecryptWorkFolder() / kEncryptedId);
    std::ofstream(DecryptWorkFolder() / kEncryptedId / "Manifest.db") << "plaintext of the last run";
    TestMainFrame& frame = OpenBackupList();
    EXPECT_FALSE(fs::exists(DecryptWorkFolder())) << "left by a crash, deleted at the start";

    PasswordAnswerer password;
    password.password = L"secret";
    auto openEncrypted = [&] {
        OpenListed(kEncryptedId);
        ASSERT_EQ(Page(L"tabBackup"), 3);
        ASSERT_TRUE(fs::exists(WideToUtf8(frame.GetBackup().backupFolder) + "Manifest.db"));
        ASSERT_TRUE(WideToUtf8(frame.GetBackup().backupFolder).starts_with(DecryptWorkFolder().string()));
    };
    openEncrypted();
    Click(L"btnGobackBackupList");
    OpenListed(kPlainId);
    EXPECT_EQ(Page(L"tabBackup"), 3);
    EXPECT_FALSE(fs::exists(DecryptWorkFolder())) << "another backup was opened";

    Click(L"btnGobackBackupList");
    openEncrypted();
    EXPECT_EQ(password.Taken(), 2);
    DestroyWindow(m_hwnd);
    test::PumpPending();
    EXPECT_FALSE(fs::exists(DecryptWorkFolder())) << "the program ended";
}

}  // namespace
}  // namespace mainframe_test
