// The road's commands: the types to scan, starting a backup or an analysis, the recovery
// source, opening a backup on the computer, the backup list, pausing and stopping the scan,
// going back to the start and closing the program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "platform/testing/scoped_drive_table.h"
#include "platform/testing/scoped_temp_folder.h"
#include "backup/local/backup_date.h"
#include "backup/decrypt/decrypt_process_dlg.h"
#include "backup/runner/backup_drives.h"
#include "device/device_facts.h"
#include "foundation/language/language_text.h"
#include "foundation/settings/data_folders.h"
#include "foundation/text/format_arguments.h"
#include "foundation/settings/window_messages.h"
#include "foundation/ui/message_box.h"
#include "foundation/ui/message_dlg.h"
#include "platform/duilib/controls/label.h"
#include "platform/duilib/controls/list.h"
#include "platform/registry/registry.h"
#include "scan/data_type.h"
#include "ui/mainframe/tests/backup_folders.h"
#include "ui/mainframe/tests/main_frame_fixture.h"

namespace mainframe_test {
namespace {

namespace fs = std::filesystem;

const wchar_t* const kTypeBoxes[] = {
    L"checkType-SMS",        L"checkType-CallHistory", L"checkType-AddressBook", L"checkType-BookMark",
    L"checkType-Reminder",   L"checkType-Memo",        L"checkType-Calendar",    L"checkType-Photo",
    L"checkType-Video",      L"checkType-SmsAttach",   L"checkType-MemoAttach",  L"checkType-Voice",
    L"checkType-WxAddressBook", L"checkType-WxChat",   L"checkType-WxAttach",    L"checkType-WaChat",
    L"checkType-WaAttach",
};

class MainFrameCommands : public MainFrameTest {
protected:
    MainFrameParts QuietParts(std::string scanLibrary = "/nonexistent/ScanManager.so")
    {
        MainFrameParts parts = Parts();
        parts.scanLibraryPath = std::move(scanLibrary);
        return parts;
    }
    void ConnectDevice()
    {
        auto info = std::make_unique<DeviceConnectInfo>();
        info->device = reinterpret_cast<void*>(std::uintptr_t{0x5A});
        info->DeviceName = L"Mia's iPhone";
        info->UniqueDeviceID = L"00008030001a2b3c4d5e6f00112233445566aabb";
        PostPayload(m_hwnd, WM_DEVICE_INFO, std::move(info));
        test::PumpPending();
    }
    void Select(const wchar_t* option)
    {
        static_cast<COptionUI*>(Find(option))->Activate();
        test::PumpPending();
    }
    std::uint32_t Mask() { return m_frame->GetDataTypeNames().selectedTypes; }

    ScopedTempFolder m_folder;
};

TEST_F(MainFrameCommands, TheTypeBoxesKeepTheScanMaskAndSelectAllFollowsThemBothWays)
{
    Open(QuietParts()).ShowDataTypePage();
    ASSERT_EQ(Mask(), AllDataTypes);
    ASSERT_TRUE(Checked(L"checkScanAll"));
    // Each type unticked in turn, then ticked again in turn: "Select all" is ticked exactly
    // while all seventeen are.
    std::uint32_t expected = AllDataTypes;
    for (const bool ticking : {false, true}) {
        for (int i = 0; i < 17; ++i) {
            Click(kTypeBoxes[i]);
            expected = ticking ? expected | (1u << i) : expected & ~(1u << i);
            EXPECT_EQ(Mask(), expected) << i;
            EXPECT_EQ(Checked(L"checkScanAll"), expected == AllDataTypes) << i << " ticking " << ticking;
        }
    }
    // One type off and on again, from a full tick.
    Click(L"checkType-Voice");
    EXPECT_FALSE(Checked(L"checkScanAll"));
    Click(L"checkType-Voice");
    EXPECT_TRUE(Checked(L"checkScanAll"));
    Click(L"checkScanAll");
    EXPECT_FALSE(Checked(L"checkScanAll"));
    EXPECT_EQ(Mask(), 0u);
    for (const wchar_t* box : kTypeBoxes) EXPECT_FALSE(Checked(box)) << WideToUtf8(box);
    Click(L"checkScanAll");
    EXPECT_EQ(Mask(), AllDataTypes);
    for (const wchar_t* box : kTypeBoxes) EXPECT_TRUE(Checked(box)) << WideToUtf8(box);

    // A control of a type layout that is no type box changes nothing.
    auto* layout = dynamic_cast<CContainerUI*>(Find(L"DataTypeSecond"));
    auto* label = new CLabelUI();
    label->SetName(L"labNote");
    layout->Add(label);
    m_frame->m_pm.SendNotify(label, L"click");
    EXPECT_EQ(Mask(), AllDataTypes);
}

TEST_F(MainFrameCommands, StartingABackupTakesTheDeviceAndTheEngineChosen)
{
    Open(QuietParts()).ShowDataTypePage();
    // Nothing ticked: the box, whatever was backed up before.
    Click(L"checkScanAll");
    {
        BoxAnswerer boxes;
        Click(L"btnBackup");
        ASSERT_TRUE(PumpUntil([&] { return !boxes.Texts().empty(); }));
        EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{LoadLangString(L"NoSelectType", L"Message")});
    }
    EXPECT_EQ(m_log->Count("StartEngineBackup"), 0);
    Click(L"checkScanAll");

