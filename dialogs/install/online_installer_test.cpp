// The installers headless: the download's file name, refused starts, the two products'
// installers fetched at once from the loopback HTTPS server and handed to a fake launcher,
// every failing download ending in "DownloadErr" with nothing left behind, a stop in the
// middle of a download, and the decoder pack installed through a helper script of the test.
#include "dialogs/install/online_installer.h"

#include <gtest/gtest.h>

#include <chrono>

#include "dialogs/install/tests/install_fixture.h"
#include "dialogs/small/tests/modal_driver.h"
#include "foundation/language/language_text.h"
#include "foundation/settings/process_values.h"
#include "platform/duilib/controls/layouts.h"
#include "platform/duilib/controls/progress.h"

using namespace DuiLib;
using namespace install_test;

namespace {

TEST(installers_files, TheFileIsTheAddressesLastPartCutToFit)
{
    // 28 characters with the trailing "/", leaving 259 − 28 = 231 for the name.
    const std::wstring folder = L"/tmp/tessaly-install-a1b2c3/";
    struct Case {
        std::wstring url;
        std::wstring name;
    };
    // A last part kept as it is, then an address without "/", an empty last part, ".." and an
    // empty address, the last four all falling back to the default name.
    const Case cases[] = {
        {L"https://download.kelvarn.example/KelvarnSetup.exe", L"KelvarnSetup.exe"},
        {L"KelvarnSetup.exe", kDefaultInstallerName},
        {L"https://download.kelvarn.example/dir/", kDefaultInstallerName},
        {L"https://download.kelvarn.example/..", kDefaultInstallerName},
        {L"", kDefaultInstallerName},
    };
    for (const Case& c : cases) EXPECT_EQ(InstallerFilePath(folder, c.url), folder + c.name) << WideToUtf8(c.url);
    // 300 characters exceed the 231 that the folder leaves, so the name is cut to 231 and the path
    // is exactly 259 long.
    const std::wstring longName(300, L'n');
    const std::wstring cut = InstallerFilePath(folder, L"https://h/" + longName);
    EXPECT_EQ(cut.size(), kMaxInstallerPath);
    EXPECT_EQ(cut, folder + longName.substr(0, kMaxInstallerPath - folder.size()));
}

class installers : public InstallTest {
protected:
    void SetUp() override
    {
        InstallTest::SetUp();
        // A fixture that failed to set up stops here, so no window is opened.
        if (HasFatalFailure()) return;
        mainWindow_.Open(nullptr, 600, 60);
    }
    void TearDown() override
    {
        mainWindow_.DestroyWindow();
        InstallTest::TearDown();
    }

    HWND Main() const { return mainWindow_.GetHWND(); }
    bool Shown(const wchar_t* name) { return mainWindow_.Find(name)->IsVisible(); }
    int Value(const wchar_t* bar) { return mainWindow_.Find<CProgressUI>(bar)->GetValue(); }
    // The main window's part before a start: the button gives way to its bar at 0.
    void PrepareStart(int mode)
    {
        // Does what the main window does before a start; the job undoes it only at its end.
        mainWindow_.Find(mode == 1 ? L"btnPellavix" : L"btnVossenbay")->SetVisible(false);
        mainWindow_.Find(mode == 1 ? L"InstallProgress1" : L"InstallProgress2")->SetVisible(true);
    }
    // Pumps until the job of the mode has brought its button back.
    bool WaitForEnd(int mode, int timeoutMs = 30000)
    {
        // Bringing the button back is the job's last act, posted after its folder is gone, so true
        // means the job has finished.
        return test::PumpUntil([this, mode] { return Shown(mode == 1 ? L"btnPellavix" : L"btnVossenbay"); }, timeoutMs);
    }

