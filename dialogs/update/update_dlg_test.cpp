// The new-version dialog headless, its download served by a loopback HTTPS server and
// signed with the test's own key: the information text's height, the installer address,
// a signed Linux file reaching the fake launcher after the records in their order, every
// failing download ending in "DownloadErr" with nothing left behind, "btnInst" checking the
// file again, a close in the middle of a download and Escape.
#include "dialogs/update/update_dlg.h"

#include <optional>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <mutex>

#include "dialogs/small/dialog_support.h"
#include "dialogs/small/tests/dialog_fixture.h"
#include "dialogs/small/tests/modal_driver.h"
#include "foundation/language/language_text.h"
#include "foundation/net/net_config.h"
#include "foundation/settings/oem_branding.h"
#include "foundation/tests/loopback_server.h"
#include "foundation/tests/net_test_environment.h"
#include "foundation/tests/test_signing.h"
#include "platform/duilib/controls/progress.h"
#include "update/update.h"

using namespace DuiLib;
using namespace dialogs_test;

namespace {

// The installer's path on the loopback server. Publish serves its signature at the same path plus
// ".sig".
constexpr char kInstallerPath[] = "/ios/update/TessalySetup.exe";
const std::string kProgram = "#!/bin/sh\necho installing\n";

bool Exists(const std::string& path)
{
    struct stat info;
    // lstat, not stat, so a symbolic link counts as present even when its target does not exist.
    return ::lstat(path.c_str(), &info) == 0;
}

TEST(dialogs_update_content, HeightIsTwentyPixelsPerLineMark)
{
    struct Case {
        const wchar_t* text;
        int height;
    };
    // Only the lower-case "<n>" counts. "<n<n>>" holds one whole mark and gives 20, while "<N>"
    // gives 0.
    for (const Case& c : {Case{L"", 0}, Case{L"Faster scans", 0}, Case{L"Faster scans<n>", 20},
                          Case{L"1. Faster<n>2. Safer<n>", 40}, Case{L"<N>", 0}, Case{L"<n<n>>", 20}})
        EXPECT_EQ(CUpdateDlg::ContentHeight(c.text), c.height) << WideToUtf8(c.text);
}

TEST(dialogs_update_content, InstallerAddressTakesOnlyALowerCaseHttpOverride)
{
    struct Case {
        const wchar_t* partner;
        const wchar_t* used;
    };
    COemBranding branding;
    branding.defaultInstallerUrl = L"https://download.kelvarn.example/ios/update/TessalySetup.exe";
    // Lower-case http and https partner addresses are used as given. An upper-case scheme, an
    // empty address or an ftp address falls back to defaultInstallerUrl.
    for (const Case& c : {Case{L"http://partner.example/setup", L"http://partner.example/setup"},
                          Case{L"https://partner.example/setup", L"https://partner.example/setup"},
                          Case{L"HTTP://partner.example/setup", nullptr}, Case{L"", nullptr},
                          Case{L"ftp://partner.example/setup", nullptr}}) {
        branding.updateUrl = c.partner;
        EXPECT_EQ(branding.GetInstallerUrl(), c.used != nullptr ? c.used : branding.defaultInstallerUrl)
            << WideToUtf8(c.partner);
    }
}

// Each test points the global branding at its own loopback server, clears any partner override,
// and downloads into the fixture folder dir_.
class dialogs_update : public DialogTest {
public:
    void SetUp() override
    {
        DialogTest::SetUp();
        // Emplaced before any dialog runs and reset in TearDown before the base fixture's
        // teardown, so the key is in force exactly for the test's span.
        signing_.emplace(key_);
        // theOemBranding is global. It is saved here and restored in TearDown, so a case's
        // override, such as "plain http", cannot leak into other tests.
        savedBranding_ = theOemBranding;
        theOemBranding.updateUrl.clear();
        theOemBranding.defaultInstallerUrl = Utf8ToWide(server_.Url(kInstallerPath));
        installer_ = dir_.File("TessalySetup.exe");
    }
    void TearDown() override
    {
        theOemBranding = savedBranding_;
        signing_.reset();
        DialogTest::TearDown();
    }

    // bytes is what the server serves and signedBytes is what the signature covers. Different
    // values make a download whose signature does not match.
    void Publish(const std::string& bytes, const std::string& signedBytes)
    {
        server_.Script(kInstallerPath, ScriptedReply::Text(bytes));
        server_.Script(std::string(kInstallerPath) + ".sig", ScriptedReply::Text(key_.SignatureFile(signedBytes)));
    }

