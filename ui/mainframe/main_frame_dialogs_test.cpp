// The places where the window opens its dialogs, with dialog parts that note their calls:
// the menu's entries, the update check against a loopback download service, a new version
// found, a backup error of no message of its own, the connection help, and the scan tip
// before a backup of a device backed up here before; the device software buttons of the
// program's dialogs with the device support install and a recording installer command.
#include "ui/mainframe/main_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include "backup/prompt/prompt_dlg.h"
#include "dialogs/small/backup_error_dlg.h"
#include "dialogs/small/connect_prompt_dlg.h"
#include "dialogs/small/dialog_support.h"
#include "foundation/language/language_text.h"
#include "foundation/net/net_config.h"
#include "foundation/settings/window_messages.h"
#include "foundation/tests/loopback_server.h"
#include "foundation/tests/net_test_environment.h"
#include "platform/duilib/controls/progress.h"
#include "platform/testing/scoped_temp_folder.h"
#include "ui/mainframe/road/driver_job_part.h"
#include "ui/mainframe/road/prompt_dialog_part.h"
#include "ui/mainframe/tests/main_frame_fixture.h"
#include "update/server_urls.h"
#include "update/update.h"

namespace mainframe_test {
namespace {

constexpr wchar_t kDevice[] = L"00008030001a2b3c4d5e6f00112233445566aabb";

class MainFrameDialogsTest : public MainFrameTest {
protected:
    // Parts whose dialogs note their calls; the scan tip answers with tipAnswer.
    MainFrameParts NotingParts()
    {
        MainFrameParts parts = Parts();
        parts.scanLibraryPath = "/nonexistent/ScanManager.so";
        auto note = [this](std::string what) {
            return [this, what](HWND owner) { m_calls.push_back(what + (owner == m_hwnd ? "" : " (other owner)")); };
        };
        parts.dialogs.about = note("about");
        parts.dialogs.settings = note("settings");
        parts.dialogs.feedback = note("feedback");
        parts.dialogs.connectPrompt = note("connectPrompt");
        parts.dialogs.updateFound = note("updateFound");
        parts.dialogs.exportConfirm = note("exportConfirm");
        parts.dialogs.backupError = [this](HWND, std::int32_t code, WPARAM failure) {
            m_calls.push_back("backupError " + std::to_string(code) + " " + std::to_string(failure));
        };
        parts.dialogs.scanTip = [this](HWND, HWND&) {
            m_calls.push_back("scanTip");
            if (m_unplugDuringTip) {
                Post(WM_DEVICE_REMOVED, 0, 0);
                m_calls.push_back("unplugged");
            }
            return m_tipAnswer;
        };
        parts.dialogs.findEarlierBackup = [this](const std::wstring& device) {
            return device == kDevice ? m_earlierRoot : std::wstring();
        };
        return parts;
    }
    void Menu(const wchar_t* entry)
    {
        auto* record = new MenuCmd{};
        std::wcscpy(record->szName, entry);
        ::SendMessage(m_hwnd, DuiLib::WM_MENU_COMMAND, reinterpret_cast<WPARAM>(record), 0);
    }
    void ConnectDevice()
    {
        auto info = std::make_unique<DeviceConnectInfo>();
        info->device = reinterpret_cast<void*>(std::uintptr_t{0x5A});
        info->DeviceName = L"Mia's iPhone";
        info->UniqueDeviceID = kDevice;
        PostPayload(m_hwnd, WM_DEVICE_INFO, std::move(info));
        test::PumpPending();
    }
    std::vector<std::string> TakeCalls() { return std::exchange(m_calls, {}); }

    std::vector<std::string> m_calls;
    std::int32_t m_tipAnswer = 0;
    bool m_unplugDuringTip = false;
    std::wstring m_earlierRoot;
};

TEST_F(MainFrameDialogsTest, MenuEntriesAndWindowMessagesOpenTheirDialogs)
{
    Open(NotingParts());
    Menu(L"menuSetting");
    Menu(L"MENUFEEDBACK");
    Menu(L"menuAbout");
    Menu(L"menuNothing");
    Post(WM_UPDATE_FOUND, 0, 0);
    Click(L"btnConnectPrompt");
    m_frame->AskExportFormat();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"settings", "feedback", "about", "updateFound", "connectPrompt",
                                                     "exportConfirm"}));
}

