// The main window's messages: what each worker report does to the pages, which box or prompt
// each backup end shows, the device's facts and removal (with the prompt pages about it),
// payloads freed exactly once, and the device callbacks and the backup sink reaching the
// window from other threads.
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <thread>

#include "backup/prompt/prompt_dlg.h"
#include "device/apple_device_session.h"
#include "device/driver_progress.h"
#include "foundation/language/language_text.h"
#include "foundation/settings/oem_branding.h"
#include "foundation/settings/window_messages.h"
#include "foundation/text/format_arguments.h"
#include "platform/duilib/controls/list.h"
#include "platform/duilib/controls/progress.h"
#include "ui/mainframe/road/prompt_dialog_part.h"
#include "ui/mainframe/tests/main_frame_fixture.h"

namespace mainframe_test {
namespace {

// A fixed non-null device handle that stands for the connected device: Connect hands it to the
// window, and the notification thread later reports its detachment as that device's removal.
const auto kDevice = reinterpret_cast<AMDeviceRef>(std::uintptr_t{0x5A});

// Texts from the language's "Message" section, which the window's boxes show; expectations compare
// against these rather than literal strings.
std::wstring MessageText(const wchar_t* key) { return LoadLangString(key, L"Message"); }

// Shared helpers for the message tests. Each helper posts through the real window procedure and
// then pumps the loop, so the window has acted before the test looks.
class MainFrameMessages : public MainFrameTest {
protected:
    // Parts whose scan library path names a file that does not exist, so no scan ever starts. An
    // empty tool, as in the driver test, leaves the window without a backup tool.
    MainFrameParts QuietParts(std::wstring tool = L"/usr/bin/idevicebackup2")
    {
        MainFrameParts parts = Parts(std::move(tool));
        parts.scanLibraryPath = "/nonexistent/ScanManager.so";  // no scan ever runs
        return parts;
    }
    // Posts a connected device's facts and pumps the queue, so the window has taken them before
    // the caller goes on. The payload's ownership goes with the message.
    void Connect(const wchar_t* name = L"Mia's iPhone")
    {
        auto info = std::make_unique<DeviceConnectInfo>();
        info->device = kDevice;
        info->DeviceName = name;
        info->UniqueDeviceID = L"00008030001a2b3c4d5e6f00112233445566aabb";
        PostPayload(m_hwnd, WM_DEVICE_INFO, std::move(info));
        test::PumpPending();
    }
    // Precondition: the named control exists and is a CProgressUI, since the cast's result is used
    // directly.
    int ProgressValue(const wchar_t* name) { return dynamic_cast<CProgressUI*>(Find(name))->GetValue(); }
};

// Each case opens a fresh window, connects, starts a backup and posts its end, with the status in
// lParam and the megabytes in wParam. It ends by destroying the window and taking the loop's quit
// before the next case opens.
TEST_F(MainFrameMessages, EachBackupEndShowsItsBoxOrPromptAndTheStartPage)
{
    // One expected outcome of a backup's end: at most one box text, at most one prompt page index,
    // and whether the injected backup error dialog ran. The status -256 shows that dialog only
    // while connected.
    struct Case {
        LPARAM status;
        WPARAM megabytes;
        bool connected;
        std::wstring box;  // empty: none
        int prompt;        // -1: none
        bool errorBox = false;  // the backup's error box
    };
    const Case cases[] = {
        {kBackupMoreThanOneDevice, 0, true, MessageText(L"TooMuchDevices"), -1},
        {kBackupLockdownRefused, 0, true, L"", 1},
        {kBackupNoDiskSpace, 1234, true, L"", 2},
        {kBackupOldSystemOpenFailed, 0, true, L"", 4},
        {kBackupNoPassword, 0, true, LoadLangString(L"BackupIsEncrypted", L"UI"), -1},
        {kBackupNoPassword, 0, false, MessageText(L"ConnectError"), -1},
        {-256, 0, true, L"", -1, true},
        {-256, 0, false, MessageText(L"ConnectError"), -1},
        // The runner said why its device's encryption was not switched off: nothing more.
        {kBackupEncryptionNotRecorded, 0, true, L"", -1},
    };
    for (const Case& c : cases) {
        *m_log = RoadLog{};
        int errorBoxes = 0;
        MainFrameParts parts = QuietParts();
        // The backup error dialog is replaced by a counter, so that case is seen as a call rather
        // than as a box.
        parts.dialogs.backupError = [&errorBoxes](HWND, std::int32_t, WPARAM) { ++errorBoxes; };
        Open(std::move(parts));
        Connect();
        Click(L"btnBackup");
        // Set up once the backup has started, so the boxes it records come from the removal or the
        // end.
        BoxAnswerer boxes;
        // Unplugged during the backup: the removal's box, and the backup's end adds none.
        if (!c.connected) Post(WM_DEVICE_REMOVED, 0, 0);
        Post(WM_BACKUP_DONE, c.megabytes, c.status);
        // With no box expected, the wait ends at once. Otherwise it pumps until the first box
        // arrives, because a box may wait for its turn behind another.
        ASSERT_TRUE(PumpUntil([&] { return c.box.empty() || !boxes.Texts().empty(); }));
        const std::string label = "status " + std::to_string(c.status) + (c.connected ? " connected" : "");
        EXPECT_EQ(boxes.Texts(), c.box.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{c.box}) << label;
        EXPECT_EQ(m_log->promptPages, c.prompt < 0 ? std::vector<int>{} : std::vector<int>{c.prompt}) << label;
        EXPECT_EQ(errorBoxes, c.errorBox ? 1 : 0) << label;
        // Prompt page 2 carries the megabytes from wParam (1234 here) and the sandbox's temporary
        // backup folder.
        if (c.prompt == 2) {
            EXPECT_EQ(m_log->promptMegabytes, 1234u);
            EXPECT_EQ(m_log->promptFolder, L"/media/backups/qo-Tessalia Temp Backup/");
        }
        EXPECT_EQ(Page(L"tabMain"), 0) << label;
        // A connected device leaves the backup tab on page 3; after a removal it is page 0. The
        // main tab is page 0 in every case.
        EXPECT_EQ(Page(L"tabBackup"), c.connected ? 3 : 0) << label;
        EXPECT_TRUE(Shown(L"RecoverySource")) << label;
        DestroyWindow(m_hwnd);
        CUiMessageLoop::Get().TakeQuit();
    }
}

// The device's result, the mode and the NewDrive setting choose what follows. Result 0 connects.
// Result -2 in device mode starts the support install on page 5, unless NewDrive=1 turns it into
// prompt page 1. In iCloud mode it gives page 2. Result -21 gives prompt 1 in device mode, and
// only the backup list in local-backup mode.
TEST_F(MainFrameMessages, ADevicesFactsLeadByResultModeAndNewDrive)
{
    struct Case {
        int result;
        int mode;
        bool newDrive;
        bool connected;
        std::vector<int> prompts;
        std::vector<std::string> calls;  // of the driver job
        int backupPage;
    };
    const Case cases[] = {
        {0, kModeDevice, false, true, {}, {}, 3},
        {0, kModeLocalBackup, false, true, {}, {}, 1},
        {-21, kModeDevice, false, false, {1}, {}, 0},
        {-21, kModeLocalBackup, false, false, {}, {}, 1},
        {-2, kModeDevice, false, false, {}, {"StartSupportInstall"}, 5},
        {-2, kModeDevice, true, false, {1}, {}, 0},
        {-2, kModeICloud, false, false, {}, {}, 2},
        {-7, kModeDevice, false, false, {}, {}, 0},
    };
    for (const Case& c : cases) {
        *m_log = RoadLog{};
        // The oem.ini written before the window opens switches the tutorial off. For NewDrive
        // cases it also sets NewDrive=1 under [Backup].
        m_sandbox->WriteUserFile("oem.ini", c.newDrive ? "[Other]\nOpenTutorial=0\n[Backup]\nNewDrive=1\n"
                                                       : "[Other]\nOpenTutorial=0\n");
        TestMainFrame& frame = Open(QuietParts());
        // The mode is chosen by activating its option control; "iClound-Recovery" below is the
        // control's name as it stands.
        if (c.mode == kModeLocalBackup) static_cast<COptionUI*>(Find(L"iTunes-Recovery"))->Activate();
        if (c.mode == kModeICloud) static_cast<COptionUI*>(Find(L"iClound-Recovery"))->Activate();
        test::PumpPending();
        // Asserted, because every later expectation of the case depends on the mode.
        ASSERT_EQ(frame.GetMode(), c.mode);
        auto info = std::make_unique<DeviceConnectInfo>();
        info->result = c.result;
        // Only a successful result carries a device handle.
        info->device = c.result == 0 ? kDevice : nullptr;
        info->DeviceName = L"Mia's iPhone";
        PostPayload(m_hwnd, WM_DEVICE_INFO, std::move(info));
        test::PumpPending();
        const std::string label = "result " + std::to_string(c.result) + " mode " + std::to_string(c.mode);
        EXPECT_EQ(frame.GetConnectedDevice() != nullptr, c.connected) << label;
        if (c.connected) {
            EXPECT_EQ(frame.GetDevice().DeviceName, L"Mia's iPhone") << label;
        }
        EXPECT_EQ(m_log->promptPages, c.prompts) << label;
        // The first logged call is dropped before comparing. The rest must equal the case's calls,
        // for example StartSupportInstall for result -2 in device mode.
        EXPECT_EQ(m_log->calls.size() > 1 ? std::vector<std::string>(m_log->calls.begin() + 1, m_log->calls.end())
                                          : std::vector<std::string>{},
                  c.calls)
            << label;
        EXPECT_EQ(Page(L"tabBackup"), c.backupPage) << label;
        DestroyWindow(m_hwnd);
        CUiMessageLoop::Get().TakeQuit();
    }
}

TEST_F(MainFrameMessages, ReportsMoveTheProgressAndNullPayloadsDoNothing)
{
    Open(QuietParts());
    // Payload messages posted with null parameters: none of them changes a page or a bar.
    Post(WM_DEVICE_INFO, 0, 0);
    Post(WM_SCAN_PROGRESS, 0, 0);
    Post(WM_DRIVER_DOWNLOAD_PROGRESS, 0, 0);
    Post(WM_DRIVER_INSTALL_PROGRESS, 0, 0);
    EXPECT_EQ(Page(L"tabBackup"), 0);
    EXPECT_EQ(ProgressValue(L"drviceProgress"), 0);

    struct Phase {
        WPARAM phase;
        const wchar_t* key;
    };
    // The backup itself names its device: the note under it may speak of another one.
    theCurrentDevice.UniqueDeviceID = L"00008030001a2b3c4d5e6f00112233445566aabb";
    // The progress title names the current device, wrapped in the Unicode isolate marks U+2068 and
    // U+2069, as the expected text below shows.
    theCurrentDevice.DeviceName = L"Anna's iPhone";
    const std::wstring anna = L"\u2068Anna's iPhone\u2069";
    // wParam picks the title: 1 checking, 2 moving, 0 backing up. lParam 42 is the bar's value in
    // each phase.
    for (const Phase& p : {Phase{1, L"TitleBackupChecking"}, Phase{2, L"TitleBackupMoving"}, Phase{0, L"TitleBackuping"}}) {
        Post(WM_BACKUP_PROGRESS, p.phase, 42);
        EXPECT_EQ(Find(L"backupProgressText")->GetText(), FormatWithArguments(LoadLangString(p.key, L"UI"), {std::wstring_view(anna)}));
        EXPECT_EQ(ProgressValue(L"backupProgress"), 42);
        // The remaining time shows only when the remote settings ask for it.
        EXPECT_FALSE(Shown(L"backupProgressTime"));
    }
    // With the current device cleared, manifest progress shows the analysing title and puts lParam
    // 77 on the bar.
    theCurrentDevice = DeviceConnectInfo{};
    Post(WM_MANIFEST_PROGRESS, 0, 77);
    EXPECT_EQ(Find(L"backupProgressText")->GetText(), LoadLangString(L"TitleAnalysing", L"UI"));
    EXPECT_EQ(ProgressValue(L"backupProgress"), 77);

    auto info = std::make_unique<ScanProgressInfo>();
    // Scan progress is in permille: 375 becomes the bar's value as is, and the text is shown
    // unchanged.
    info->permille = 375;
    info->text = L"Scanning Notes... 37.5%";
    PostPayload(m_hwnd, WM_SCAN_PROGRESS, std::move(info));
    test::PumpPending();
    EXPECT_EQ(ProgressValue(L"ScanProgress"), 375);
    EXPECT_EQ(Find(L"ScanProgress")->GetText(), L"Scanning Notes... 37.5%");
}

TEST_F(MainFrameMessages, DriverProgressMovesItsBarAndItsRecordsAreFreedAlsoWhenTheWindowIsGone)
{
    Open(QuietParts());
    struct Step {
        UINT message;
        int percent;
        const wchar_t* text;
    };
    for (const Step& s : {Step{WM_DRIVER_DOWNLOAD_PROGRESS, 40, L"Downloading the device support..."},
                          Step{WM_DRIVER_INSTALL_PROGRESS, 66, L"2/3"}}) {
        auto info = std::make_unique<DriverProgressInfo>();
        info->percent = s.percent;
        info->text = s.text;
        PostPayload(m_hwnd, s.message, std::move(info));
        test::PumpPending();
        EXPECT_EQ(ProgressValue(L"drviceProgress"), s.percent);
        EXPECT_EQ(Find(L"drviceProgressText")->GetText(), s.text);
    }
#if !defined(__SANITIZE_THREAD__)  // its allocator keeps its own books
    // Records still queued when the window goes are freed with it: 64 MiB of them would show.
    const auto inUse = [] {
        // glibc's mallinfo2: uordblks counts bytes in allocated arena chunks, and hblkhd counts
        // bytes in mmap'd blocks. Blocks of 1 MiB usually land in the latter, so both are summed.
        const struct mallinfo2 heap = mallinfo2();
        return heap.uordblks + heap.hblkhd;
    };
    const std::size_t before = inUse();
    for (int i = 0; i < 64; ++i) {
        auto info = std::make_unique<DriverProgressInfo>();
        // Each record holds 1 MiB of text (1024*1024/sizeof(wchar_t) characters). The 64 records
        // alternate between the two driver messages.
        info->text.assign(1024 * 1024 / sizeof(wchar_t), L'x');
        PostPayload(m_hwnd, i % 2 == 0 ? WM_DRIVER_DOWNLOAD_PROGRESS : WM_DRIVER_INSTALL_PROGRESS, std::move(info));
    }
    // While the records are queued, more than half of their 64 MiB must show as in use; otherwise
    // the drop checked below would prove nothing.
    EXPECT_GT(inUse(), before + 32 * 1024 * 1024);
    DestroyWindow(m_hwnd);
    test::PumpPending();
    // After the window is gone and the queue is pumped, less than 8 MiB above the start remains,
    // so the unhandled records were freed.
    EXPECT_LT(inUse(), before + 8 * 1024 * 1024);
#endif
}

// Before the results, a removal shows ConnectError, clears the device and returns the backup tab
// to page 0. With the result view up, only the device is cleared: no box, and the result page
// stays.
TEST_F(MainFrameMessages, AnUnpluggedDeviceEndsTheRoadOnlyBeforeTheResults)
{
    TestMainFrame& frame = Open(QuietParts());
    Connect();
    {
        BoxAnswerer boxes;
        Post(WM_DEVICE_REMOVED, 0, 0);
        ASSERT_TRUE(PumpUntil([&] { return !boxes.Texts().empty(); }));
        EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{MessageText(L"ConnectError")});
    }
    EXPECT_EQ(frame.GetConnectedDevice(), nullptr);
    EXPECT_EQ(Page(L"tabBackup"), 0);

