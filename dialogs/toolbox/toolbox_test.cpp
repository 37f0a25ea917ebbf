// The toolbox panel headless, with packages built and signed by the test and the tool
// installers served by a loopback HTTPS service: captions by row, what a click does, the
// rows' download and install states, a second click while a row installs, the panel going
// away in the middle of a download or an install, its placement and keys, the other
// windows' pictures while it is shown, and the refresh handing a new package over.
#include "dialogs/toolbox/toolbox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "dialogs/small/tests/dialog_fixture.h"
#include "dialogs/toolbox/tests/toolbox_package_fixture.h"
#include "dialogs/toolbox/toolbox_package.h"
#include "foundation/tests/loopback_server.h"
#include "foundation/tests/net_test_environment.h"
#include "platform/duilib/backend/skin_images.h"
#include "platform/duilib/controls/image_string.h"
#include "platform/duilib/controls/list.h"
#include "platform/duilib/controls/progress.h"

using namespace DuiLib;
using namespace toolbox_test;

namespace {

// This is where the service serves the installer for rows named "tool-setup.run"; the signature is
// served at the same path plus ".sig".
constexpr char kInstallerPath[] = "/toolbox/download/tool-setup.run";
// A shell script, so the downloaded file counts as a program for this system.
const std::string kInstaller = "#!/bin/sh\necho installing\n";

// lstat does not follow a symbolic link, so a dangling link still counts as present.
bool Exists(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// Only the permission bits are kept; a missing path gives 0, which never equals 0700.
unsigned Mode(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777u) : 0u;
}

class dialogs_toolbox : public dialogs_test::DialogTest {
public:
    void SetUp() override
    {
        DialogTest::SetUp();
        // The "a name outside the folder" case checks that this file still holds Toolbox=1
        // afterwards.
        home_.Dir().Write("cd.dat", "[Config]\nToolbox=1\n");
        home_.Dir().Write("opt/tool/tool", "#!/bin/sh\n");
        // InstalledTool points at a folder that exists, and GoneTool at one that is never made, so
        // rows on GoneTool caption "Get".
        installedFolder_ = home_.File("opt/tool");
        RegistrySetString(RegistryRoot::LocalMachine, "Software\\InstalledTool", "Path", installedFolder_);
        RegistrySetString(RegistryRoot::LocalMachine, "Software\\GoneTool", "Path", home_.File("opt/gone"));
    }

    // Every side effect is swapped for a journal note, so a test compares what would have been
    // opened, started or installed, as strings.
    ToolboxActions Actions()
    {
        ToolboxActions actions = DefaultToolboxActions();
        actions.today = [] { return 20240205; };
        actions.serviceUrl = [this] { return Utf8ToWide(server_.Url("/toolbox")); };
        actions.openAddress = [this](const std::wstring& address) {
            Note("open " + WideToUtf8(address));
            return true;
        };
        actions.startProgram = [this](const std::vector<std::string>& argv) {
            Note("start " + Join(argv));
            return true;
        };
        // While holdInstaller_ is set, the call blocks until ReleaseInstaller, the panel's stop
        // flag or 30 seconds. The 20 ms waits let a stop that sends no notify be seen within about
        // 20 ms.
        actions.runInstaller = [this](const std::vector<std::string>& argv, const std::atomic<bool>& stop) {
            Note("install " + Join(argv));
            // Held while the test asks: the installer runs until it is let go or the panel goes.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            std::unique_lock lock(lock_);
            while (holdInstaller_ && !stop.load() && std::chrono::steady_clock::now() < end)
                installerWaits_.wait_for(lock, std::chrono::milliseconds(20));
            return true;
        };
        return actions;
    }
    // For example, {"a", "b"} becomes "a|b"; an empty vector gives "".
    static std::string Join(const std::vector<std::string>& words)
    {
        std::string text;
        for (const std::string& word : words) text += (text.empty() ? "" : "|") + word;
        return text;
    }
    // The lock is needed because the actions are called from the panel's worker threads while the
    // test thread reads the journal.
    void Note(const std::string& event)
    {
        const std::lock_guard lock(lock_);
        journal_.push_back(event);
    }
    std::vector<std::string> Journal()
    {
        const std::lock_guard lock(lock_);
        return journal_;
    }
    // The flag is cleared under the lock and only then notified, so a waiting installer sees false
    // when it wakes.
    void ReleaseInstaller()
    {
        {
            const std::lock_guard lock(lock_);
            holdInstaller_ = false;
        }
        installerWaits_.notify_all();
    }