// The endpoint table with its download service on a test server, for one scope.
class DownloadServiceOn {
public:
    explicit DownloadServiceOn(const std::string& baseUrl) : m_savedNet(GetNetConfig())
    {
        m_dir.Write("server.ini", "[Server]\nDownloadService=" + baseUrl + "\n");
        Rebuild(Utf8ToWide(m_dir.Path()));
    }
    ~DownloadServiceOn()
    {
        Rebuild(m_savedFolder);
        SetNetConfig(m_savedNet);
    }
    DownloadServiceOn(const DownloadServiceOn&) = delete;
    DownloadServiceOn& operator=(const DownloadServiceOn&) = delete;

private:
    // The table is read from a program folder's "server.ini"; the window keeps its own.
    static void Rebuild(const std::wstring& folder)
    {
        const std::wstring window = ProgramFolder;
        ProgramFolder = folder;
        InitServerUrls();
        ProgramFolder = window;
    }
    ScopedTempFolder m_dir;
    std::wstring m_savedFolder = ProgramFolder;
    NetConfig m_savedNet;
};

TEST_F(MainFrameDialogsTest, TheUpdateEntryRunsTheCheckAndShowsItsAnswer)
{
    NetTestEnvironment net;
    LoopbackServer server{LoopbackServer::Kind::Https};
    const DownloadServiceOn service(server.BaseUrl());
    server.Script("/ios/cd.cab", ScriptedReply::Text("[Config]\n"));
    Open(NotingParts());
    struct Case {
        const char* name;
        ScriptedReply page;
        const char* call;         // the new-version dialog
        const wchar_t* boxKey;    // else the box of that message
    };
    const Case cases[] = {
        {"a newer version", ScriptedReply::Text("version=<#99.0.0.0#>"), "updateFound", nullptr},
        {"an older version", ScriptedReply::Text("version=<#0.0.0.1#>"), nullptr, L"NotUpdate"},
        {"no page", ScriptedReply::Text("gone", 404), nullptr, L"NoVersion"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Script("/ios/update/newversion.htm", c.page);
        const std::size_t asked = server.RequestCount("/ios/update/newversion.htm");
        BoxAnswerer boxes;
        Menu(L"MENUUPDATE");
        ASSERT_TRUE(PumpUntil([&] { return !theUpdate.IsCheckRunning() && (!m_calls.empty() || !boxes.Texts().empty()); }));
        test::PumpPending();
        EXPECT_GT(server.RequestCount("/ios/update/newversion.htm"), asked);
        EXPECT_EQ(TakeCalls(), c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
        EXPECT_EQ(boxes.Texts(), c.boxKey ? std::vector<std::wstring>{LoadLangString(c.boxKey, L"Message")}
                                          : std::vector<std::wstring>{});
    }
}

// A backup's error goes to its box with what failed; one unplug is told once, as the unplug,
// whether the backup's lost connection or the removal is heard of first; a lost connection
// of a device that stays is the backup's error; and a report of a backup given up at an
// unplug says nothing.
TEST_F(MainFrameDialogsTest, ABackupErrorSaysWhatFailedAndAnUnplugIsToldOnce)
{
    Open(NotingParts()).ShowDataTypePage();
    BoxAnswerer boxes;
    ConnectDevice();
    Click(L"btnBackup");
    Post(WM_BACKUP_DONE, kBackupFailureDeviceRefused, -256);
    Click(L"btnBackup");
    Post(WM_BACKUP_DONE, 0, 0x7FFFFFFF);
    Post(WM_BACKUP_DONE, kBackupFailureDeviceRefused, -256);  // no backup runs: nothing
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"backupError -256 2", "backupError 2147483647 0"}));

    // The lost connection of a device that stays: its box once the removal did not come, and
    // a removal after it adds none.
    Click(L"btnBackup");
    Post(WM_BACKUP_DONE, kBackupFailureConnectionLost, -3);
    EXPECT_TRUE(TakeCalls().empty()) << "the removal is awaited first";
    ASSERT_TRUE(PumpUntil([&] { return !m_calls.empty(); }));
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"backupError -3 1"});
    Post(WM_DEVICE_REMOVED, 0, 0);
    EXPECT_TRUE(boxes.Texts().empty());

    // The lost connection first, the removal a moment later: the removal is told, never the
    // backup's error.
    const std::vector<std::wstring> notice{LoadLangString(L"ConnectError", L"Message")};
    ConnectDevice();
    Click(L"btnBackup");
    Post(WM_BACKUP_DONE, kBackupFailureConnectionLost, -3);
    Post(WM_DEVICE_REMOVED, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return !boxes.Texts().empty(); }));
    PumpUntil([] { return false; }, 4);
    EXPECT_EQ(boxes.Texts(), notice);
    EXPECT_TRUE(TakeCalls().empty());

    // The removal first: its box, then the backup's end adds none, on the start page.
    ConnectDevice();
    Click(L"btnBackup");
    EXPECT_EQ(Page(L"tabBackup"), 4);
    Post(WM_DEVICE_REMOVED, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return boxes.Texts().size() == 2; }));
    Post(WM_BACKUP_DONE, kBackupFailureConnectionLost, -3);
    Post(WM_BACKUP_DONE, 0, kBackupNoPassword);
    test::PumpPending();
    EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>(2, notice[0]));
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(Page(L"tabBackup"), 0);
}