    theCurrentDevice.backupRoot = L"/earlier/";
    ConnectDevice();
    Click(L"btnBackup");
    EXPECT_EQ(m_log->Count("StartEngineBackup"), 1);
    EXPECT_EQ(Page(L"tabBackup"), 4);
    EXPECT_FALSE(Shown(L"RecoverySource"));
    EXPECT_TRUE(Shown(L"backupProgress"));
    EXPECT_FALSE(Shown(L"backupiTunesGif"));
    EXPECT_TRUE(Shown(L"backupTipText"));
    EXPECT_EQ(theCurrentDevice.DeviceName, L"Mia's iPhone");
    EXPECT_EQ(theCurrentDevice.backupRoot, L"/earlier/");  // the device's record brings no folders

    // Apple's backup tool instead of the own engine, by the remote settings.
    m_sandbox->WriteUserFile("cd.dat", "[Config]\niMobile=0\n");
    m_frame->ShowDataTypePage();
    Click(L"btnBackup");
    EXPECT_EQ(m_log->Count("StartAppleToolBackup"), 1);
    EXPECT_TRUE(Shown(L"backupiTunesGif"));
    EXPECT_FALSE(Shown(L"backupProgress"));
}

TEST_F(MainFrameCommands, TheRecoverySourceChoosesThePageAndTheMarks)
{
    LoadDeviceLibrary();
    WriteBackupFolder(fs::path(m_folder.Path()) / "backups" / "dev1", {});
    struct Case {
        const wchar_t* option;
        bool device;
        bool tool;
        bool openBackup;
        int page;
        bool iPhoneMark;
    };
    const Case cases[] = {
        {L"iPhone-Recovery", false, true, false, 0, true},   {L"iPhone-Recovery", false, false, false, 5, true},
        {L"iPhone-Recovery", true, true, false, 3, true},    {L"iTunes-Recovery", false, true, false, 1, false},
        {L"iTunes-Recovery", false, true, true, 3, false},   {L"iClound-Recovery", true, true, false, 2, false},
    };
    for (const Case& c : cases) {
        TestMainFrame& frame = Open(Parts(c.tool ? L"/usr/bin/idevicebackup2" : L""));
        if (c.device) ConnectDevice();
        if (c.openBackup) {
            Select(L"iTunes-Recovery");
            frame.nextFolder = Utf8ToWide((fs::path(m_folder.Path()) / "backups" / "dev1").string());
            Click(L"btnOpenBackup");
            ASSERT_EQ(Page(L"tabBackup"), 3);
            Select(L"iPhone-Recovery");
        }
        Select(c.option);
        const std::string label = WideToUtf8(c.option) + (c.device ? " device" : "") + (c.openBackup ? " open" : "");
        EXPECT_EQ(Page(L"tabBackup"), c.page) << label;
        EXPECT_EQ(Checked(L"iPhone-Selected"), c.iPhoneMark) << label;
        EXPECT_EQ(Checked(L"iTunes-Selected"), !c.iPhoneMark) << label;
        EXPECT_EQ(Shown(L"btnGobackBackupList"), c.page == 3 && frame.GetMode() == kModeLocalBackup) << label;
        DestroyWindow(m_hwnd);
        CUiMessageLoop::Get().TakeQuit();
    }
}

TEST_F(MainFrameCommands, AFolderThatIsNoDevicesBackupIsRefused)
{
    LoadDeviceLibrary();
    const fs::path backups = fs::path(m_folder.Path()) / "backups";
    WriteBackupFolder(backups / "00008030001a2b3c4d5e6f00112233445566aabb", {});
    TestMainFrame& frame = Open(QuietParts());
    Select(L"iTunes-Recovery");
    struct Case {
        std::string picked;  // empty: cancelled
        bool refused;
    };
    const Case cases[] = {
        {"", false},
        {"/", true},
        {backups.string(), true},  // the folder of several backups has no Manifest.plist
        {(backups / "missing").string(), true},
        {(backups / "00008030001a2b3c4d5e6f00112233445566aabb").string() + "/", false},
    };
    for (const Case& c : cases) {
        frame.nextFolder = Utf8ToWide(c.picked);
        BoxAnswerer boxes;
        Click(L"btnOpenBackup");
        ASSERT_TRUE(PumpUntil([&] { return !c.refused || !boxes.Texts().empty(); }));
        EXPECT_EQ(boxes.Texts(), c.refused ? std::vector<std::wstring>{LoadLangString(L"ErrBackup", L"Message")}
                                           : std::vector<std::wstring>{})
            << c.picked;
    }
    EXPECT_EQ(frame.pickerTitles.back(), LoadLangString(L"ChoosePath", L"UI"));
    // The good folder is open: its facts, and the data-type page with the way back.
    const DeviceConnectInfo& backup = frame.GetBackup();
    EXPECT_EQ(backup.UniqueDeviceID, L"00008030001a2b3c4d5e6f00112233445566aabb");
    EXPECT_EQ(backup.DeviceName, L"Mia's iPhone");
    EXPECT_EQ(backup.ProductVersion, L"16.1");
    EXPECT_EQ(backup.backupRoot, Utf8ToWide(backups.string()) + L"/");
    EXPECT_EQ(backup.backupFolder, Utf8ToWide((backups / "00008030001a2b3c4d5e6f00112233445566aabb").string()) + L"/");
    EXPECT_EQ(backup.encrypted, 0);
    EXPECT_EQ(Page(L"tabBackup"), 3);
    EXPECT_TRUE(Shown(L"btnGobackBackupList"));
    // Opened once, listed from now on; the list closes the open backup.
    Click(L"btnGobackBackupList");
    EXPECT_EQ(Page(L"tabBackup"), 1);
    EXPECT_EQ(frame.GetBackup().UniqueDeviceID, L"");
    auto* list = dynamic_cast<CListUI*>(Find(L"listBackup"));
    ASSERT_EQ(list->GetCount(), 1);
    CControlUI* row = list->GetItemAt(0);
    auto text = [&](const wchar_t* name) { return frame.m_pm.FindSubControlByName(row, name)->GetText(); };
    EXPECT_EQ(text(L"Name"), L"Mia's iPhone");
    EXPECT_EQ(text(L"SN"), L"F2LX1234");
    EXPECT_FALSE(text(L"Date").empty());
    EXPECT_EQ(text(L"btnSelectBackup"), LoadLangString(L"BtnSelectBackup", L"UI"));
}

// The list shows each backup's own date, with two digits for every part of the time; the
// folder's time only where Info.plist has no date. It is read again each time it is shown.
TEST_F(MainFrameCommands, TheBackupListShowsEachBackupsOwnDateAndIsReadAgain)
{
    LoadDeviceLibrary();
    UtcTime utc;
    const fs::path root = fs::path(m_folder.Path()) / "config" / "Apple Computer" / "MobileSync" / "backup";
    ::setenv("XDG_CONFIG_HOME", (fs::path(m_folder.Path()) / "config").c_str(), 1);
    InitDataFolders();
    struct Case {
        std::string id;
        std::optional<std::string> lastBackupDate;
        std::string shown;  // empty: the folder's time
    };
    const Case cases[] = {
        {std::string(40, 'a'), "2019-05-03T20:15:07Z", "2019/5/3 20:15:07"},
        {std::string(40, 'b'), "2021-01-01T01:02:03Z", "2021/1/1 01:02:03"},
        {std::string(40, 'c'), "2023-11-09T09:00:00Z", "2023/11/9 09:00:00"},
        {std::string(40, 'd'), "", ""},
        {std::string(40, 'e'), std::nullopt, ""},
    };
    // Copied long after it was made: the folder's times are the copy's.
    const timespec copied[2] = {{1700000000, 0}, {1700000000, 0}};
    for (const Case& c : cases) {
        WriteBackupFolder(root / c.id,
                          BackupFacts{.serialNumber = c.id.substr(0, 4), .lastBackupDate = c.lastBackupDate});
        ASSERT_EQ(utimensat(AT_FDCWD, (root / c.id / "Manifest.plist").c_str(), copied, 0), 0);
    }
    TestMainFrame& frame = Open(QuietParts());
    auto* list = dynamic_cast<CListUI*>(Find(L"listBackup"));
    const auto rows = [&] {
        std::vector<std::pair<std::wstring, std::wstring>> shown;
        for (int i = 0; i < list->GetCount(); ++i) {
            CControlUI* row = list->GetItemAt(i);
            shown.emplace_back(frame.m_pm.FindSubControlByName(row, L"SN")->GetText(),
                               frame.m_pm.FindSubControlByName(row, L"Date")->GetText());
        }
        return shown;
    };
    Select(L"iTunes-Recovery");
    std::vector<std::pair<std::wstring, std::wstring>> expected;
    for (const Case& c : cases) {
        std::time_t fileTime = 0;
        ASSERT_TRUE(ManifestFileTime((root / c.id / "Manifest.plist").string(), fileTime));
        expected.emplace_back(Utf8ToWide(c.id.substr(0, 4)),
                              Utf8ToWide(c.shown.empty() ? FormatBackupDate(fileTime) : c.shown));
    }
    EXPECT_EQ(rows(), expected);

    // A backup made while the program runs, and one deleted: the list follows when shown again.
    WriteBackupFolder(root / std::string(40, 'f'),
                      BackupFacts{.serialNumber = "ffff", .lastBackupDate = "2024-02-29T23:59:59Z"});
    fs::remove_all(root / cases[0].id);
    expected.erase(expected.begin());
    expected.emplace_back(L"ffff", L"2024/2/29 23:59:59");
    Select(L"iPhone-Recovery");
    Select(L"iTunes-Recovery");
    EXPECT_EQ(rows(), expected);
}

// A backup whose file list cannot be read says so, and which file it is, and leads back to
// the backup list, where another can be chosen; one damaged part-way is scanned for the
// files listed before the damage, and says that too.
TEST_F(MainFrameCommands, ADamagedFileListIsNamedInTheBox)
{
    LoadDeviceLibrary();
    const fs::path backups = fs::path(m_folder.Path()) / "backups";
    std::vector<backup_builder::ManifestDbFile> files;
    for (int i = 0; i < 1000; ++i) files.push_back({"", "HomeDomain", "Library/Notes/file" + std::to_string(i), 100});
    const auto text = [](const wchar_t* key, const wchar_t* file) {
        return FormatWithArguments(LoadLangString(key, L"Message"), {std::wstring_view(file)});
    };
    struct Case {
        const char* name;
        const char* version;
        std::function<void(const fs::path&)> damage;
        std::wstring box;
        int mainPage;  // 1: the result view
    };
    const Case cases[] = {
        {"whole", "16.1", [&](const fs::path& f) { ASSERT_TRUE(backup_builder::WriteManifestDb(f, files)); }, L"", 1},
        {"damaged part-way", "16.1",
         [&](const fs::path& f) {
             ASSERT_TRUE(backup_builder::WriteManifestDb(f, files));
             ASSERT_TRUE(backup_builder::DamageAMiddleLeafPage(f / "Manifest.db"));
         },
         text(L"BackupFileListPartial", L"Manifest.db"), 1},
        {"cut to 1,000 bytes", "16.1",
         [&](const fs::path& f) {
             ASSERT_TRUE(backup_builder::WriteManifestDb(f, files));
             fs::resize_file(f / "Manifest.db", 1000);
         },
         text(L"BackupFileListDamaged", L"Manifest.db"), 0},
        {"no files", "16.1", [](const fs::path&) {}, text(L"BackupFileListDamaged", L"Manifest.db"), 0},
        {"no database", "16.1", [](const fs::path& f) { backup_builder::WriteFile(f / "Manifest.db", "Files\n"); },
         text(L"BackupFileListDamaged", L"Manifest.db"), 0},
        {"missing", "16.1", [](const fs::path& f) { fs::remove(f / "Manifest.db"); },
         text(L"BackupFileListDamaged", L"Manifest.db"), 0},
        {"a folder in its place", "16.1",
         [](const fs::path& f) {
             fs::remove(f / "Manifest.db");
             fs::create_directory(f / "Manifest.db");
         },
         text(L"BackupFileListDamaged", L"Manifest.db"), 0},
        {"before iOS 10", "9.3.5", [](const fs::path& f) { backup_builder::WriteFile(f / "Manifest.mbdb", "mbdb"); },
         text(L"BackupFileListDamaged", L"Manifest.mbdb"), 0},
    };
    int index = 0;
    for (const Case& c : cases) {
        const fs::path folder = backups / std::to_string(index++) / "00008030001a2b3c4d5e6f00112233445566aabb";
        WriteBackupFolder(folder, BackupFacts{.productVersion = c.version});
        c.damage(folder);
        TestMainFrame& frame = Open(QuietParts());
        Select(L"iTunes-Recovery");
        frame.nextFolder = Utf8ToWide(folder.string());
        Click(L"btnOpenBackup");
        BoxAnswerer boxes;
        Click(L"btnBackup");
        ASSERT_TRUE(PumpUntil([&] { return Page(L"tabMain") == 1 || !boxes.Texts().empty(); })) << c.name;
        ASSERT_TRUE(PumpUntil([&] { return c.box.empty() || !boxes.Texts().empty(); })) << c.name;
        test::PumpPending();
        EXPECT_EQ(boxes.Texts(), c.box.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{c.box})
            << c.name;
        EXPECT_EQ(Page(L"tabMain"), c.mainPage) << c.name;
        if (c.mainPage == 0) {
            EXPECT_EQ(Page(L"tabBackup"), 1) << c.name << ": the backup list";
        }
        DestroyWindow(m_hwnd);
        CUiMessageLoop::Get().TakeQuit();
    }
}

// A cancelled password leads back to the start page, which empties the backup list while
// the click on one of its rows is still being handled: the row goes only after the click
// (the freed row would show under AddressSanitizer).
TEST_F(MainFrameCommands, ACancelledPasswordOfAListedBackupGoesBackToTheStart)
{
    LoadDeviceLibrary();
    const fs::path root = fs::path(m_folder.Path()) / "config" / "Apple Computer" / "MobileSync" / "backup";
    WriteBackupFolder(root / "0123456789abcdef0123456789abcdef01234567", BackupFacts{.encrypted = true});
    ::setenv("XDG_CONFIG_HOME", (fs::path(m_folder.Path()) / "config").c_str(), 1);
    InitDataFolders();
    TestMainFrame& frame = Open(QuietParts());
    Select(L"iTunes-Recovery");
    auto* list = dynamic_cast<CListUI*>(Find(L"listBackup"));
    ASSERT_EQ(list->GetCount(), 1);
    EXPECT_EQ(frame.m_pm.FindSubControlByName(list->GetItemAt(0), L"Name")->GetText(),
              FormatWithArguments(LoadLangString(L"iTunesItemTitle2", L"UI"), {std::wstring_view(L"Mia's iPhone")}));
    WindowWatcher cancel([](CWindowWnd* window) {
        auto* dialog = dynamic_cast<CDecryptProcessDlg*>(window);
        CControlUI* close = dialog != nullptr ? dialog->m_pm.FindControl(L"btnClose") : nullptr;
        if (close == nullptr || close->GetPos().right == 0) return false;
        dialog->m_pm.SendNotify(close, L"click");
        return true;
    });
    auto* select = dynamic_cast<CButtonUI*>(frame.m_pm.FindSubControlByName(list->GetItemAt(0), L"btnSelectBackup"));
    select->Activate();
    test::PumpPending();
    EXPECT_EQ(cancel.Taken(), 1);
    EXPECT_EQ(Page(L"tabMain"), 0);
    EXPECT_EQ(Page(L"tabBackup"), 1);
    EXPECT_EQ(frame.GetMode(), kModeLocalBackup);
    EXPECT_TRUE(frame.IsScanCancelled());
    // The list was built anew.
    ASSERT_EQ(list->GetCount(), 1);
    EXPECT_NE(list->GetItemAt(0), nullptr);
}

TEST_F(MainFrameCommands, ClosingStopsTheBackupToolAndTheScanOnlyWhenTheUserAgrees)
{
    TestMainFrame& frame = Open(QuietParts());
    {
        BoxAnswerer no(L"btnClose");
        Click(L"btnClose");
        ASSERT_TRUE(PumpUntil([&] { return !no.Texts().empty(); }));
        EXPECT_EQ(no.Texts(), std::vector<std::wstring>{LoadLangString(L"CloseProgram", L"UI")});
    }
    EXPECT_TRUE(::IsWindow(m_hwnd));
    EXPECT_EQ(m_log->Count("StopAppleBackup"), 0);
    (void)frame;
    BoxAnswerer yes;
    Click(L"btnClose");
    ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(m_hwnd); }));
    EXPECT_EQ(m_log->Count("StopAppleBackup"), 1);
    EXPECT_EQ(m_log->resets, 1);
}

