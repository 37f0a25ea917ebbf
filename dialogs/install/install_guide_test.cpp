// The install guide headless, its downloads served by the loopback HTTPS server and run by
// a fake launcher: the captions of installed and missing products and of the branding, the
// two downloads at once each fetching its own product, a failed download, the guide going
// in the middle of its downloads, the buttons that close it, and the usage events.
#include "dialogs/install/install_guide_dlg.h"

#include <gtest/gtest.h>

#include <chrono>

#include "dialogs/install/tests/install_fixture.h"
#include "dialogs/small/dialog_support.h"
#include "dialogs/small/tests/modal_driver.h"
#include "foundation/language/language_text.h"
#include "foundation/net/report_client.h"
#include "foundation/settings/process_values.h"
#include "platform/duilib/controls/progress.h"

using namespace DuiLib;
using namespace install_test;

namespace {

// The caption expected for a state key, loaded the same way SetButtonState does.
std::wstring StateText(const wchar_t* key) { return LoadLangString(key, L"UI"); }

class dialogs_install_guide : public InstallTest {
protected:
    void SetUp() override
    {
        InstallTest::SetUp();
        // Events are cleared on both sides, so each test's Queued checks see only its own clicks.
        theReportClient.ClearEvents();
    }
    void TearDown() override
    {
        // The guide goes first, so its workers stop while the server and journal still exist.
        guide_.reset();
        theReportClient.ClearEvents();
        InstallTest::TearDown();
    }

    // Opens the guide without an owner and runs it up to its "windowinit".
    CInstallGuideDlg& Open()
    {
        // FakeLauncher records opens and runs in journal_ instead of starting programs.
        guide_ = std::make_unique<CInstallGuideDlg>(FakeLauncher(journal_));
        EXPECT_NE(guide_->Create(nullptr, L"", kDialogStyle, 0, 0, 0, 0, 0), nullptr);
        EXPECT_TRUE(test::PumpUntil([this] { return test::IsLaidOut(guide_->m_pm.GetRoot()); }));
        // Runs what layout posted, so InitWindow's captions are in place.
        test::PumpPending();
        return *guide_;
    }
    // Sends the click notification straight through the paint manager, reaching OnClick without a
    // mouse.
    void ClickOn(const wchar_t* name) { guide_->m_pm.SendNotify(guide_->m_pm.FindControl(name), L"click"); }
    std::wstring Text(const wchar_t* name) { return guide_->GetDlgItemTextW(name); }
    bool Enabled(const wchar_t* name) { return guide_->m_pm.FindControl(name)->IsEnabled(); }
    int Value(const wchar_t* bar) { return static_cast<CProgressUI*>(guide_->m_pm.FindControl(bar))->GetValue(); }
    bool Queued(const char* code) const
    {
        // The code is matched as a quoted JSON string, so a code that merely contains another does
        // not match.
        return theReportClient.EventsJson().find("\"" + std::string(code) + "\"") != std::string::npos;
    }