TEST_F(MainFrameDialogsTest, ScanTipBeforeABackupOfADeviceBackedUpBefore)
{
    struct Case {
        std::wstring earlierRoot;
        std::int32_t answer;
        bool asked;
        int engineBackups;
        bool localMode;
    };
    const Case cases[] = {
        {L"", 1, false, 1, false},                          // no earlier backup: no tip
        {L"/media/a/qo-Tessalia Temp Backup", 0, true, 0, false},  // closed: nothing happens
        {L"/media/a/qo-Tessalia Temp Backup", 1, true, 1, false},  // a new backup
        {L"/media/a/qo-Tessalia Temp Backup/", 2, true, 0, true},  // the earlier backup is opened
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        m_earlierRoot = c.earlierRoot;
        m_tipAnswer = c.answer;
        *m_log = RoadLog{};
        Open(NotingParts()).ShowDataTypePage();
        ConnectDevice();
        // The earlier backup's analysis fails here: its box is answered.
        BoxAnswerer boxes;
        Click(L"btnBackup");
        EXPECT_EQ(TakeCalls(), c.asked ? std::vector<std::string>{"scanTip"} : std::vector<std::string>{});
        EXPECT_EQ(m_log->Count("StartEngineBackup"), c.engineBackups);
        EXPECT_EQ(m_frame->GetMode() == kModeLocalBackup, c.localMode);
        if (c.localMode) {
            EXPECT_EQ(m_frame->GetBackup().backupRoot, L"/media/a/qo-Tessalia Temp Backup/");
            EXPECT_EQ(m_frame->GetBackup().backupFolder, std::wstring(L"/media/a/qo-Tessalia Temp Backup/") + kDevice + L"/");
            EXPECT_EQ(m_frame->GetBackup().DeviceName, L"Mia's iPhone");
            // The analysis starts on the earlier backup.
            EXPECT_EQ(theCurrentDevice.backupFolder, m_frame->GetBackup().backupFolder);
        }
        if (c.answer == 0) {
            EXPECT_NE(Page(L"tabBackup"), 4);
        }
        DestroyWindow(m_hwnd);
        CUiMessageLoop::Get().TakeQuit();
    }
    // Unplugged while the question is open: whatever the answer, nothing starts.
    m_earlierRoot = L"/media/a/qo-Tessalia Temp Backup";
    m_tipAnswer = 1;
    m_unplugDuringTip = true;
    *m_log = RoadLog{};
    {
        Open(NotingParts()).ShowDataTypePage();
        ConnectDevice();
        BoxAnswerer boxes;
        Click(L"btnBackup");
        EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"scanTip", "unplugged"}));
        EXPECT_EQ(m_log->Count("StartEngineBackup"), 0);
        EXPECT_NE(Page(L"tabBackup"), 4);
        DestroyWindow(m_hwnd);
        CUiMessageLoop::Get().TakeQuit();
    }
    m_unplugDuringTip = false;

    // The remote settings can switch the tip off.
    m_sandbox->WriteUserFile("cd.dat", "[Config]\nScanTip=0\n");
    m_earlierRoot = L"/media/a/qo-Tessalia Temp Backup";
    Open(NotingParts()).ShowDataTypePage();
    ConnectDevice();
    Click(L"btnBackup");
    EXPECT_TRUE(TakeCalls().empty());
}