// A drive of the machine the tests run on, with the work folders the program leaves there: a
// device backup and a decrypted copy a crashed run left. Listed before the fixture makes its
// own user environment, it is what every test would find if that environment let the
// machine's drives through; nothing in it may change.
class MachineDrive : public MainFrameCommands {
protected:
    static constexpr char kMachineDevice[] = "00008101000a1b2c3d4e5f60718293a4b5c6d7e8";

    void SetUp() override
    {
        m_machine.AddDrive(m_root.Path());
        const fs::path backup = fs::path(m_root.Path()) / kBackupWorkFolderName / kMachineDevice;
        WriteBackupFolder(backup, {.deviceName = "The machine's iPhone"});
        std::ofstream(backup / "Manifest.db") << "a real backup";
        std::ofstream(backup / "Status.plist") << "finished";
        const fs::path copy = fs::path(m_root.Path()) / kDecryptWorkFolderName / kMachineDevice;
        fs::create_directories(copy);
        std::ofstream(copy / "Manifest.db") << "plaintext";
        // The drive list shows the machine's drive until the fixture's own environment.
        ASSERT_EQ(FindTempBackupRoot(SystemBackupDrives(), Utf8ToWide(kMachineDevice)),
                  Utf8ToWide(m_root.File(kBackupWorkFolderName)));
        m_before = Snapshot();
        MainFrameCommands::SetUp();
    }
    void TearDown() override
    {
        MainFrameCommands::TearDown();
        EXPECT_EQ(Snapshot(), m_before);
    }