    // With the result view up only the device goes.
    Connect();
    // Puts the result view up before the second removal.
    frame.SelectTabPage(0, L"tabScanResult");
    BoxAnswerer boxes;
    Post(WM_DEVICE_REMOVED, 0, 0);
    EXPECT_EQ(frame.GetConnectedDevice(), nullptr);
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_EQ(frame.GetResultPage(), 0);
}

// The prompt pages about the device or its backup go with the device, and what its backup
// asks is closed by the runner; the missing backup tool's page is about the computer and
// stays.
TEST_F(MainFrameMessages, ThePromptPagesAboutADeviceGoWithIt)
{
    // Five prompt pages. Only kPromptToolMissing stays visible after the removal; the others close
    // with the device.
    for (const int page : {kPromptToolMissing, kPromptDeviceRefused, kPromptNoDiskSpace, kPromptOldSystem,
                           kPromptBackupStalled}) {
        SCOPED_TRACE(page);
        *m_log = RoadLog{};
        MainFrameParts parts = QuietParts();
        // Real prompt dialog windows, so their visibility can be read after the removal.
        parts.makePromptDialog = MakePromptDialogPart;
        TestMainFrame& frame = Open(std::move(parts));
        Connect();
        frame.ShowPromptPage(page, true, 0, 0);
        test::PumpPending();
        ASSERT_NE(frame.GetPromptDialog(), nullptr);
        // Taken before the removal, so the same window can be checked once the device is gone.
        const CWindowWnd* prompt = WindowFromHandle(frame.GetPromptDialog()->GetHWND());
        ASSERT_TRUE(prompt->IsWindowVisible());
        BoxAnswerer boxes;
        Post(WM_DEVICE_REMOVED, 0, 0);
        ASSERT_TRUE(PumpUntil([&] { return !boxes.Texts().empty(); }));
        EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{MessageText(L"ConnectError")});
        EXPECT_EQ(prompt->IsWindowVisible(), page == kPromptToolMissing);
        // The removal reaches the runner once, whichever page was open.
        EXPECT_EQ(m_log->Count("DeviceRemoved"), 1);
        DestroyWindow(m_hwnd);
        CUiMessageLoop::Get().TakeQuit();
    }
}