// The device software buttons of the connection help, the backup error box, the driver
// page and the missing tool's prompt: what is missing of the device support is installed
// through the installer command of "Config.ini" on the driver page, which shows while the
// installer runs, with its progress, and a box says its end; with everything installed
// nothing runs and a box says what to check.
TEST_F(MainFrameDialogsTest, TheDeviceSoftwareButtonsInstallWhatIsMissingOrSayWhatToCheck)
{
    const ScopedTempFolder folder;
    const std::string record = folder.File("installed");
    // The installer runs until the test lets it end (ten seconds at most).
    const std::string release = folder.File("release");
    const std::string installer = folder.Write(
        "record-install", "#!/bin/sh\necho \"$*\" >> '" + record + "'\ni=0\nwhile [ ! -e '" + release +
                              "' ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n");
    std::filesystem::permissions(installer, std::filesystem::perms::owner_all);
    std::ofstream(m_sandbox->UserDir() + "/Config.ini", std::ios::app)
        << "\n[Driver]\nInstallCommand=" << installer << " --yes\n";
    auto installed = std::make_shared<std::set<std::string>>();
    auto ranInstaller = [&record] {
        std::ifstream in(record);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        std::filesystem::remove(record);
        return lines;
    };

    struct Source {
        const char* name;
        std::function<void(TestMainFrame&)> press;
    };
    // The dialogs' buttons are clicked once the dialogs are laid out.
    WindowWatcher buttons([](CWindowWnd* window) {
        auto* dialog = dynamic_cast<MyBaseWindow*>(window);
        CControlUI* download = dialog != nullptr ? dialog->m_pm.FindControl(L"btnDownload") : nullptr;
        if (download == nullptr || !download->IsVisible() || !window->IsWindowVisible()) return false;
        dialog->m_pm.SendNotify(download, L"click");
        return true;
    });
    const Source sources[] = {
        {"the connection help", [this](TestMainFrame&) { Click(L"btnConnectPrompt"); }},
        {"the backup error box",
         [this](TestMainFrame& frame) {
             frame.ShowDataTypePage();
             ConnectDevice();
             Click(L"btnBackup");
             Post(WM_BACKUP_DONE, kBackupFailureDeviceRefused, -256);
         }},
        {"the driver page",
         [](TestMainFrame& frame) {
             frame.m_pm.SendNotify(frame.m_pm.FindControl(L"btnDownloadiTunes"), L"click");
         }},
        {"the missing tool's prompt",
         [](TestMainFrame& frame) { frame.ShowPromptPage(kPromptToolMissing, true, 0, 0); }},
    };
    for (const Source& source : sources) {
        for (const bool allInstalled : {false, true}) {
            SCOPED_TRACE(std::string(source.name) + (allInstalled ? ", all installed" : ", usbmuxd missing"));
            *installed = allInstalled ? std::set<std::string>{"usbmuxd", "libimobiledevice-utils"}
                                      : std::set<std::string>{"libimobiledevice-utils"};
            *m_log = RoadLog{};
            MainFrameParts parts = Parts();
            parts.scanLibraryPath = "/nonexistent/ScanManager.so";
            parts.makePromptDialog = MakePromptDialogPart;
            parts.makeDriverJob = [installed, sys = folder.File("sys")] {
                DriverInstallSetup setup = SystemDriverInstallSetup();
                setup.isInstalled = [installed](const std::string& package) {
                    return installed->contains(package);
                };
                setup.sysfsRoot = sys;  // no Apple device on its bus
                return MakeDriverJobPart(std::move(setup));
            };
            parts.dialogs.connectPrompt = [](HWND owner) {
                CConnectPromptDlg dialog;
                RunModalDialog(dialog, owner);
            };
            parts.dialogs.backupError = [](HWND owner, std::int32_t code, WPARAM failure) {
                CBackupErrorDlg dialog(code, failure);
                RunModalDialog(dialog, owner);
            };
            TestMainFrame& frame = Open(std::move(parts));
            BoxAnswerer boxes;
            source.press(frame);
            if (allInstalled) {
                ASSERT_TRUE(PumpUntil([&] { return !boxes.Texts().empty(); }));
                const std::wstring answer = LoadLangString(L"DeviceSupportInstalled", L"UI");
                EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{answer});
                EXPECT_NE(Page(L"tabBackup"), 5);
                EXPECT_TRUE(ranInstaller().empty());
            } else {
                ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(record); }));
                test::PumpPending();
                EXPECT_EQ(Page(L"tabMain"), 0);
                EXPECT_EQ(Page(L"tabBackup"), 5) << "the install page while the installer runs";
                EXPECT_TRUE(Shown(L"LayDrviceInstall"));
                EXPECT_TRUE(boxes.Texts().empty());
                std::ofstream{release};
                ASSERT_TRUE(PumpUntil([&] { return !boxes.Texts().empty(); }));
                std::filesystem::remove(release);
                EXPECT_EQ(m_log->Count("FindAppleBackupTool"), 1);
                EXPECT_EQ(ranInstaller(), std::vector<std::string>{"--yes usbmuxd"});
                EXPECT_EQ(dynamic_cast<CProgressUI*>(Find(L"drviceProgress"))->GetValue(), 100);
                EXPECT_EQ(Find(L"drviceProgressText")->GetText(), LoadLangString(L"DrviceInstallUsbmuxd", L"UI"))
                    << "the page names what it installs";
                EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{LoadLangString(L"DeviceSupportInstalled", L"UI")})
                    << "the end is said";
                EXPECT_EQ(Page(L"tabBackup"), 0) << "back once installed";
            }
            if (frame.GetPromptDialog() != nullptr) {
                EXPECT_FALSE(WindowFromHandle(frame.GetPromptDialog()->GetHWND())->IsWindowVisible());
            }
            DestroyWindow(m_hwnd);
            CUiMessageLoop::Get().TakeQuit();
        }
    }
}

