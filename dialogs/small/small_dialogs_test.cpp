// The small dialogs headless, driven through their control trees: the export question and
// what it stores, the scan tip's results, the feedback against a loopback report service,
// the welcome splash's timer, the texts the dialogs set and the addresses they open.
#include <gtest/gtest.h>

#include <chrono>

#include "dialogs/small/about_dlg.h"
#include "dialogs/small/backup_error_dlg.h"
#include "foundation/settings/window_messages.h"
#include "dialogs/small/connect_prompt_dlg.h"
#include "dialogs/small/dialog_support.h"
#include "dialogs/small/export_conf_dlg.h"
#include "dialogs/small/feedback_dlg.h"
#include "dialogs/small/scan_tip_dlg.h"
#include "dialogs/small/tests/dialog_fixture.h"
#include "dialogs/small/tests/modal_driver.h"
#include "dialogs/small/welcome_dlg.h"
#include "foundation/language/language_text.h"
#include "foundation/net/net_config.h"
#include "foundation/net/report_client.h"
#include "foundation/settings/oem_branding.h"
#include "foundation/tests/loopback_server.h"
#include "foundation/tests/net_test_environment.h"
#include "platform/duilib/controls/button.h"
#include "platform/duilib/controls/layouts.h"

using namespace DuiLib;
using namespace dialogs_test;

namespace {

// The registry helpers take the machine key as UTF-8.
std::string MachineKey() { return WideToUtf8(MachineProductKey); }

// Returns nullopt when the value is missing, which is how the cases tell "nothing written" from a
// stored 0.
std::optional<std::uint32_t> StoredConfirm()
{
    return RegistryGetDword(RegistryRoot::LocalMachine, MachineKey(), kExportConfirmValue);
}

// Loads the text stored under the key in the "Message" section, the same text the message boxes
// show.
std::wstring Message(const wchar_t* key) { return LoadLangString(key, L"Message"); }

class dialogs_small : public DialogTest {};

// A missing value and 1 ask; 0 and 2 stay quiet. Each case clicks "btnClose", which stores
// nothing, so the value must read back exactly as it was set.
TEST_F(dialogs_small, ExportQuestionIsAskedWhileTheMachineValueIsMissingOrOne)
{
    struct Case {
        std::optional<std::uint32_t> stored;
        bool asked;
    };
    for (const Case& c : {Case{std::nullopt, true}, Case{1u, true}, Case{0u, false}, Case{2u, false}}) {
        SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "missing");
        // The value is deleted first so each case starts from a missing value, whatever the
        // previous case left.
        RegistryDeleteValue(RegistryRoot::LocalMachine, MachineKey(), kExportConfirmValue);
        if (c.stored) RegistrySetDword(RegistryRoot::LocalMachine, MachineKey(), kExportConfirmValue, *c.stored);
        ModalDriver driver({ClickIn<CExportConfDlg>(L"btnClose")});
        ShowExportConfirm(Owner());
        // Done is true only when the driver found the dialog and clicked it, that is, only when
        // the question was asked.
        EXPECT_EQ(driver.Done(), c.asked);
        EXPECT_EQ(StoredConfirm(), c.stored);
    }
}

// "btnYes" stores the picked format and, only with the tick, a 0 in the machine value. "btnClose"
// writes nothing, even with the tick set.
TEST_F(dialogs_small, ExportQuestionStoresTheFormatAndTheNoShowAgainTick)
{
    struct Case {
        const wchar_t* button;
        bool csv;
        bool noShowAgain;
        int storedFormat;  // -1: nothing written
        std::optional<std::uint32_t> stored;
    };
    const Case cases[] = {
        {L"btnYes", true, false, 1, std::nullopt}, {L"btnYes", false, false, 0, std::nullopt},
        {L"btnYes", true, true, 1, 0u},            {L"btnYes", false, true, 0, 0u},
        {L"btnClose", false, true, -1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.button) + (c.csv ? " csv" : " txt") + (c.noShowAgain ? " once" : ""));
        ::remove(WideToUtf8(theSettings.userSettingsPath).c_str());
        RegistryDeleteValue(RegistryRoot::LocalMachine, MachineKey(), kExportConfirmValue);
        // The value 7 is not a format, so the check below can tell that a case left the setting
        // untouched.
        theSettings.exportCsv = 7;
        ModalDriver driver({ClickIn<CExportConfDlg>(c.button, [&c](CExportConfDlg& dialog) {
            // The controls are set inside the running dialog, just before the driver clicks the
            // case's button.
            static_cast<COptionUI*>(dialog.m_pm.FindControl(c.csv ? L"ExportCsv" : L"ExportTxt"))->Selected(true);
            static_cast<CCheckBoxUI*>(dialog.m_pm.FindControl(L"optNoShowAgain"))->SetCheck(c.noShowAgain);
        })});
        ShowExportConfirm(Owner());
        ASSERT_TRUE(driver.Done());
        // With the user settings file removed above, UserSetting reads -1 when nothing was
        // written.
        EXPECT_EQ(UserSetting("ExportCsv"), c.storedFormat);
        EXPECT_EQ(theSettings.exportCsv, c.storedFormat == -1 ? 7 : c.storedFormat);
        EXPECT_EQ(StoredConfirm(), c.stored);
    }
}