// WM_MANIFEST_PARSED carries the encryption in wParam and the outcome in lParam. A parse leads to
// main page 1 with a filled type tree. An encrypted failure shows IsEncrypted. Any other failure
// shows AnalyseError, and in local-backup mode it returns to the backup list with iTunes-Selected
// checked.
TEST_F(MainFrameMessages, TheManifestLeadsToTheResultViewOrBackWithItsBox)
{
    struct Case {
        int mode;
        bool encrypted;
        bool parsed;
        std::wstring box;
        int mainPage;
        int backupPage;
    };
    const Case cases[] = {
        {kModeDevice, false, true, L"", 1, 0},
        {kModeDevice, true, false, LoadLangString(L"IsEncrypted", L"UI"), 0, 0},
        {kModeDevice, false, false, MessageText(L"AnalyseError"), 0, 0},
        {kModeLocalBackup, false, false, MessageText(L"AnalyseError"), 0, 1},  // the backup list
    };
    for (const Case& c : cases) {
        TestMainFrame& frame = Open(QuietParts());
        if (c.mode == kModeLocalBackup) static_cast<COptionUI*>(Find(L"iTunes-Recovery"))->Activate();
        test::PumpPending();
        BoxAnswerer boxes;
        Post(WM_MANIFEST_PARSED, c.encrypted, c.parsed);
        ASSERT_TRUE(PumpUntil([&] { return c.box.empty() || !boxes.Texts().empty(); }));
        const std::string label = std::to_string(c.mode) + (c.parsed ? " parsed" : " failed");
        EXPECT_EQ(boxes.Texts(), c.box.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{c.box}) << label;
        EXPECT_EQ(Page(L"tabMain"), c.mainPage) << label;
        if (c.parsed) {
            EXPECT_EQ(Page(L"tabScanResult"), 0);
            EXPECT_TRUE(frame.IsBackupDone());
            EXPECT_FALSE(frame.IsScanCancelled());
            EXPECT_GT(dynamic_cast<CListUI*>(Find(L"typeTree"))->GetCount(), 0);
        } else {
            EXPECT_EQ(Page(L"tabBackup"), c.backupPage) << label;
            EXPECT_EQ(Checked(L"iTunes-Selected"), c.mode == kModeLocalBackup) << label;
        }
        DestroyWindow(m_hwnd);
        CUiMessageLoop::Get().TakeQuit();
    }
}