// A fake install job: notes its starts and its end.
class NotingInstaller final : public ISiblingInstaller {
public:
    explicit NotingInstaller(std::vector<std::string>& calls) : m_calls(calls) {}
    ~NotingInstaller() override { m_calls.push_back("installer gone"); }
    bool Start(int mode) override
    {
        m_calls.push_back("start " + std::to_string(mode));
        return true;
    }

private:
    std::vector<std::string>& m_calls;
};

TEST_F(MainFrameDialogsTest, PrivacyAndPromotionButtonsReachTheirParts)
{
    MainFrameParts parts = NotingParts();
    parts.dialogs.privacyPage = [this](HWND owner) { m_calls.push_back(owner == m_hwnd ? "privacy" : "privacy (other owner)"); };
    parts.dialogs.makeSiblingInstaller = [this](HWND owner) -> std::unique_ptr<ISiblingInstaller> {
        m_calls.push_back(owner == m_hwnd ? "installer made" : "installer of another owner");
        return std::make_unique<NotingInstaller>(m_calls);
    };
    Open(std::move(parts));
    EXPECT_TRUE(Shown(L"btnPrivacy"));
    Click(L"btnPrivacy");
    // Neither product is installed: each button gives way to its bar at 0 and its own job.
    static_cast<CProgressUI*>(Find(L"InstallProgress1"))->SetValue(70);
    Click(L"btnPellavix");
    EXPECT_FALSE(Shown(L"btnPellavix"));
    EXPECT_TRUE(Shown(L"InstallProgress1"));
    EXPECT_EQ(static_cast<CProgressUI*>(Find(L"InstallProgress1"))->GetValue(), 0);
    EXPECT_TRUE(Shown(L"btnVossenbay"));
    Click(L"btnVossenbay");
    EXPECT_FALSE(Shown(L"btnVossenbay"));
    EXPECT_TRUE(Shown(L"InstallProgress2"));
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"privacy", "installer made", "start 1", "installer made", "start 2"}));
    // The jobs end with the window.
    DestroyWindow(m_hwnd);
    test::PumpPending();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"installer gone", "installer gone"}));
}

}  // namespace
}  // namespace mainframe_test