    // The panel of the rows, shown under the owner's button.
    std::unique_ptr<CToolbox> Open(const std::vector<ToolRow>& rows)
    {
        // The package must be in place before the panel is built and shown.
        home_.Place(MakePackage(PanelLayout(rows)));
        auto toolbox = std::make_unique<CToolbox>(Actions());
        toolbox->ShowAt(owner_.m_pm.GetRoot(), 100, 80);
        test::PumpPending();
        return toolbox;
    }
    // Gives nullptr when the list or the row is missing.
    static CControlUI* Part(CToolbox& toolbox, int row, const wchar_t* name)
    {
        auto* list = static_cast<CListUI*>(toolbox.m_pm.FindControl(L"list"));
        return list != nullptr && list->GetItemAt(row) != nullptr
                   ? toolbox.m_pm.FindSubControlByName(list->GetItemAt(row), name)
                   : nullptr;
    }
    static std::wstring Caption(CToolbox& toolbox, int row) { return Part(toolbox, row, L"button")->GetText(); }
    static void Click(CToolbox& toolbox, int row) { toolbox.m_pm.SendNotify(Part(toolbox, row, L"button"), L"click"); }
    // The row's button state: "caption/shown/enabled" and the progress bar's "shown value".
    static std::string State(CToolbox& toolbox, int row)
    {
        CControlUI* button = Part(toolbox, row, L"button");
        auto* progress = static_cast<CProgressUI*>(Part(toolbox, row, L"progress"));
        return WideToUtf8(button->GetText()) + (button->IsVisible() ? "/shown" : "/hidden") +
               (button->IsEnabled() ? "/enabled" : "/disabled") + " " +
               (progress->IsVisible() ? "bar " + std::to_string(progress->GetValue()) : "no bar");
    }
    // The served bytes and the signed bytes are separate arguments, so a case can serve content
    // that does not match its signature.
    void Publish(const std::string& bytes, const std::string& signedBytes)
    {
        server_.Script(kInstallerPath, ScriptedReply::Text(bytes));
        server_.Script(std::string(kInstallerPath) + ".sig", ScriptedReply::Text(home_.Key().SignatureFile(signedBytes)));
    }
    std::string InstallerFile() const { return home_.File("tools/tool-setup.run"); }