// The driver job shows page 5 with the install layout. DRIVER_DONE with wParam 1 reports success:
// the installed box, one new look for the backup tool, and both tabs back at page 0. wParam 0
// shows the failure box and the no-install layout.
TEST_F(MainFrameMessages, TheDriverJobRunsOnItsPageAndEndsWithTheToolOrItsHelp)
{
    Open(QuietParts());
    Post(WM_DRIVER_INSTALL, 0, 0);
    EXPECT_EQ(Page(L"tabBackup"), 5);
    EXPECT_TRUE(Shown(L"LayDrviceInstall"));
    EXPECT_FALSE(Shown(L"LayDrviceNoInstall"));
    EXPECT_EQ(m_log->Count("StartDriverInstall"), 1);
    {
        BoxAnswerer boxes;
        Post(WM_DRIVER_DONE, 1, 0);
        ASSERT_TRUE(PumpUntil([&] { return !boxes.Texts().empty(); }));
        EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{LoadLangString(L"DeviceSupportInstalled", L"UI")});
    }
    EXPECT_EQ(m_log->Count("FindAppleBackupTool"), 1);
    EXPECT_EQ(Page(L"tabMain"), 0);
    EXPECT_EQ(Page(L"tabBackup"), 0);
    {
        BoxAnswerer boxes;
        Post(WM_DRIVER_DONE, 0, 0);
        ASSERT_TRUE(PumpUntil([&] { return !boxes.Texts().empty(); }));
        EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{MessageText(L"DriverInstallFailed")});
    }
    EXPECT_FALSE(Shown(L"LayDrviceInstall"));
    EXPECT_TRUE(Shown(L"LayDrviceNoInstall"));
    DestroyWindow(m_hwnd);
    CUiMessageLoop::Get().TakeQuit();

    // Installed, but the tool is still missing: the prompt and the way to online help.
    *m_log = RoadLog{};
    // Empty tool path: even after a successful install no tool is found, so prompt page 0 and the
    // online help button appear.
    Open(QuietParts(L""));
    Post(WM_DRIVER_DONE, 1, 0);
    EXPECT_EQ(m_log->promptPages, std::vector<int>{0});
    EXPECT_TRUE(Shown(L"btnDrivceOnline"));
}