    // Every entry under the drive's root with its content and modification time.
    std::map<std::string, std::string> Snapshot() const
    {
        std::map<std::string, std::string> entries;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(m_root.Path())) {
            struct stat info {};
            lstat(entry.path().c_str(), &info);
            entries[entry.path().string()] = std::to_string(info.st_mtim.tv_sec) + "." +
                                             std::to_string(info.st_mtim.tv_nsec) + " " +
                                             (entry.is_regular_file() ? ScopedTempFolder::Read(entry.path()) : "");
        }
        return entries;
    }

    ScopedTempFolder m_root;
    ScopedDriveTable m_machine;
    std::map<std::string, std::string> m_before;
};

// The main window's start-up clean-up, its list of backups on the computer, the backup
// runner's drive choice and earlier-backup lookup and the decryption's clean-up and drive
// choice, all over the drive list, see the fixture's own drive only.
TEST_F(MachineDrive, ItsWorkFoldersAreNeitherListedNorTouchedByTheFixtures)
{
    LoadDeviceLibrary();
    MainFrameParts parts = QuietParts();
    parts.decryptDrives = std::make_shared<SystemDecryptDrives>();
    Open(std::move(parts));
    Select(L"iTunes-Recovery");
    EXPECT_EQ(dynamic_cast<CListUI*>(Find(L"listBackup"))->GetCount(), 0);

    const std::wstring device = Utf8ToWide(kMachineDevice);
    const std::string ownDrive = m_sandbox->Drive();
    EXPECT_EQ(FindTempBackupRoot(SystemBackupDrives(), device), L"");
    EXPECT_EQ(ChooseBackupDrive(SystemBackupDrives(), device, 1), Utf8ToWide(ownDrive + "/" + kBackupWorkFolderName));
    EXPECT_EQ(ChooseDecryptDrive(SystemDecryptDrives()), Utf8ToWide(ownDrive + "/"));
}