    PackageHome home_;
    NetTestEnvironment net_;
    LoopbackServer server_{LoopbackServer::Kind::Https};
    std::string installedFolder_;
    std::mutex lock_;
    std::condition_variable installerWaits_;
    // False by default, so an installer returns at once unless a test holds it.
    bool holdInstaller_ = false;
    std::vector<std::string> journal_;
};

const ToolRow kPageRow{"Page", "url=https://tools.example/page;regedit=InstalledTool;exe=tool"};
const ToolRow kInstalledRow{"Installed", "regedit=InstalledTool;exe=tool;installer=tool-setup.run"};
// The panel splits the quoted setupcommond value into separate arguments: "--quiet", "--to", "my
// tools".
const ToolRow kGoneRow{"Gone", "regedit=GoneTool;exe=tool;installer=tool-setup.run;setupcommond=--quiet --to \"my tools\""};
const ToolRow kNewRow{"New", "installer=tool-setup.run"};

TEST_F(dialogs_toolbox, TheWindowIsAKeptAbovePopUpOffTheTaskbar)
{
    auto toolbox = Open({kNewRow});
    ASSERT_NE(toolbox->GetHWND(), nullptr);
    EXPECT_STREQ(toolbox->GetWindowClassName(), L"OstrelToolbox");
    EXPECT_EQ(toolbox->GetStyle() & WS_POPUP, WS_POPUP);
    EXPECT_EQ(toolbox->GetExStyle(), WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
    EXPECT_EQ(toolbox->GetOwner(), Owner());
    EXPECT_TRUE(toolbox->IsWindowVisible());
    EXPECT_EQ(toolbox->m_pm.GetRoundCorner(), (SIZE{3, 3}));
}

TEST_F(dialogs_toolbox, NoVerifiedPackageNoPanel)
{
    const std::string package = MakePackage(PanelLayout({kNewRow}));
    // The placed package is one trailing space longer than the signed bytes, so it does not verify
    // and ShowAt makes no window.
    home_.Place(package + " ", package);
    CToolbox toolbox(Actions());
    toolbox.ShowAt(owner_.m_pm.GetRoot(), 100, 80);
    EXPECT_EQ(toolbox.GetHWND(), nullptr);
    // Once a good package is there, the next click opens it.
    home_.Place(package);
    toolbox.ShowAt(owner_.m_pm.GetRoot(), 100, 80);
    EXPECT_NE(toolbox.GetHWND(), nullptr);
}

TEST_F(dialogs_toolbox, CaptionsByRow)
{
    auto toolbox = Open({kPageRow, kInstalledRow, kGoneRow, kNewRow});
    // A page shows "learn" even for an installed tool; an installed folder "open"; else "get".
    EXPECT_EQ(Caption(*toolbox, 0), L"Learn more");
    EXPECT_EQ(Caption(*toolbox, 1), L"Open");
    EXPECT_EQ(Caption(*toolbox, 2), L"Get");
    EXPECT_EQ(Caption(*toolbox, 3), L"Get");
    // Every show looks again: a tool installed meanwhile shows "open".
    toolbox->Hide();
    RegistrySetString(RegistryRoot::LocalMachine, "Software\\GoneTool", "Path", installedFolder_);
    toolbox->ShowAt(owner_.m_pm.GetRoot(), 100, 80);
    EXPECT_EQ(Caption(*toolbox, 2), L"Open");
}

TEST_F(dialogs_toolbox, WhatAClickDoes)
{
    // The "a Windows program" case below clicks a row on this folder and expects nothing to start.
    home_.Dir().Write("opt/win/tool.exe", "MZ\x90\x00 a Windows program");
    RegistrySetString(RegistryRoot::LocalMachine, "Software\\WindowsTool", "Path", home_.File("opt/win"));
    struct Case {
        const char* name;
        std::string userData;
        std::vector<std::string> journal;
    };
    // An empty journal means the click was refused. That holds for an address other than a web
    // page, an address starting with "-", a program reached through ".." and the Windows program.
    const Case cases[] = {
        {"a page", kPageRow.userData, {"open https://tools.example/page"}},
        {"an installed tool", kInstalledRow.userData, {"start " + installedFolder_ + "/tool"}},
        {"no web page", "url=file:///usr/bin/xterm", {}},
        {"a command as address", "url=-e xterm", {}},
        {"a program outside its folder", "regedit=InstalledTool;exe=../../bin/sh", {}},
        {"a Windows program", "regedit=WindowsTool;exe=tool.exe", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty journal.
        journal_.clear();
        auto toolbox = Open({{"Tool", c.userData}});
        Click(*toolbox, 0);
        EXPECT_EQ(Journal(), c.journal);
        // None of these rows starts a download, so the button stays shown.
        EXPECT_TRUE(Part(*toolbox, 0, L"button")->IsVisible());
    }
}

TEST_F(dialogs_toolbox, ToolMessagesSetTheRow)
{
    // Row 1 is never touched and serves as the control.
    auto toolbox = Open({kNewRow, kNewRow});
    struct Case {
        UINT message;
        WPARAM percent;
        const char* state;
    };
    // Row 0 is put in the downloading look a click would give.
    Part(*toolbox, 0, L"button")->SetVisible(false);
    Part(*toolbox, 0, L"progress")->SetVisible(true);
    // Each message acts on the state the previous one left: progress only sets the bar's value,
    // downloaded hides the bar and disables the "Installing" button, installed gives "Open", and
    // failed gives "Get" again.
    for (const Case& c : {Case{WM_TOOL_PROGRESS, 42, "Get/hidden/enabled bar 42"},
                          Case{WM_TOOL_DOWNLOADED, 0, "Installing/shown/disabled no bar"},
                          Case{WM_TOOL_INSTALLED, 0, "Open/shown/enabled no bar"},
                          Case{WM_TOOL_FAILED, 0, "Get/shown/enabled no bar"}}) {
        toolbox->SendMessage(c.message, c.percent, 0);
        EXPECT_EQ(State(*toolbox, 0), c.state) << c.message;
    }
    // Rows that do not exist, and the other row, are left alone.
    const std::string other = State(*toolbox, 1);
    // With two rows, -1, 2 and 1000 are all out of range.
    for (LPARAM index : {LPARAM{-1}, LPARAM{2}, LPARAM{1000}}) toolbox->SendMessage(WM_TOOL_INSTALLED, 0, index);
    EXPECT_EQ(State(*toolbox, 1), other);
}

TEST_F(dialogs_toolbox, ASignedInstallerIsDownloadedAndRunFromItsArgumentVector)
{
    Publish(kInstaller, kInstaller);
    holdInstaller_ = true;
    auto toolbox = Open({kGoneRow});
    Click(*toolbox, 0);
    // Straight after the click, before any byte arrives, the button is hidden and the bar stands
    // at 0.
    EXPECT_EQ(State(*toolbox, 0), "Get/hidden/enabled bar 0");
    ASSERT_TRUE(test::PumpUntil([&] { return !Journal().empty(); }, 20000));
    test::PumpPending();
    // While the installer runs the row says so, and a new show keeps it.
    EXPECT_EQ(State(*toolbox, 0), "Installing/shown/disabled no bar");
    toolbox->Hide();
    toolbox->ShowAt(owner_.m_pm.GetRoot(), 100, 80);
    EXPECT_EQ(State(*toolbox, 0), "Installing/shown/disabled no bar");
    // The installer gets the downloaded file's path, then the setupcommond words with the quotes
    // removed.
    EXPECT_EQ(Journal(), std::vector<std::string>{"install " + InstallerFile() + "|--quiet|--to|my tools"});
    ReleaseInstaller();
    ASSERT_TRUE(test::PumpUntil([&] { return State(*toolbox, 0) == "Open/shown/enabled no bar"; }, 20000));
    EXPECT_EQ(ScopedTempFolder::Read(InstallerFile()), kInstaller);
    // Both the installer file and its folder are left readable and writable only by the owner.
    EXPECT_EQ(Mode(InstallerFile()), 0700u);
    EXPECT_EQ(Mode(home_.File("tools")), 0700u);
}

TEST_F(dialogs_toolbox, AFailingInstallerRunsNothingAndLeavesNothing)
{
    struct Case {
        const char* name;
        std::string userData;
        std::function<void(dialogs_toolbox&)> serve;
    };
    const Case cases[] = {
        {"tampered", kNewRow.userData, [](dialogs_toolbox& t) { t.Publish(kInstaller + "rm -rf ~\n", kInstaller); }},
        {"signed Windows program", kNewRow.userData,
         [](dialogs_toolbox& t) { t.Publish("MZ\x90\x00 program", "MZ\x90\x00 program"); }},
        {"missing", kNewRow.userData, [](dialogs_toolbox&) {}},
        {"a name outside the folder", "installer=../cd.dat", [](dialogs_toolbox& t) {
             // If the "../cd.dat" name were followed, this signed file would replace the home's
             // cd.dat; the check below expects Toolbox=1 to remain.
             t.server_.Script("/toolbox/cd.dat", ScriptedReply::Text("[Config]\nToolbox=7\n"));
             t.server_.Script("/toolbox/cd.dat.sig", ScriptedReply::Text(t.home_.Key().SignatureFile("[Config]\nToolbox=7\n")));
         }},
        {"unusable parameters", "installer=tool-setup.run;setupcommond=\"unclosed",
         [](dialogs_toolbox& t) { t.Publish(kInstaller, kInstaller); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 404 reply is scripted again for each case, so a reply from an earlier case does not
        // carry over; the "missing" case serves nothing else.
        server_.Script(kInstallerPath, ScriptedReply::Text("", 404));
        c.serve(*this);
        auto toolbox = Open({{"Tool", c.userData}});
        Click(*toolbox, 0);
        ASSERT_TRUE(test::PumpUntil([&] { return State(*toolbox, 0) == "Get/shown/enabled no bar"; }, 20000));
        // The panel is destroyed before the journal and the files are checked.
        toolbox.reset();
        EXPECT_TRUE(Journal().empty());
        EXPECT_FALSE(Exists(InstallerFile()));
        EXPECT_EQ(ScopedTempFolder::Read(home_.File("cd.dat")), "[Config]\nToolbox=1\n");
    }
}

TEST_F(dialogs_toolbox, ASecondClickWhileTheRowInstallsStartsNothing)
{
    Publish(kInstaller, kInstaller);
    holdInstaller_ = true;
    auto toolbox = Open({kNewRow});
    Click(*toolbox, 0);
    ASSERT_TRUE(test::PumpUntil([&] { return !Journal().empty(); }, 20000));
    Click(*toolbox, 0);
    ReleaseInstaller();
    ASSERT_TRUE(test::PumpUntil([&] { return State(*toolbox, 0) == "Open/shown/enabled no bar"; }, 20000));
    // One request to the installer path shows that the second click started no download.
    EXPECT_EQ(server_.RequestCount(kInstallerPath), 1u);
    EXPECT_EQ(Journal().size(), 1u);
    // Once it ended, the row can install again.
    Click(*toolbox, 0);
    ASSERT_TRUE(test::PumpUntil([&] { return Journal().size() == 2; }, 20000));
}

TEST_F(dialogs_toolbox, GoingAwayMidDownloadStopsItAndRunsNothing)
{
    // 4 MiB sent 16384 bytes every 20 ms makes 256 chunks, about 5.1 s, so the download is still
    // running when the panel goes.
    const std::string big(4 << 20, 'x');
    ScriptedReply slow = ScriptedReply::Text("#!/bin/sh\n" + big);
    slow.trickleBytes = 16384;
    slow.trickleInterval = std::chrono::milliseconds(20);
    server_.Script(kInstallerPath, slow);
    server_.Script(std::string(kInstallerPath) + ".sig", ScriptedReply::Text(home_.Key().SignatureFile("#!/bin/sh\n" + big)));
    auto toolbox = Open({kNewRow});
    Click(*toolbox, 0);
    ASSERT_TRUE(test::PumpUntil(
        [&] { return static_cast<CProgressUI*>(Part(*toolbox, 0, L"progress"))->GetValue() > 0; }, 20000));
    const auto start = std::chrono::steady_clock::now();
    toolbox.reset();
    // Destruction must stop the transfer, not wait out the remaining seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    test::PumpPending();
    EXPECT_TRUE(Journal().empty());
    EXPECT_FALSE(Exists(InstallerFile()));
    // The ".upd" file being written during the download is gone too.
    EXPECT_FALSE(Exists(InstallerFile() + ".upd"));
}

TEST_F(dialogs_toolbox, GoingAwayWhileAnInstallerRunsStopsWaitingForIt)
{
    Publish(kInstaller, kInstaller);
    holdInstaller_ = true;
    auto toolbox = Open({kNewRow});
    Click(*toolbox, 0);
    ASSERT_TRUE(test::PumpUntil([&] { return !Journal().empty(); }, 20000));
    const auto start = std::chrono::steady_clock::now();
    toolbox.reset();
    // Without the stop flag the held installer would keep waiting up to its 30 seconds; the panel
    // has to end well before that.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(dialogs_toolbox, PlacementKeysAndFocus)
{
    // The work area is set to 1280x984 here and set back to 1280x1024 at the end.
    CWindowWnd::SetWorkArea(RECT{0, 0, 1280, 984});
    auto toolbox = Open({kNewRow, kNewRow});
    const RECT first = toolbox->GetWindowRect();
    EXPECT_EQ(first.left, 100);
    EXPECT_EQ(first.top, 80);
    EXPECT_EQ(first.right - first.left, 300);
    // Shown again at a place it does not fit: kept inside the work area.
    toolbox->ShowAt(owner_.m_pm.GetRoot(), 1200, 900);
    const RECT moved = toolbox->GetWindowRect();
    EXPECT_EQ(moved.right, 1280);
    EXPECT_EQ(moved.bottom, 984);
    // Asked for the same place again: not moved, even after it was moved by hand.
    toolbox->SetWindowPos(500, 500, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    toolbox->ShowAt(owner_.m_pm.GetRoot(), 1200, 900);
    EXPECT_EQ(toolbox->GetWindowRect().left, 500);

    // The wheel does nothing; Escape and the focus going to another window hide it.
    EXPECT_EQ(toolbox->SendMessage(WM_MOUSEWHEEL, 120 << 16, 0), 0);
    EXPECT_TRUE(toolbox->IsWindowVisible());
    toolbox->SendMessage(WM_KEYDOWN, 'A', 0);
    EXPECT_TRUE(toolbox->IsWindowVisible());
    toolbox->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(toolbox->IsWindowVisible());
    toolbox->ShowAt(owner_.m_pm.GetRoot(), 1200, 900);
    // Focus going to the panel's own window keeps it shown; focus going to the owner hides it.
    toolbox->SendMessage(WM_KILLFOCUS, reinterpret_cast<WPARAM>(toolbox->GetHWND()), 0);
    EXPECT_TRUE(toolbox->IsWindowVisible());
    toolbox->SendMessage(WM_KILLFOCUS, reinterpret_cast<WPARAM>(Owner()), 0);
    EXPECT_FALSE(toolbox->IsWindowVisible());
    CWindowWnd::SetWorkArea(RECT{0, 0, 1280, 1024});
}

TEST_F(dialogs_toolbox, OtherWindowsKeepTheirPicturesAndThePanelItsOwn)
{
    // The program's skin package is kept to compare against after each reload.
    const std::shared_ptr<CSkinPackage> program = CPaintManagerUI::GetResourcePackage();
    CSkinImageCache images;
    const TImageString programImage = ParseImageString(L"images/btn_toolbox.png");
    const TImageString panelImage = ParseImageString(L"panel_bk.png");
    auto toolbox = Open({kNewRow});
    ASSERT_NE(toolbox->GetHWND(), nullptr);
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        // A language switch points every window at the program's package again, but this one.
        CPaintManagerUI::ReloadSkin();
        EXPECT_EQ(CPaintManagerUI::GetResourcePackage(), program);
        // A window made now reads the program's package.
        test::XmlWindow dialog(L"<Window size=\"100,100\"><Control/></Window>");
        dialog.Open(Owner(), 100, 100);
        EXPECT_EQ(dialog.m_pm.GetPackage(), program);
        EXPECT_NE(images.GetForWindow(dialog.m_pm, programImage), nullptr);
        // The panel's background image is not found through the program's package.
        EXPECT_EQ(images.GetForWindow(dialog.m_pm, panelImage), nullptr);
        // The panel reads its own, also once hidden.
        EXPECT_NE(images.GetForWindow(toolbox->m_pm, panelImage), nullptr);
        dialog.DestroyWindow();
        // Hiding at the end of the first round makes the second round run with the panel hidden.
        toolbox->Hide();
    }
}

TEST_F(dialogs_toolbox, TheRefreshHandsANewPackageToTheWindow)
{
    const std::string package = MakePackage(PanelLayout({kPageRow}));
    // The service publishes a version file, the package and its signature under the "tessalia"
    // folder.
    server_.Script("/toolbox/tessalia/version.html", ScriptedReply::Text("version=1.0\n"));
    server_.Script("/toolbox/tessalia/toolbox.zip", ScriptedReply::Text(package));
    server_.Script("/toolbox/tessalia/toolbox.zip.sig", ScriptedReply::Text(home_.Key().SignatureFile(package)));
    int ready = 0;
    // Counts only messages with id WM_USER + 30; any other message is left unhandled.
    struct ReadyWindow : test::XmlWindow {
        explicit ReadyWindow(int& count) : XmlWindow(L"<Window size=\"10,10\"><Control/></Window>"), count_(count) {}
        LRESULT HandleCustomMessage(UINT msg, WPARAM, LPARAM, bool& handled) override
        {
            handled = msg == WM_USER + 30;
            count_ += handled ? 1 : 0;
            return 0;
        }
        int& count_;
    } window(ready);
    window.Open(nullptr, 10, 10);
    CToolbox toolbox(Actions());
    // No package has been fetched yet.
    EXPECT_FALSE(IsToolboxReady());
    // When the update finishes, the panel posts WM_USER + 30 to this window, which bumps ready.
    toolbox.StartUpdate(L"tessalia", window.GetHWND(), WM_USER + 30);
    ASSERT_TRUE(test::PumpUntil([&] { return ready == 1; }, 20000));
    EXPECT_TRUE(IsToolboxReady());
    toolbox.ShowAt(owner_.m_pm.GetRoot(), 100, 80);
    test::PumpPending();
    // "Learn more" comes from kPageRow, so the panel shows the fetched package.
    EXPECT_EQ(Caption(toolbox, 0), L"Learn more");
    window.DestroyWindow();
}

}  // namespace