// Clicks, keys ("Enter", "Escape") and the keyboard given to a button ("focus:<name>"):
// Enter presses the focused button, else the shown page's default, the earlier backup.
TEST_F(dialogs_small, ScanTipResultFollowsTheButtonOrTheKey)
{
    // steps run in order inside the running dialog. result is what GetResult must report after the
    // modal run.
    struct Case {
        std::vector<const wchar_t*> steps;
        std::int32_t result;
    };
    // Worked case: "btnNext", "focus:btnScan", "Enter" gives kNewBackup, because Enter presses the
    // focused button. With "focus:" alone nothing has the focus, so Enter falls to the page's
    // default, the earlier backup.
    const Case cases[] = {
        {{L"btnClose"}, CScanTipDlg::kClosed},      {{L"btnScan"}, CScanTipDlg::kNewBackup},
        {{L"btnView"}, CScanTipDlg::kEarlierBackup}, {{L"btnNext", L"btnView2"}, CScanTipDlg::kEarlierBackup},
        {{L"btnNext", L"btnScan"}, CScanTipDlg::kNewBackup}, {{}, CScanTipDlg::kClosed},
        {{L"Enter"}, CScanTipDlg::kEarlierBackup},   {{L"btnNext", L"Enter"}, CScanTipDlg::kEarlierBackup},
        {{L"btnNext", L"focus:btnScan", L"Enter"}, CScanTipDlg::kNewBackup},
        {{L"focus:", L"Enter"}, CScanTipDlg::kEarlierBackup},  // no control has the keyboard
        {{L"Escape"}, CScanTipDlg::kClosed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps.empty() ? "closed from outside" : WideToUtf8(c.steps.back()));
        CScanTipDlg dialog;
        int pageAfterNext = -1;
        ModalDriver driver({ClickIn<CScanTipDlg>(L"", [&](CScanTipDlg& d) {
            // Each step is copied into a wstring, so == and starts_with compare the text rather
            // than pointers.
            for (const std::wstring step : c.steps) {
                if (step == L"Enter" || step == L"Escape") {
                    test::PressKey(d.GetHWND(), step == L"Enter" ? VK_RETURN : VK_ESCAPE);
                    continue;
                }
                if (step.starts_with(L"focus:")) {
                    // substr(6) drops the six characters of "focus:", so "focus:btnScan" focuses
                    // "btnScan" and a bare "focus:" clears the focus.
                    if (step.size() > 6) d.m_pm.FindControl(step.substr(6).c_str())->SetFocus();
                    else d.m_pm.SetFocus(nullptr);
                    continue;
                }
                // Page 1 is laid out only at its first paint: the click as the button sends it.
                d.m_pm.SendNotify(d.m_pm.FindControl(step.c_str()), L"click");
                // The tab's selection is read right after "btnNext", so the check below sees page
                // 1 even when a later step closes the dialog.
                if (step == L"btnNext")
                    pageAfterNext = static_cast<CTabLayoutUI*>(d.m_pm.FindControl(L"tabMain"))->GetCurSel();
            }
            // Closed from outside when no step closed it: a key it did not answer leaves it open.
            d.PostMessage(WM_CLOSE);
        })});
        // The dialog lives on this stack, so its result can still be read after the modal run
        // returns.
        RunModalDialog(dialog, Owner());
        ASSERT_TRUE(driver.Done());
        EXPECT_EQ(dialog.GetResult(), c.result);
        // Only cases that start with "btnNext" check the page switch.
        if (!c.steps.empty() && std::wstring(c.steps.front()) == L"btnNext") {
            EXPECT_EQ(pageAfterNext, 1);
        }
    }
}