    UpdateDlgActions Actions()
    {
        UpdateDlgActions actions;
        // Each action notes an event, so the tests can check the order. The flag action also calls
        // the real theUpdate, so the user settings file shows the flag. startProgram reports
        // success without starting anything.
        actions.setHasNewInstaller = [this] {
            theUpdate.SetHasNewInstaller();
            Note("flag");
        };
        actions.saveDownloadedVersion = [this] { Note("version"); };
        actions.reportDownload = [this] { Note("report"); };
        actions.startProgram = [this](const std::wstring& path) {
            Note("start " + WideToUtf8(path));
            return true;
        };
        return actions;
    }
    void Note(const std::string& event)
    {
        // The actions run on the download thread while the test thread reads the journal, so both
        // go through lock_.
        const std::lock_guard<std::mutex> lock(lock_);
        journal_.push_back(event);
    }
    std::vector<std::string> Journal()
    {
        const std::lock_guard<std::mutex> lock(lock_);
        // Returns a copy taken under the lock.
        return journal_;
    }

    // Runs the dialog through the steps; true when it closed within the time.
    void Run(std::vector<ModalDriver::Step> steps)
    {
        ModalDriver driver(std::move(steps));
        RunSelfDeletingDialog(new CUpdateDlg(Owner(), L"1. Faster scans<n>2. Safer downloads<n>",
                                             Utf8ToWide(installer_), Actions()),
                              Owner());
        EXPECT_TRUE(driver.Done());
    }

    // Waits until the dialog's "Title" shows the failure, notes whether "progress" is still
    // shown, and closes the dialog.
    ModalDriver::Step CloseOnFailure(bool& progressShown)
    {
        // Returning false means not yet. Only when a CUpdateDlg shows the failure title does the
        // step read the bar's visibility and click "btnClose".
        return [&progressShown](std::set<HWND>&) {
            for (CWindowWnd* window : CUiMessageLoop::Get().Windows()) {
                auto* dialog = dynamic_cast<CUpdateDlg*>(window);
                if (dialog == nullptr) continue;
                if (dialog->GetDlgItemTextW(L"Title") != LoadLangString(L"DownloadErr", L"Message")) return false;
                progressShown = dialog->m_pm.FindControl(L"progress")->IsVisible();
                test::Click(dialog->GetHWND(), dialog->m_pm.FindControl(L"btnClose"));
                return true;
            }
            return false;
        };
    }