TEST_F(MainFrameMessages, PayloadsOfMessagesTheWindowNeverHandledAreFreedOnce)
{
    // Both payloads are queued but never handled. Destroying the window and pumping must free each
    // of them exactly once.
    Open(QuietParts());
    // Queued, then the window goes before the queue is served (a leak or a double free
    // shows under AddressSanitizer).
    PostPayload(m_hwnd, WM_DEVICE_INFO, std::make_unique<DeviceConnectInfo>());
    auto info = std::make_unique<ScanProgressInfo>();
    info->text = L"left behind";
    PostPayload(m_hwnd, WM_SCAN_PROGRESS, std::move(info));
    DestroyWindow(m_hwnd);
    test::PumpPending();
    // Once the window is gone, PostPayload reports failure.
    EXPECT_FALSE(PostPayload(m_hwnd, WM_DEVICE_INFO, std::make_unique<DeviceConnectInfo>()));
}

TEST_F(MainFrameMessages, DeviceCallbacksAndTheBackupSinkReachTheWindowFromOtherThreads)
{
    TestMainFrame& frame = Open(QuietParts());
    BoxAnswerer boxes;  // the removal's "ConnectError"
    // A second device whose detachments must never count as the connected device's removal.
    const auto otherDevice = reinterpret_cast<AMDeviceRef>(std::uintptr_t{0x77});
    std::atomic<bool> stop{false};
    std::atomic<bool> unplug{false};
    // The notification thread reads the connected device while the window sets it; only
    // the connected device's removal counts, once. Each removal heard is posted, so the
    // other device's are bounded: a thread posting without end outruns a slow window (under
    // ThreadSanitizer) and its queue never empties.
    std::thread notifications([&] {
        AMDeviceNotificationInfo other{otherDevice, kAMDDeviceDetached};
        // Posts for the other device stop after 2000, so the window's queue can drain even while
        // this thread keeps spinning.
        for (int heard = 0; !stop; ++heard) {
            if (heard < 2000) OnAppleDeviceNotification(&other, nullptr);
            // exchange(false) turns each request into exactly one removal notice for the connected
            // device.
            if (unplug.exchange(false)) {
                AMDeviceNotificationInfo removed{kDevice, kAMDDeviceDetached};
                OnAppleDeviceNotification(&removed, nullptr);
            }
            std::this_thread::yield();
        }
    });
    std::thread backup([&frame] {
        // The backup sink is called off the UI thread with 0 to 100. After the join and a pump,
        // the bar holds the last value.
        for (int percent = 0; percent <= 100; ++percent) frame.OnBackupProgress(static_cast<float>(percent), 0);
    });
    // Twenty connects race with the notification thread, which reads the connected device while
    // the window sets it.
    for (int i = 0; i < 20; ++i) Connect();
    backup.join();
    test::PumpPending();
    EXPECT_EQ(ProgressValue(L"backupProgress"), 100);
    unplug = true;
    // The wait ends only when the removal has both cleared the device and shown its box.
    ASSERT_TRUE(PumpUntil([&] { return frame.GetConnectedDevice() == nullptr && !boxes.Texts().empty(); }));
    EXPECT_FALSE(frame.IsBackupDone());
    // The window goes while the notifications go on: none reaches it any more.
    DestroyWindow(m_hwnd);
    // A removal heard after the window is gone must not reach it: the single ConnectError checked
    // below shows that.
    unplug = true;
    test::PumpPending();
    // Stopped only after the pump, so notifications keep coming while the window goes.
    stop = true;
    notifications.join();
    EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{MessageText(L"ConnectError")});
    CUiMessageLoop::Get().TakeQuit();
}

}  // namespace
}  // namespace mainframe_test