// Each dialog with a close button closes on it, with the window library's result 1.
TEST_F(dialogs_small, EveryDialogClosesOnItsCloseButton)
{
    // ClickIn<MyBaseWindow> finds any of the dialogs. Close(1) makes ShowModal, and so
    // RunModalDialog, return 1.
    auto run = [this](MyBaseWindow& dialog) {
        ModalDriver driver({ClickIn<MyBaseWindow>(L"btnClose")});
        EXPECT_EQ(RunModalDialog(dialog, Owner()), 1u);
        EXPECT_TRUE(driver.Done());
    };
    // These dialogs are left for their opener to delete, so they can live on this stack.
    CBackupErrorDlg backupError(3, kBackupFailureUnknown);
    run(backupError);
    CConnectPromptDlg connectPrompt;
    run(connectPrompt);
    CExportConfDlg exportConf;
    run(exportConf);
    CScanTipDlg scanTip;
    run(scanTip);
}

// What failed in plain words, in every language; the code is for the log, never shown.
TEST_F(dialogs_small, BackupErrorSaysWhatFailedWithoutItsCode)
{
    // Each failure must show the language string for its own key. kBackupFailureUnknown falls back
    // to "BackupError".
    const std::pair<WPARAM, const wchar_t*> cases[] = {
        {kBackupFailureConnectionLost, L"BackupErrorConnection"},
        {kBackupFailureDeviceRefused, L"BackupErrorRefused"},
        {kBackupFailureUnfinished, L"BackupErrorUnfinished"},
        {kBackupFailureNoAnswer, L"BackupErrorNoAnswer"},
        {kBackupFailureUnknown, L"BackupError"},
    };
    for (const auto& [failure, key] : cases) {
        std::wstring text;
        // The code -256 must not appear in the text; checking for "256" covers both the signed and
        // the unsigned form.
        CBackupErrorDlg dialog(-256, failure);
        ModalDriver driver({ClickIn<CBackupErrorDlg>(L"btnClose", [&text](CBackupErrorDlg& d) {
            // The text is read while the dialog is open, before the driver clicks "btnClose".
            text = d.m_pm.FindControl(L"txtError")->GetText();
        })});
        RunModalDialog(dialog, Owner());
        // The string is read from the "UI" section, and it must not be empty, so a key missing in
        // any language fails here.
        EXPECT_EQ(text, LoadLangString(key, L"UI")) << WideToUtf8(key);
        EXPECT_FALSE(text.empty()) << WideToUtf8(key);
        EXPECT_EQ(text.find(L"256"), std::wstring::npos) << WideToUtf8(key);
    }
}

TEST_F(dialogs_small, AboutBoxTakesTheBrandingsTexts)
{
    // The branding and the product name are process-wide, so both are saved here and restored
    // after the cases.
    const COemBranding saved = theOemBranding;
    struct Case {
        bool showOfficial;
        std::wstring site, company;
        std::wstring shownSite, shownCompany;
    };
    // An empty site or company falls back to the shown default. A branding that supplies them is
    // shown as it stands. showOfficial only decides whether the company block is visible.
    const Case cases[] = {
        {true, L"", L"", L"https://www.kelvarn.example", L"Kelvarn"},
        {true, L"https://partner.example/", L"Partner Ltd", L"https://partner.example/", L"Partner Ltd"},
        {false, L"", L"", L"https://www.kelvarn.example", L"Kelvarn"},
    };
    const std::wstring savedName = std::exchange(ProductDisplayName, L"Tessaly Test Edition");
    for (const Case& c : cases) {
        theOemBranding.showOfficial = c.showOfficial;
        theOemBranding.officialSite = c.site;
        theOemBranding.companyName = c.company;
        std::wstring product, version, site, company;
        bool companyShown = false;
        ModalDriver driver({ClickIn<CAboutDlg>(L"btnClose", [&](CAboutDlg& d) {
            product = d.m_pm.FindControl(L"ProductName")->GetText();
            version = d.m_pm.FindControl(L"LabelVersion")->GetText();
            site = d.m_pm.FindControl(L"buttonSite")->GetText();
            company = d.m_pm.FindControl(L"CompanyName")->GetText();
            companyShown = d.m_pm.FindControl(L"LayCompanyInfo")->IsVisible();
        })});
        // CAboutDlg is run as a dialog that deletes itself, so a new one is made for each case.
        RunSelfDeletingDialog(new CAboutDlg, Owner());
        ASSERT_TRUE(driver.Done());
        EXPECT_EQ(product, L"Tessaly Test Edition");
        EXPECT_FALSE(version.empty());
        EXPECT_EQ(site, c.shownSite);
        EXPECT_EQ(company, c.shownCompany);
        EXPECT_EQ(companyShown, c.showOfficial);
    }
    theOemBranding = saved;
    ProductDisplayName = savedName;
}