    test::XmlWindow mainWindow_{
        L"<Window size=\"600,60\"><HorizontalLayout>"
        L"<Button name=\"btnPellavix\" width=\"80\"/><Progress name=\"InstallProgress1\" width=\"100\" visible=\"false\"/>"
        L"<Button name=\"btnVossenbay\" width=\"80\"/><Progress name=\"InstallProgress2\" width=\"100\" visible=\"false\"/>"
        L"</HorizontalLayout></Window>"};
};

TEST_F(installers, StartIsRefusedWithoutItsWindowForAnUnknownModeAndWhileAJobRuns)
{
    // The cast picks the owner constructor; a null owner refuses modes 1 and 2 before any thread
    // starts.
    COnlineInstaller noOwner(static_cast<HWND>(nullptr), FakeLauncher(journal_));
    EXPECT_FALSE(noOwner.Start(1));
    EXPECT_FALSE(noOwner.Start(2));
    // The default helper will do, since this installer never starts a job.
    COnlineInstaller noPlayer(static_cast<CMediaPlayerWnd*>(nullptr));
    EXPECT_FALSE(noPlayer.Start(3));

    // A slow download keeps the mode 1 job running while the restarts below are refused.
    PublishSlowly("/KelvarnSetup.exe");
    auto installer = std::make_unique<COnlineInstaller>(Main(), FakeLauncher(journal_));
    // Mode 3 is refused because this installer has no player; Mode stays 0 after every refusal.
    for (int mode : {0, 3, 4, -1}) EXPECT_FALSE(installer->Start(mode)) << mode;
    EXPECT_EQ(installer->Mode(), 0);
    PrepareStart(1);
    EXPECT_TRUE(installer->Start(1));
    EXPECT_EQ(installer->Mode(), 1);
    // A second mode 1 and a mode 2 are both refused while the one worker still runs.
    EXPECT_FALSE(installer->Start(1));
    EXPECT_FALSE(installer->Start(2));
    // Destroying the installer stops the slow download; the empty journal shows that no installer
    // ran.
    installer.reset();
    EXPECT_TRUE(journal_->Events().empty());
}

TEST_F(installers, BothProductsAreFetchedAtOnceRunSilentlyAndStarted)
{
    struct Case {
        bool startable;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {true,
         {"open /opt/kelvarn/product1", "open /opt/kelvarn/product2", "run KelvarnAndroidSetup.exe /S",
          "run KelvarnSetup.exe /S"}},
        // An installer that cannot start: the products are not looked up.
        {false, {"run KelvarnAndroidSetup.exe /S", "run KelvarnSetup.exe /S"}},
    };
    // Each product gets a different body, so the recorded bytes show which file each job ran.
    const std::string android = kProgram + "echo android\n";
    // The served and the signed content match here, unlike the tampered case below.
    Publish("/KelvarnSetup.exe", kProgram, kProgram);
    Publish("/KelvarnAndroidSetup.exe", android, android);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startable);
        journal_ = std::make_shared<LauncherJournal>();
        journal_->startable = c.startable;
        // Two installers share one main window and run at once, each with its own worker and
        // private folder.
        COnlineInstaller desktop(Main(), FakeLauncher(journal_));
        COnlineInstaller phone(Main(), FakeLauncher(journal_));
        PrepareStart(1);
        PrepareStart(2);
        ASSERT_TRUE(desktop.Start(1));
        ASSERT_TRUE(phone.Start(2));
        ASSERT_TRUE(WaitForEnd(1));
        ASSERT_TRUE(WaitForEnd(2));
        test::PumpUntil([&] { return journal_->Events().size() >= c.events.size(); });
        // The sorted comparison takes away the order in which the two concurrent jobs logged.
        EXPECT_EQ(journal_->SortedEvents(), c.events);
        // Each ran its own file, the user's alone in a folder of the user's alone.
        EXPECT_EQ(journal_->ranBytes["KelvarnSetup.exe"], kProgram);
        EXPECT_EQ(journal_->ranBytes["KelvarnAndroidSetup.exe"], android);
        // The file's 0700 comes from the fchmod before the run, the folder's from mkdtemp.
        EXPECT_EQ(journal_->fileModes["KelvarnSetup.exe"], 0700u);
        EXPECT_EQ(journal_->folderModes["KelvarnAndroidSetup.exe"], 0700u);
        // The bars keep their last value, 100, after they are hidden.
        EXPECT_EQ(Value(L"InstallProgress1"), 100);
        EXPECT_EQ(Value(L"InstallProgress2"), 100);
        EXPECT_FALSE(Shown(L"InstallProgress1"));
        EXPECT_FALSE(Shown(L"InstallProgress2"));
    }
    // After both rounds every private folder has gone with its installer.
    EXPECT_EQ(LeftInTemp(), 0u);
}

