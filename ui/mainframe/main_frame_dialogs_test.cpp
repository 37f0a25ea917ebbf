// The places where the window opens its dialogs, with dialog parts that note their calls:
// the menu's entries, the update check against a loopback download service, a new version
// found, a backup error of no message of its own, the connection help, and the scan tip
// before a backup of a device backed up here before.
#include "ui/mainframe/main_frame.h"

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/language/language_text.h"
#include "foundation/net/net_config.h"
#include "foundation/settings/window_messages.h"
#include "foundation/tests/loopback_server.h"
#include "foundation/tests/net_test_environment.h"
#include "platform/duilib/controls/progress.h"
#include "platform/testing/scoped_temp_folder.h"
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
        parts.dialogs.backupError = [this](HWND, std::int32_t code) { m_calls.push_back("backupError " + std::to_string(code)); };
        parts.dialogs.scanTip = [this](HWND) {
            m_calls.push_back("scanTip");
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

TEST_F(MainFrameDialogsTest, ABackupErrorOfItsOwnShowsItsCodeOnlyWithADevice)
{
    Open(NotingParts());
    BoxAnswerer boxes;
    Post(WM_BACKUP_DONE, 0, -256);
    ASSERT_TRUE(PumpUntil([&] { return !boxes.Texts().empty(); }));
    ConnectDevice();
    Post(WM_BACKUP_DONE, 0, -256);
    Post(WM_BACKUP_DONE, 0, 0x7FFFFFFF);
    // Without a device the connection error box comes instead.
    EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{LoadLangString(L"ConnectError", L"Message")});
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"backupError -256", "backupError 2147483647"}));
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
    // The remote settings can switch the tip off.
    m_sandbox->WriteUserFile("cd.dat", "[Config]\nScanTip=0\n");
    m_earlierRoot = L"/media/a/qo-Tessalia Temp Backup";
    Open(NotingParts()).ShowDataTypePage();
    ConnectDevice();
    Click(L"btnBackup");
    EXPECT_TRUE(TakeCalls().empty());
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