// Devices whose backup was cut off have their encryption still off: the quit question names
// them (by their ids when their names are not known) before the user decides, also to a user
// who asked not to be asked again, and nothing more is said after the answer.
TEST_F(MainFrameCommands, TheQuitQuestionWarnsWhileADevicesEncryptionIsStillOff)
{
    RegistrySetDword(RegistryRoot::LocalMachine, WideToUtf8(MachineProductKey), "CloseConfirm", 0);
    m_log->encryptionMayBeOff = {{L"00008030a1b2c3d4e5f60718293a4b5c6d7e8f90", {1765827600, L"Mia's iPhone"}},
                                 {L"00008030-001A2B3C4D5E802E", {std::nullopt, L""}}};
    // The program's end is bounded from "Yes" on, never from "No".
    int endsBegun = 0;
    MainFrameParts parts = QuietParts();
    parts.endBegins = [&endsBegun] { ++endsBegun; };
    Open(std::move(parts));
    const std::vector<std::wstring> warning{
        FormatWithArguments(LoadLangString(L"CloseEncryptionOff", L"UI"),
                            {std::wstring_view(L"\u206800008030-001A2B3C4D5E802E\u2069, \u2068Mia's iPhone\u2069")}) +
        L"\n\n" + LoadLangString(L"CloseEncryptionQuestion", L"UI")};
    ASSERT_FALSE(warning[0].empty());
    {
        BoxAnswerer no(L"btnClose");
        Click(L"btnClose");
        ASSERT_TRUE(PumpUntil([&] { return !no.Texts().empty(); }));
        EXPECT_EQ(no.Texts(), warning);
    }
    EXPECT_TRUE(::IsWindow(m_hwnd));
    EXPECT_EQ(endsBegun, 0);
    BoxAnswerer yes;
    Click(L"btnClose");
    ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(m_hwnd); }));
    test::PumpPending();
    EXPECT_EQ(yes.Texts(), warning);
    EXPECT_EQ(m_log->Count("StopAppleBackup"), 1);
    EXPECT_GE(endsBegun, 1);
}