TEST_F(installers, AFailingDownloadSaysDownloadErrRunsNothingAndLeavesNothing)
{
    struct Case {
        const char* name;
        std::function<void(installers&)> serve;
    };
    // Each case starts from a 404 for the installer and its signature, then serves what it names;
    // "missing" keeps the 404s.
    const Case cases[] = {
        {"tampered", [](installers& t) { t.Publish("/KelvarnSetup.exe", kProgram + "rm -rf ~\n", kProgram); }},
        {"signed Windows program",
         [](installers& t) { t.Publish("/KelvarnSetup.exe", "MZ\x90\x00 program", "MZ\x90\x00 program"); }},
        {"missing", [](installers&) {}},
        {"plain http",
         [](installers& t) {
             // The same files are served, but the address is switched to http, and the download
             // must fail.
             t.Publish("/KelvarnSetup.exe", kProgram, kProgram);
             theOemBranding.hdPellavixUrl = L"http://" + Utf8ToWide(t.server_.HostPort()) + L"/KelvarnSetup.exe";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The address is reset each round because the plain http case changes it.
        theOemBranding.hdPellavixUrl = Utf8ToWide(server_.Url("/KelvarnSetup.exe"));
        server_.Script("/KelvarnSetup.exe", ScriptedReply::Text("", 404));
        server_.Script("/KelvarnSetup.exe.sig", ScriptedReply::Text("", 404));
        c.serve(*this);
        std::vector<std::wstring> boxes;
        // The driver answers each modal box and records its text in boxes.
        dialogs_test::ModalDriver driver({dialogs_test::AnswerBox(boxes)});
        COnlineInstaller installer(Main(), FakeLauncher(journal_));
        PrepareStart(1);
        ASSERT_TRUE(installer.Start(1));
        ASSERT_TRUE(WaitForEnd(1));
        EXPECT_EQ(boxes, std::vector<std::wstring>{LoadLangString(L"DownloadErr", L"Message")});
        EXPECT_FALSE(Shown(L"InstallProgress1"));
        EXPECT_TRUE(journal_->Events().empty());
        test::PumpUntil([this] { return LeftInTemp() == 0; });
        EXPECT_EQ(LeftInTemp(), 0u);
    }
}

TEST_F(installers, GoingMidDownloadStopsTheJobWithoutABoxOrARun)
{
    PublishSlowly("/KelvarnSetup.exe");
    auto installer = std::make_unique<COnlineInstaller>(Main(), FakeLauncher(journal_));
    PrepareStart(1);
    ASSERT_TRUE(installer->Start(1));
    // Waits for a first posted percent, so the reset below comes in the middle of the transfer.
    ASSERT_TRUE(test::PumpUntil([this] { return Value(L"InstallProgress1") > 0; }, 20000));
    const auto start = std::chrono::steady_clock::now();
    // The destructor sets the stop flag, and the next progress report returns 1 and ends the
    // download.
    installer.reset();
    // 10 seconds is below the 15 s kStopWait, so passing shows that the job ended on the stop
    // rather than by the timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // Runs the tasks still queued; with the stop set, none of them shows a box.
    test::PumpPending();
    EXPECT_TRUE(journal_->Events().empty());
    EXPECT_TRUE(dialogs_test::NewestWindow<CMessageDlg>({}) == nullptr);
    EXPECT_EQ(LeftInTemp(), 0u);
}

// A file player that cannot play for want of the plug-ins named by its details.
class MissingPluginPlayer : public CMemPlayer {
public:
    explicit MissingPluginPlayer(std::vector<std::string> details) : m_details(std::move(details)) {}
    // Every open reports kMediaNoDecoder; the test then waits for the player to reach caption page
    // 2.
    std::int32_t OpenFile(const std::wstring&, int) override { return kMediaNoDecoder; }
    const std::vector<std::string>& MissingPluginDetails() const override { return m_details; }
    void SetPlaying(bool) override {}
    void Stop() override {}

private:
    std::vector<std::string> m_details;
};

TEST_F(installers, TheDecoderPackComesFromTheDesktopsHelper)
{
    // The test only checks that this detail reaches the helper's arguments unchanged.
    const std::string detail = "gstreamer|1.0|tessaly|H.265 decoder|decoder-video/x-h265";
    const std::string argsFile = dir_.File("helper-args");
    struct Case {
        std::vector<std::string> details;
        int helperExit;
        bool installed;
    };
    const Case cases[] = {
        {{detail}, 0, true},
        {{detail}, 1, false},  // nothing found for the details
        {{detail}, 4, false},  // the user declined
        {{}, 0, false},        // nothing to ask for: the helper is not asked
    };
    // TempWorkFolder is redirected into the test's folder and restored at the end.
    const std::wstring savedWork = TempWorkFolder;
    TempWorkFolder = Utf8ToWide(dir_.Path());
    const std::string clip = dir_.Write("clip.MOV", std::string(5000, 'x'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.helperExit);
        SCOPED_TRACE(c.details.size());
        ::remove(argsFile.c_str());
        // The helper script writes each argument on a line of its own to argsFile and exits with
        // the case's code.
        const std::string helper = dir_.Write("helper.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + argsFile +
                                                               "'\nexit " + std::to_string(c.helperExit) + "\n");
        ::chmod(helper.c_str(), 0755);
        ::setenv("GST_INSTALL_PLUGINS_HELPER", helper.c_str(), 1);
        // Reset each round, so the check below sees only this round's result.
        DecoderPackInstalled.store(false);

        MediaPlayerParts parts;
        parts.filePlayer = [&c] { return std::make_unique<MissingPluginPlayer>(c.details); };
        // The player builds its installer through MakeDecoderInstaller, so this player is served
        // by a mode 3 installer.
        parts.installer = MakeDecoderInstaller;
        auto player = std::make_unique<CMediaPlayerWnd>(std::move(parts));
        player->SetMedia(1, Utf8ToWide(clip), L"MOV");
        player->Create(Owner(), L"", 0x10CB0000u, 0x110);
        const HWND window = player->GetHWND();
        auto page = [&player] { return dynamic_cast<CTabLayoutUI*>(player->m_pm.FindControl(L"tabCaption"))->GetCurSel(); };
        ASSERT_TRUE(test::PumpUntil([&] { return page() == 2; }, 10000));

        std::vector<std::wstring> boxes;
        // Answers the failure's box; it goes before the pumps below (a step left waiting
        // would keep the queue busy).
        auto driver = std::make_unique<dialogs_test::ModalDriver>(std::vector<dialogs_test::ModalDriver::Step>{
            dialogs_test::AnswerBox(boxes)});
        // The click on btnGetDecode is what makes the player start its installer.
        player->m_pm.SendNotify(player->m_pm.FindControl(L"btnGetDecode"), L"click");
        if (c.installed) {
            // On success the player closes itself, so its handle stops naming a window.
            ASSERT_TRUE(test::PumpUntil([&] { return !::IsWindow(window); }, 30000));
            EXPECT_TRUE(player->ReplayRequested());
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_TRUE(test::PumpUntil([&] { return !boxes.empty(); }, 30000));
            EXPECT_EQ(boxes, std::vector<std::wstring>{LoadLangString(L"DownloadDecodeFailed", L"Message")});
            // A failure leaves the player open on page 2, with no replay asked for.
            EXPECT_EQ(page(), 2);
            EXPECT_TRUE(::IsWindow(window));
            EXPECT_FALSE(player->ReplayRequested());
        }
        EXPECT_EQ(DecoderPackInstalled.load(), c.installed);
        const std::string args = ScopedTempFolder::Read(argsFile);
        // With no details the helper never runs, so argsFile, removed above, reads as empty.
        if (c.details.empty()) EXPECT_EQ(args, "");
        else EXPECT_NE(args.find(detail + "\n"), std::string::npos) << args;
        // The driver goes first, then the player; PumpPending then drains the tasks still posted
        // before the next round.
        driver.reset();
        player.reset();
        test::PumpPending();
    }
    ::unsetenv("GST_INSTALL_PLUGINS_HELPER");
    DecoderPackInstalled.store(false);
    TempWorkFolder = savedWork;
}

}  // namespace