// The about box's site comes from "oem.ini": only web addresses go to the browser.
TEST_F(dialogs_small, OnlyWebAddressesAreOpened)
{
    struct Case {
        const wchar_t* address;
        bool web;
    };
    for (const Case& c : {Case{L"https://www.kelvarn.example", true}, Case{L"HTTP://a.example/x", true},
                          Case{L"http://", false}, Case{L"ftp://a.example", false}, Case{L"file:///etc/passwd", false},
                          Case{L"javascript:alert(1)", false}, Case{L"", false}, Case{L"-https://a", false}})
        EXPECT_EQ(IsWebAddress(c.address), c.web) << WideToUtf8(c.address);
}

TEST_F(dialogs_small, WelcomeDelayIsOneToThreeSeconds)
{
    struct Case {
        int random;
        unsigned delay;
    };
    // The delay is 1000 plus the random value modulo 2000: 0 gives 1000, 1999 gives 2999, 2000
    // wraps back to 1000, and RAND_MAX lands wherever its remainder puts it.
    for (const Case& c : {Case{0, 1000}, Case{1, 1001}, Case{1999, 2999}, Case{2000, 1000}, Case{RAND_MAX, 1000u + RAND_MAX % 2000}})
        EXPECT_EQ(CWelcomeDlg::CloseDelayMs(c.random), c.delay) << c.random;
}

TEST_F(dialogs_small, WelcomeClosesByItsTimerAndNotOnEscape)
{
    bool stillOpenAfterEscape = false;
    // Escape and Enter are pressed and the queued messages handled before the window is checked,
    // so a close caused by either key would already have happened.
    ModalDriver driver({ClickIn<CWelcomeDlg>(L"", [&](CWelcomeDlg& d) {
        test::PressKey(d.GetHWND(), VK_ESCAPE);
        test::PressKey(d.GetHWND(), VK_RETURN);
        test::PumpPending();
        stillOpenAfterEscape = ::IsWindow(d.GetHWND());
    })});
    const auto start = std::chrono::steady_clock::now();
    // A source that returns 0 gives the shortest delay, 1000 ms. The splash runs with no owner.
    RunSelfDeletingDialog(new CWelcomeDlg([] { return 0; }), nullptr);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(driver.Done());
    EXPECT_TRUE(stillOpenAfterEscape);
    // The splash must stay open for at least the one-second minimum and close by itself within
    // three seconds.
    EXPECT_GE(elapsed, std::chrono::milliseconds(1000));
    EXPECT_LT(elapsed, std::chrono::milliseconds(3000));
}

// The feedback goes to a report service of the test's own on the loopback address.
class dialogs_feedback : public DialogTest {
protected:
    // Points the test's own report client at the loopback server with a report key set. The saved
    // network configuration is restored in TearDown.
    void SetUp() override
    {
        DialogTest::SetUp();
        savedNet_ = GetNetConfig();
        NetConfig config = savedNet_;
        config.reportKey = "0123456789abcdef";
        SetNetConfig(config);
        client_ = std::make_unique<CReportClient>();
        client_->identity.host = Utf8ToWide(server_.HostPort());
        client_->identity.version = "1.0.0.0";
    }
    void TearDown() override
    {
        // The client is dropped before the network configuration it was built under is restored.
        client_.reset();
        SetNetConfig(savedNet_);
        DialogTest::TearDown();
    }