// The quit question says what the program would still do for each device whose encryption
// may be off: switch it back on with the device connected, or nothing before the next start
// (a new password declined, or the device refused); of a connected device, that its switch is
// under way, waits for the passcode on the device, or for a device that does not answer; and
// it names a record of them that cannot be read. Each is a paragraph of its own, and one
// question, in a last paragraph, ends it all.
TEST_F(MainFrameCommands, TheQuitQuestionSaysWhatTheProgramStillDoesForEachDevice)
{
    const std::wstring mia = L"00008030a1b2c3d4e5f60718293a4b5c6d7e8f90";
    const std::wstring ipad = L"00008030-001A2B3C4D5E802E";
    const std::wstring record = L"/home/mia/.config/Tessaly/EncryptionOff.ini";
    const auto said = [](const wchar_t* key, const std::wstring& argument) {
        return FormatWithArguments(LoadLangString(key, L"UI"), {std::wstring_view(argument)}) + L"\n\n";
    };
    const std::wstring miaNamed = L"\u2068Mia's iPhone\u2069";
    const std::wstring ipadNamed = L"\u2068" + ipad + L"\u2069";
    const std::wstring question = LoadLangString(L"CloseEncryptionQuestion", L"UI");
    ASSERT_FALSE(question.empty());
    const std::wstring connected = L"00008030001a2b3c4d5e6f00112233445566aabb";  // ConnectDevice's
    const std::wstring connectedNamed = L"\u2068Mia's iPhone\u2069";
    struct QuitCase {
        const char* what;
        std::map<std::wstring, EncryptionOutlook> outlooks;
        std::wstring record;
        std::wstring warning;
        std::map<std::wstring, RunWait> waits = {};
        std::set<std::wstring> switching = {};
    };
    const QuitCase cases[] = {
        {"switched back on at its return", {{mia, EncryptionOutlook::kBackOnAtReturn}}, L"",
         said(L"CloseEncryptionOff", miaNamed) + question},
        {"asked about at its return", {{mia, EncryptionOutlook::kNewPasswordAtReturn}}, L"",
         said(L"CloseEncryptionOff", miaNamed) + question},
        {"left off in this run", {{mia, EncryptionOutlook::kMayStayOff}}, L"",
         said(L"CloseEncryptionLeftOff", miaNamed) + question},
        {"one of each, and a record that cannot be read",
         {{mia, EncryptionOutlook::kBackOnAtReturn}, {ipad, EncryptionOutlook::kMayStayOff}}, record,
         said(L"CloseEncryptionOff", miaNamed) + said(L"CloseEncryptionLeftOff", ipadNamed) +
             said(L"CloseEncryptionRecordUnreadable", L"\u2066" + record + L"\u2069") + question},
        {"a record that cannot be read alone", {}, record,
         said(L"CloseEncryptionRecordUnreadable", L"\u2066" + record + L"\u2069") + question},
        {"connected, its switch under way", {{connected, EncryptionOutlook::kBackOnAtReturn}}, L"",
         said(L"CloseEncryptionSwitching", connectedNamed) + question, {}, {connected}},
        {"connected, its switch waiting for the passcode", {{connected, EncryptionOutlook::kBackOnAtReturn}}, L"",
         said(L"CloseEncryptionPasscode", connectedNamed) + question, {{connected, RunWait::kOwner}}, {connected}},
        {"connected, its switch waiting on the device past the no-answer bound",
         {{connected, EncryptionOutlook::kBackOnAtReturn}}, L"",
         said(L"CloseEncryptionPasscodeOrNoAnswer", connectedNamed) + question, {{connected, RunWait::kOwnerLong}},
         {connected}},
        {"connected, not answering", {{connected, EncryptionOutlook::kNewPasswordAtReturn}}, L"",
         said(L"CloseEncryptionNoAnswer", connectedNamed) + question, {{connected, RunWait::kNoAnswer}}, {}},
        {"connected, its own backup under way", {{connected, EncryptionOutlook::kBackOnAtReturn}}, L"",
         said(L"CloseEncryptionOff", connectedNamed) + question},
        {"one gone, one connected waiting for the passcode",
         {{ipad, EncryptionOutlook::kBackOnAtReturn}, {connected, EncryptionOutlook::kBackOnAtReturn}}, L"",
         said(L"CloseEncryptionOff", ipadNamed) + said(L"CloseEncryptionPasscode", connectedNamed) + question,
         {{connected, RunWait::kOwner}, {ipad, RunWait::kOwner}}, {connected}},
    };
    for (const QuitCase& c : cases) {
        SCOPED_TRACE(c.what);
        *m_log = RoadLog{};
        for (const auto& [udid, outlook] : c.outlooks)
            m_log->encryptionMayBeOff[udid] = {std::nullopt, udid == mia || udid == connected ? L"Mia's iPhone" : L""};
        m_log->encryptionOutlooks = c.outlooks;
        m_log->unreadableRecord = c.record;
        m_log->runWaits = c.waits;
        m_log->switchingOn = c.switching;
        Open(QuietParts());
        ConnectDevice();
        {
            BoxAnswerer no(L"btnClose");
            Click(L"btnClose");
            ASSERT_TRUE(PumpUntil([&] { return !no.Texts().empty(); }));
            EXPECT_EQ(no.Texts(), std::vector<std::wstring>{c.warning});
        }
        DestroyWindow(m_hwnd);
        test::PumpPending();
        CUiMessageLoop::Get().TakeQuit();
    }
}