    NetTestEnvironment net_;
    LoopbackServer server_{LoopbackServer::Kind::Https};
    TestSigningKey key_;
    std::optional<ScopedDownloadSigningKey> signing_;
    COemBranding savedBranding_;
    std::string installer_;
    std::mutex lock_;
    std::vector<std::string> journal_;
};

TEST_F(dialogs_update, ASignedProgramIsRecordedReportedAndStartedInThatOrder)
{
    Publish(kProgram, kProgram);
    Run({ClickIn<CUpdateDlg>(L"btnUpdate")});
    // A successful download must flag, save the version, report, and only then start the installer
    // path.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"flag", "version", "report", "start " + installer_}));
    EXPECT_EQ(theSettings.UserFile().GetInt("main", "HasNewInstaller", 0), 1);
    // After success, the installer and its signature stay in the download folder.
    EXPECT_EQ(ScopedTempFolder::Read(installer_), kProgram);
    EXPECT_TRUE(Exists(installer_ + ".sig"));
}

TEST_F(dialogs_update, AFailingDownloadShowsDownloadErrAndLeavesNothing)
{
    struct Case {
        const char* name;
        std::function<void(dialogs_update&)> serve;
    };
    // "tampered" serves more than was signed. "missing" scripts nothing, so both requests fail.
    // "plain http" serves a matching file and signature but points the override at an http address
    // of the same HTTPS server. The remaining case serves a correctly signed file that must still
    // fail.
    const Case cases[] = {
        {"tampered", [](dialogs_update& t) { t.Publish(kProgram + "rm -rf ~\n", kProgram); }},
        {"signed Windows program", [](dialogs_update& t) { t.Publish("MZ\x90\x00 program", "MZ\x90\x00 program"); }},
        {"missing", [](dialogs_update&) {}},
        {"plain http", [](dialogs_update& t) {
             t.Publish(kProgram, kProgram);
             theOemBranding.updateUrl = L"http://" + Utf8ToWide(t.server_.HostPort()) + L"/ios/update/TessalySetup.exe";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::remove(WideToUtf8(theSettings.userSettingsPath).c_str());
        theOemBranding.updateUrl.clear();
        ScopedTempFolder::Read(installer_);
        // An installer of an earlier offer goes first.
        dir_.Write("TessalySetup.exe", "old");
        c.serve(*this);
        // Starts as true, so if the failure step never runs, the visibility check fails too.
        bool progressShown = true;
        Run({ClickIn<CUpdateDlg>(L"btnUpdate"), CloseOnFailure(progressShown)});
        EXPECT_FALSE(progressShown);
        EXPECT_TRUE(Journal().empty());
        EXPECT_FALSE(Exists(installer_));
        EXPECT_FALSE(Exists(installer_ + ".sig"));
        EXPECT_EQ(theSettings.UserFile().GetInt("main", "HasNewInstaller", 0), 0);
    }
}

TEST_F(dialogs_update, InstallButtonChecksTheFileAgain)
{
    // The button is on the download page, which is laid out only once shown.
    const ModalDriver::Step install = ClickIn<CUpdateDlg>(L"", [](CUpdateDlg& d) {
        // The notification goes straight to the paint manager, because the hidden page's button
        // cannot be clicked on screen.
        d.m_pm.SendNotify(d.m_pm.FindControl(L"btnInst"), L"click");
    });
    // A file changed after its download: refused and deleted.
    dir_.Write("TessalySetup.exe", kProgram + "tampered\n");
    // The signature covers kProgram, not the file on disk, so the check refuses the file and
    // deletes it.
    dir_.Write("TessalySetup.exe.sig", key_.SignatureFile(kProgram));
    bool progressShown = true;
    Run({install, CloseOnFailure(progressShown)});
    EXPECT_TRUE(Journal().empty());
    EXPECT_FALSE(Exists(installer_));
    // The file as signed: started, and the dialog closes.
    dir_.Write("TessalySetup.exe", kProgram);
    dir_.Write("TessalySetup.exe.sig", key_.SignatureFile(kProgram));
    Run({install});
    // The install button only starts the file; it neither flags, saves the version nor reports.
    EXPECT_EQ(Journal(), std::vector<std::string>{"start " + installer_});
}

TEST_F(dialogs_update, ClosingMidDownloadStopsItAndStartsNothing)
{
    // 4 MiB sent 16 KiB every 20 ms takes 4194304 / 16384 = 256 chunks, about 5 seconds. The
    // download is therefore still running when the cancel is clicked.
    ScriptedReply slow = ScriptedReply::Text(std::string(4 << 20, 'x'));
    slow.trickleBytes = 16384;
    slow.trickleInterval = std::chrono::milliseconds(20);
    server_.Script(kInstallerPath, slow);
    // The signature matches the slow file, so only the cancel can keep it from starting.
    server_.Script(std::string(kInstallerPath) + ".sig", ScriptedReply::Text(key_.SignatureFile(std::string(4 << 20, 'x'))));
    const auto start = std::chrono::steady_clock::now();
    Run({ClickIn<CUpdateDlg>(L"btnUpdate"), [](std::set<HWND>&) {
             for (CWindowWnd* window : CUiMessageLoop::Get().Windows()) {
                 auto* dialog = dynamic_cast<CUpdateDlg*>(window);
                 if (dialog == nullptr) continue;
                 auto* bar = static_cast<CProgressUI*>(dialog->m_pm.FindControl(L"progress"));
                 // Waits for the first progress report, so the thread is surely fetching when the
                 // cancel is clicked.
                 if (bar->GetValue() == 0) return false;
                 test::Click(dialog->GetHWND(), dialog->m_pm.FindControl(L"btnCancle"));
                 return true;
             }
             return false;
         }});
    // Bounds the whole run, so a close that hangs on its thread fails the test rather than
    // stalling it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_TRUE(Journal().empty());
    // The partial download is deleted.
    EXPECT_FALSE(Exists(installer_));
}

TEST_F(dialogs_update, EscapeNeverClosesTheDialog)
{
    bool open = false;
    Run({ClickIn<CUpdateDlg>(L"btnClose", [&open](CUpdateDlg& d) {
        // Escape is handled and does nothing. After the check, the step's click on "btnClose"
        // closes the dialog so Run can return.
        test::PressKey(d.GetHWND(), VK_ESCAPE);
        test::PumpPending();
        open = ::IsWindow(d.GetHWND()) && d.IsWindowVisible();
    })});
    EXPECT_TRUE(open);
}

}  // namespace