    // Runs the dialog with the texts typed and "btnSubmit" clicked; the message box it shows
    // is answered and noted. A dialog that should stay open is closed by the test once the
    // box is gone, after noting the control with the focus; any other closes by itself.
    void Submit(const std::wstring& feedback, const std::wstring& contact, std::vector<std::wstring>& boxes,
                std::wstring* focusedWhenStaying = nullptr)
    {
        // The texts are typed into the running dialog just before "btnSubmit". AnswerBox then
        // answers the message box that follows and records its text.
        std::vector<ModalDriver::Step> steps = {ClickIn<CFeedbackDlg>(L"btnSubmit",
                                                                      [&](CFeedbackDlg& d) {
                                                                          d.SetDlgItemTextW(L"Feedback", feedback);
                                                                          d.SetDlgItemTextW(L"contact", contact);
                                                                      }),
                                                AnswerBox(boxes)};
        if (focusedWhenStaying != nullptr) {
            // Returns false, so the driver keeps waiting, while a message box is still open. When
            // no feedback dialog remains, the dialog has closed by itself and nothing is recorded.
            steps.push_back([focusedWhenStaying](std::set<HWND>&) {
                CFeedbackDlg* dialog = nullptr;
                for (CWindowWnd* window : CUiMessageLoop::Get().Windows()) {
                    if (dynamic_cast<CMessageDlg*>(window) != nullptr) return false;
                    if (auto* d = dynamic_cast<CFeedbackDlg*>(window)) dialog = d;
                }
                if (dialog == nullptr) return true;
                CControlUI* focus = dialog->m_pm.GetFocus();
                *focusedWhenStaying = focus != nullptr ? focus->GetName() : L"(none)";
                dialog->Close(1);
                return true;
            });
        }
        ModalDriver driver(std::move(steps));
        CReportClient* client = client_.get();
        // The sender goes through the test's client, so each request reaches the loopback server,
        // not the process-wide client.
        ShowFeedbackDialog(Owner(), [client](const std::wstring& text, const std::wstring& who) {
            return client->SendSuggestion(text, who);
        });
        EXPECT_TRUE(driver.Done());
    }

    // Declared before the server, so the test network environment is built before the server
    // starts and torn down after it stops.
    NetTestEnvironment net_;
    LoopbackServer server_{LoopbackServer::Kind::Https};
    NetConfig savedNet_;
    std::unique_ptr<CReportClient> client_;
};

TEST_F(dialogs_feedback, AnEmptyFeedbackIsRefusedAndTheDialogStays)
{
    std::vector<std::wstring> boxes;
    std::wstring focused;
    // An empty feedback shows one box, "InputSuggest", leaves the focus on "Feedback", and sends
    // no request at all.
    Submit(L"", L"me@example.org", boxes, &focused);
    EXPECT_EQ(boxes, std::vector<std::wstring>{Message(L"InputSuggest")});
    EXPECT_EQ(focused, L"Feedback");
    EXPECT_EQ(server_.RequestCount("/suggest.ashx"), 0u);
}

TEST_F(dialogs_feedback, TheServicesAnswerIsToldAndTheDialogCloses)
{
    struct Case {
        ScriptedReply reply;
        const wchar_t* box;
    };
    // A reply of "1" counts as taken. A "0" and a 500 status both count as failed, and both show
    // "SuggestFail".
    const Case cases[] = {{ScriptedReply::Text("1"), L"SuggestOK"},
                          {ScriptedReply::Text("0"), L"SuggestFail"},
                          {ScriptedReply::Text("busy", 500), L"SuggestFail"}};
    std::size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.box));
        server_.Script("/suggest.ashx", c.reply);
        std::vector<std::wstring> boxes;
        Submit(L"The export works well", L"", boxes);
        EXPECT_EQ(boxes, std::vector<std::wstring>{Message(c.box)});
        // The request count must grow in every case, so each outcome box follows a real request. A
        // greater count is enough to pass.
        EXPECT_GT(server_.RequestCount("/suggest.ashx"), sent);
        sent = server_.RequestCount("/suggest.ashx");
    }
}

}  // namespace