// The device page and the running page say, for every connected device whose encryption may
// be off, what the program does for it now: its switch under way, waiting for the passcode on
// the device, or for a device that does not answer; a backup waiting for its device's turn.
// Each sentence names its device; nothing is said of a device that nothing waits for.
TEST_F(MainFrameCommands, ThePagesSayWhatAConnectedDevicesSwitchWaitsFor)
{
    const std::wstring mia = L"00008030001a2b3c4d5e6f00112233445566aabb";  // ConnectDevice's
    const std::wstring ipad = L"00008030-001A2B3C4D5E802E";
    const auto said = [](const wchar_t* key, const std::wstring& name) {
        return FormatWithArguments(LoadLangString(key, L"UI"), {std::wstring_view(L"\u2068" + name + L"\u2069")});
    };
    struct NoteCase {
        const char* what;
        std::map<std::wstring, RunWait> waits;
        std::set<std::wstring> switching;
        bool ipadToo;
        std::wstring note;
    };
    const NoteCase cases[] = {
        {"nothing under way", {}, {}, true, L""},
        {"its switch under way", {}, {mia}, false, said(L"EncryptionSwitchingOn", L"Mia's iPhone")},
        {"its switch waiting for the passcode", {{mia, RunWait::kOwner}}, {mia}, false,
         said(L"EncryptionWaitsPasscode", L"Mia's iPhone")},
        {"its switch waiting on the device past the no-answer bound", {{mia, RunWait::kOwnerLong}}, {mia}, false,
         said(L"EncryptionPasscodeOrNoAnswer", L"Mia's iPhone")},
        {"a device that does not answer", {{mia, RunWait::kNoAnswer}}, {}, false,
         said(L"EncryptionNoAnswer", L"Mia's iPhone")},
        {"two devices, each named", {{mia, RunWait::kOwner}}, {mia, ipad}, true,
         said(L"EncryptionWaitsPasscode", L"Mia's iPhone") + L" " + said(L"EncryptionSwitchingOn", ipad)},
    };
    for (const NoteCase& c : cases) {
        SCOPED_TRACE(c.what);
        *m_log = RoadLog{};
        m_log->encryptionMayBeOff = {{mia, {std::nullopt, L"Mia's iPhone"}}, {ipad, {std::nullopt, L""}}};
        m_log->runWaits = c.waits;
        m_log->switchingOn = c.switching;
        Open(QuietParts());
        ConnectDevice();
        if (c.ipadToo) {
            auto other = std::make_unique<DeviceConnectInfo>();
            other->device = reinterpret_cast<void*>(std::uintptr_t{0x5B});
            other->UniqueDeviceID = ipad;
            PostPayload(m_hwnd, WM_DEVICE_INFO, std::move(other));
        }
        Post(WM_ENCRYPTION_STATE, 0, 0);
        test::PumpPending();
        for (const wchar_t* note : {L"encryptionStateNote", L"backupEncryptionNote"}) {
            EXPECT_EQ(Find(note)->GetText(), c.note) << WideToUtf8(note);
            EXPECT_EQ(Shown(note), !c.note.empty()) << WideToUtf8(note);
        }
        DestroyWindow(m_hwnd);
        test::PumpPending();
        CUiMessageLoop::Get().TakeQuit();
    }
}