    std::unique_ptr<CInstallGuideDlg> guide_;
};

TEST_F(dialogs_install_guide, CaptionsFollowTheInstalledProductsAndTheBranding)
{
    struct Case {
        bool installed;
        std::wstring guideAndroid;
        const wchar_t* buttonKey;
    };
    // With nothing installed and no branding, the captions are InstallNow and the default text;
    // installed and branded, they are Run and the branded text.
    const Case cases[] = {{false, L"", L"InstallNow"}, {true, L"Your Android phone", L"Run"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.installed);
        journal_->installed = c.installed;
        theOemBranding.guideAndroid = c.guideAndroid;
        Open();
        EXPECT_EQ(Text(L"caption"), ProductDisplayName);
        EXPECT_EQ(Text(L"btnAndroid"), StateText(c.buttonKey));
        EXPECT_EQ(Text(L"btnQoRecover"), StateText(c.buttonKey));
        EXPECT_EQ(Text(L"GuideTxtAndroid"), c.guideAndroid.empty() ? StateText(L"InstallGuideAndroid") : c.guideAndroid);
        EXPECT_EQ(Text(L"GuideTxtQo"), StateText(L"InstallGuideComputer"));
        // Reset before the next case, so the next Open builds a guide that reads the changed
        // journal and branding.
        guide_.reset();
    }
}

TEST_F(dialogs_install_guide, TwoDownloadsAtOnceEachFetchTheirOwnProduct)
{
    // The Android installer differs by one line, so ranBytes shows that each worker ran its own
    // file.
    const std::string android = kProgram + "echo android\n";
    // The third argument is what the signature covers; here it matches the served bytes.
    Publish("/KelvarnSetup.exe", kProgram, kProgram);
    Publish("/KelvarnAndroidSetup.exe", android, android);
    Open();
    // The second click replaces the address of the download started last.
    ClickOn(L"btnAndroid");
    // The second click comes before the first download ends and replaces m_downloadUrl, yet each
    // worker must still fetch its own product.
    ClickOn(L"btnQoRecover");
    EXPECT_EQ(Text(L"btnAndroid"), StateText(L"Downloading"));
    EXPECT_FALSE(Enabled(L"btnAndroid"));
    EXPECT_FALSE(Enabled(L"btnQoRecover"));
    // Waits up to 30 s for both workers to re-enable their buttons, which is DownloadAndInstall's
    // last step.
    ASSERT_TRUE(test::PumpUntil([this] { return Enabled(L"btnAndroid") && Enabled(L"btnQoRecover"); }, 30000));
    // Sorted because the two workers can finish in either order.
    EXPECT_EQ(journal_->SortedEvents(),
              (std::vector<std::string>{"open /opt/kelvarn/product1", "open /opt/kelvarn/product2",
                                        "run KelvarnAndroidSetup.exe /S", "run KelvarnSetup.exe /S"}));
    EXPECT_EQ(journal_->ranBytes["KelvarnSetup.exe"], kProgram);
    EXPECT_EQ(journal_->ranBytes["KelvarnAndroidSetup.exe"], android);
    // One request each shows there was no retry and no swap of addresses.
    EXPECT_EQ(server_.RequestCount("/KelvarnSetup.exe"), 1u);
    EXPECT_EQ(server_.RequestCount("/KelvarnAndroidSetup.exe"), 1u);
    EXPECT_EQ(Text(L"btnAndroid"), StateText(L"Run"));
    EXPECT_EQ(Text(L"btnQoRecover"), StateText(L"Run"));
    EXPECT_EQ(Value(L"progress_Android"), 100);
    EXPECT_EQ(Value(L"progress_PC"), 100);
    EXPECT_EQ(Text(L"caption"), ProductDisplayName);
    EXPECT_TRUE(Queued("Vossenhale"));
    EXPECT_TRUE(Queued("ZoVudoviz"));
    // Both private folders have gone by the end.
    EXPECT_EQ(LeftInTemp(), 0u);
}

TEST_F(dialogs_install_guide, AnInstalledProductIsStartedWithoutADownload)
{
    journal_->installed = true;
    Open();
    ClickOn(L"btnQoRecover");
    // Only the open is recorded: no request reaches the server, and only the desktop event is
    // queued.
    EXPECT_EQ(journal_->Events(), std::vector<std::string>{"open /opt/kelvarn/product1"});
    EXPECT_EQ(server_.Requests().size(), 0u);
    EXPECT_TRUE(Enabled(L"btnQoRecover"));
    EXPECT_TRUE(Queued("ZoVudoviz"));
    EXPECT_FALSE(Queued("Vossenhale"));
}

TEST_F(dialogs_install_guide, AFailedDownloadShowsDLErrThenInstallNowAndAFullBar)
{
    // A tampered file: its signature was made for other bytes.
    Publish("/KelvarnAndroidSetup.exe", kProgram + "tampered\n", kProgram);
    // The signature check fails, so the worker takes the error path.
    Open();
    std::wstring captionDuringBox;
    std::vector<std::wstring> boxes;
    // The first handler records the caption while the error box is up; the second answers the box
    // and records its text.
    dialogs_test::ModalDriver driver({[&](std::set<HWND>& handled) {
        if (dialogs_test::NewestWindow<CMessageDlg>(handled) == nullptr) return false;
        captionDuringBox = Text(L"btnAndroid");
        return true;
    },
                                      dialogs_test::AnswerBox(boxes)});
    ClickOn(L"btnAndroid");
    // The button is re-enabled only after the box and the pause.
    ASSERT_TRUE(test::PumpUntil([this] { return Enabled(L"btnAndroid"); }, 30000));
    EXPECT_EQ(captionDuringBox, StateText(L"DLErr"));
    EXPECT_EQ(boxes, std::vector<std::wstring>{LoadLangString(L"DownloadErr", L"Message")});
    EXPECT_EQ(Text(L"btnAndroid"), StateText(L"InstallNow"));
    // The failure message fills Android's bar, and the PC bar stays at 0.
    EXPECT_EQ(Value(L"progress_Android"), 100);
    EXPECT_EQ(Value(L"progress_PC"), 0);
    // Nothing was run or opened, because the download failed verification.
    EXPECT_TRUE(journal_->Events().empty());
    EXPECT_EQ(LeftInTemp(), 0u);
}

TEST_F(dialogs_install_guide, GoingMidDownloadStopsBothWorkersAtOnce)
{
    // Slow serving keeps both downloads in flight.
    PublishSlowly("/KelvarnSetup.exe");
    PublishSlowly("/KelvarnAndroidSetup.exe");
    Open();
    ClickOn(L"btnAndroid");
    ClickOn(L"btnQoRecover");
    // Waits until both bars have moved, so both transfers are running when the guide closes.
    ASSERT_TRUE(test::PumpUntil([this] { return Value(L"progress_Android") > 0 && Value(L"progress_PC") > 0; }, 20000));
    guide_->Close(1);
    test::PumpPending();
    const auto start = std::chrono::steady_clock::now();
    guide_.reset();
    // With two stop waits of at most 500 ms each, a close taking under 2 s shows the stop flags
    // end the downloads.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    test::PumpUntil([this] { return LeftInTemp() == 0; });
    EXPECT_EQ(LeftInTemp(), 0u);
    // Stopped workers neither run nor open anything, and no error box appears, since a set stop
    // flag suppresses it.
    EXPECT_TRUE(journal_->Events().empty());
    EXPECT_TRUE(dialogs_test::NewestWindow<CMessageDlg>({}) == nullptr);
}

TEST_F(dialogs_install_guide, TheIphoneAndCloseButtonsGoOnWithResult1)
{
    // Each button is tried on a fresh modal guide.
    for (const wchar_t* button : {L"btnIphone", L"btnClose"}) {
        SCOPED_TRACE(WideToUtf8(button));
        dialogs_test::ModalDriver driver({dialogs_test::ClickIn<CInstallGuideDlg>(button)});
        CInstallGuideDlg guide(FakeLauncher(journal_));
        // The driver clicks the button once the modal guide is up, and RunModalDialog returns the
        // Close result.
        EXPECT_EQ(RunModalDialog(guide, nullptr), 1u);
        EXPECT_TRUE(driver.Done());
    }
}

}  // namespace