// The start page speaks of a plugged-in device: while its facts are read, that it is being
// read; once it was said not to answer, that it does not answer (named as the record of its
// encryption knows it, else by its id), also while it is read again after its notice, until it
// answers or goes; with none, it asks for one.
TEST_F(MainFrameCommands, TheStartPageSaysWhatBecameOfAPluggedInDevice)
{
    const std::wstring udid = L"00008030-001A2B3C4D5E802E";
    void* const silent = reinterpret_cast<void*>(std::uintptr_t{0x5C});
    void* const other = reinterpret_cast<void*>(std::uintptr_t{0x5D});
    const auto facts = [&](void* device, int result) {
        auto info = std::make_unique<DeviceConnectInfo>();
        info->device = device;
        info->UniqueDeviceID = udid;
        info->DeviceName = L"Mia's iPhone";
        info->result = result;
        PostPayload(m_hwnd, WM_DEVICE_INFO, std::move(info));
    };
    const auto noAnswer = [](const std::wstring& name) {
        return FormatWithArguments(LoadLangString(L"PromptNoAnswerText", L"UI"), {std::wstring_view(L"\u2068" + name + L"\u2069")}) +
               L" " + LoadLangString(L"PromptNoAnswerHint", L"UI");
    };
    const std::wstring reading = LoadLangString(L"ConnectReadingTitle", L"UI");
    const std::wstring readingTip = LoadLangString(L"ConnectReadingTip", L"UI");
    const std::wstring connect = LoadLangString(L"ConnectTitle", L"UI");
    const std::wstring connectTip = LoadLangString(L"ConnectTip", L"UI");
    const std::wstring silentTitle = LoadLangString(L"PromptNoAnswerTitle", L"UI");
    for (const bool recorded : {true, false}) {
        SCOPED_TRACE(recorded ? "named by its record" : "known by its id");
        *m_log = RoadLog{};
        if (recorded) m_log->encryptionMayBeOff = {{udid, {std::nullopt, L"Mia's iPhone"}}};
        const std::wstring silentTip = noAnswer(recorded ? L"Mia's iPhone" : udid);
        struct Step {
            const char* what;
            std::function<void()> event;
            std::wstring title;
            std::wstring tip;
        };
        const Step steps[] = {
            {"no device", [] {}, connect, connectTip},
            {"one plugged in, read", [&] { Post(WM_DEVICE_READING, reinterpret_cast<WPARAM>(silent), 0); }, reading, readingTip},
            {"it answered nothing", [&] { facts(silent, kDeviceFactsNoAnswer); }, silentTitle, silentTip},
            {"read again after its notice", [&] { Post(WM_DEVICE_READING, reinterpret_cast<WPARAM>(silent), 0); },
             silentTitle, silentTip},
            {"another one goes", [&] { Post(WM_DEVICE_REMOVED, reinterpret_cast<WPARAM>(other), 0); }, silentTitle, silentTip},
            {"it went", [&] { Post(WM_DEVICE_REMOVED, reinterpret_cast<WPARAM>(silent), 0); }, connect, connectTip},
            {"back, read", [&] { Post(WM_DEVICE_READING, reinterpret_cast<WPARAM>(silent), 0); }, reading, readingTip},
            {"it answered nothing again", [&] { facts(silent, kDeviceFactsNoAnswer); }, silentTitle, silentTip},
            {"read again, it answers", [&] {
                 Post(WM_DEVICE_READING, reinterpret_cast<WPARAM>(silent), 0);
                 facts(silent, 0);
             }, connect, connectTip},
        };
        Open(QuietParts());
        BoxAnswerer notices;  // the notice of its going
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            step.event();
            test::PumpPending();
            EXPECT_EQ(Find(L"labConnectTitle")->GetText(), step.title);
            EXPECT_EQ(Find(L"labConnectTip")->GetText(), step.tip);
        }
        DestroyWindow(m_hwnd);
        test::PumpPending();
        CUiMessageLoop::Get().TakeQuit();
    }
}

// A notice shown over the open quit question and closed with OK leaves the main window
// without input while the question is still up; asked to quit again meanwhile (as Enter on
// its focused close button would), the window brings the open question forward instead of
// opening a second one.
TEST_F(MainFrameCommands, OneQuitQuestionAtATime)
{
    Open(QuietParts());
    const std::wstring title = LoadLangString(L"CloseProgramTitle", L"UI");
    const auto isQuestion = [&title](CMessageDlg* box) {
        CControlUI* caption = box != nullptr ? box->m_pm.FindControl(L"caption") : nullptr;
        return caption != nullptr && caption->GetText() == title;
    };
    std::vector<HWND> questions;
    bool mainEnabledAfterNotice = true;
    std::vector<std::wstring> notices;
    WindowWatcher boxes([&](CWindowWnd* window) {
        auto* box = dynamic_cast<CMessageDlg*>(window);
        CControlUI* context = box != nullptr ? box->m_pm.FindControl(L"context") : nullptr;
        if (context == nullptr || context->GetText().empty()) return false;
        if (!isQuestion(box)) {
            notices.push_back(context->GetText());
            box->m_pm.SendNotify(box->m_pm.FindControl(L"btnYes"), L"click");
            return true;
        }
        questions.push_back(box->GetHWND());
        if (questions.size() > 1) {
            box->m_pm.SendNotify(box->m_pm.FindControl(L"btnClose"), L"click");
            return true;
        }
        PostToUiThread([&, box] {
            ShowLangMessage(L"EncryptionRestored", m_hwnd, kMessageInformation);
            mainEnabledAfterNotice = WindowFromHandle(m_hwnd)->IsWindowEnabled();
            Click(L"btnClose");
            PumpUntil([] { return false; }, 1);
            box->m_pm.SendNotify(box->m_pm.FindControl(L"btnClose"), L"click");
        });
        return true;
    });
    Click(L"btnClose");
    ASSERT_TRUE(PumpUntil([&] { return !questions.empty() && !::IsWindow(questions.front()); }));
    test::PumpPending();
    EXPECT_EQ(notices, std::vector<std::wstring>{LoadLangString(L"EncryptionRestored", L"Message")});
    EXPECT_FALSE(mainEnabledAfterNotice) << "the question was still open";
    EXPECT_EQ(questions.size(), 1u) << "a second quit question opened";
    EXPECT_TRUE(::IsWindow(m_hwnd)) << "stayed";
    EXPECT_TRUE(WindowFromHandle(m_hwnd)->IsWindowEnabled());
}

}  // namespace
}  // namespace mainframe_test
