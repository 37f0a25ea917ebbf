// The backup prompts on screen: the password typed into the masked native entry, which has
// the keyboard when the box opens, and submitted with a click or Enter, and a picture of every page in every UI language
// (build/screens/prompt_page<N>_<code>.png; page 6 with a device's id) for people to look at.
#include "backup/prompt/prompt_dlg.h"

#include <filesystem>

#include "foundation/language/language_text.h"
#include "foundation/settings/process_values.h"
#include "foundation/text/format_arguments.h"
#include "foundation/ui/tests/skinned_display_test.h"
#include "foundation/ui/tests/text_fit.h"
#include "platform/duilib/backend/gtk_test_support.h"
#include "platform/duilib/controls/layouts.h"
#include "platform/duilib/core/test_support.h"

using namespace DuiLib;

namespace {

namespace fs = std::filesystem;

class prompt_dlg_display : public SkinnedDisplayTest {
protected:
    void SetUp() override
    {
        SkinnedDisplayTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        OsVersionName = L"Debian GNU/Linux 12 (bookworm) x86_64";  // named by page 4
        owner_.Open();
    }
    void TearDown() override
    {
        if (!IsSkipped()) owner_.DestroyWindow();
    }

    std::unique_ptr<CPromptDlg> Open(int page) { return Open(std::make_unique<CPromptDlg>(owner_.GetHWND(), page)); }
    std::unique_ptr<CPromptDlg> Open(std::unique_ptr<CPromptDlg> dlg)
    {
        dlg->Create(owner_.GetHWND(), L"", kDialogStyle, 0, 0, 0, 0, 0);
        dlg->CenterWindow();
        test::RunUntilIdle();
        return dlg;
    }

    test::XmlWindow owner_{L"<Window size=\"320,200\"><Control/></Window>"};
};

TEST_F(prompt_dlg_display, ThePasswordIsTypedMaskedAndSubmittedByTheButtonOrEnter)
{
    for (const bool byEnter : {false, true}) {
        SCOPED_TRACE(byEnter ? "Enter" : "button");
        auto dlg = Open(kPromptPassword);
        HWND hwnd = dlg->GetHWND();
        // Nothing clicked: the box opens with the keyboard in its field.
        GtkWidget* entry = GetWindowNativeEntry(hwnd);
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(gtk_widget_is_focus(entry));
        EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(entry))) << "the password is masked";
        test::SynthText(hwnd, L"Open s\u00e9same");
        test::RunUntilIdle();
        EXPECT_EQ(dlg->m_pm.FindControl(L"Password")->GetText(), L"Open s\u00e9same");

        if (byEnter) test::SynthEntryKey(hwnd, GDK_KEY_Return);
        else test::SynthClick(hwnd, test::CentreOf(dlg->m_pm.FindControl(L"btnSubmit")));
        ASSERT_TRUE(test::RunUntil([hwnd] { return !::IsWindow(hwnd); }));
        EXPECT_EQ(dlg->TakePassword(), L"Open s\u00e9same");
    }
}

TEST_F(prompt_dlg_display, ClicksOnTheButtonsOfAPageHideIt)
{
    auto dlg = Open(kPromptToolMissing);
    HWND hwnd = dlg->GetHWND();
    test::SynthClick(hwnd, test::CentreOf(dlg->m_pm.FindControl(L"btnCancel")));
    test::RunUntilIdle();
    EXPECT_TRUE(::IsWindow(hwnd));
    EXPECT_FALSE(dlg->IsWindowVisible());
    dlg->ShowPage(kPromptBackupStalled);
    test::RunUntilIdle();
    EXPECT_TRUE(dlg->IsWindowVisible());
    test::SynthKey(hwnd, GDK_KEY_Escape);
    test::RunUntilIdle();
    EXPECT_TRUE(dlg->IsWindowVisible()) << "Escape changes nothing";
}

// Nothing on the page is cut: every text fits its control, wrapped texts in height too.
void ExpectPageTextsFit(CPromptDlg& dlg, int page)
{
    auto* tab = dynamic_cast<CTabLayoutUI*>(dlg.m_pm.FindControl(L"tabMain"));
    ExpectTextsFit(dlg.m_pm, tab->GetItemAt(page == kPromptDeviceNoAnswer ? kPromptDeviceRefused : page));
    ExpectTextsFit(dlg.m_pm, dlg.m_pm.FindControl(L"layButtons"));
}

constexpr SIZE kPageSizes[] = {{400, 200}, {510, 360}, {400, 200}, {400, 200},
                               {400, 200}, {650, 380}, {510, 360}};

TEST_F(prompt_dlg_display, ScreenOfEveryPageInEveryLanguage)
{
    for (int page = 0; page < 7; ++page) {
        SCOPED_TRACE(page);
        ForEachUiLanguageScreen("prompt_page" + std::to_string(page), [&](const std::string& path) {
            auto dlg = std::make_unique<CPromptDlg>(owner_.GetHWND(), page);
            if (page == kPromptDeviceNoAnswer) dlg->SetSilentDevice(L"00008030-001A2B3C4D5E6F7A");
            dlg = Open(std::move(dlg));
            if (page == kPromptNoDiskSpace) dlg->SetBackupSpace(20480, L"/home/user/qo-Tessalia Temp Backup/");
            // The display answers the page's size after the window's first one.
            const SIZE size = kPageSizes[page];
            EXPECT_TRUE(test::RunUntil([&] {
                const RECT rc = dlg->GetClientRect();
                return rc.right == size.cx && rc.bottom == size.cy;
            }));
            test::RunUntilIdle();
            ExpectPageTextsFit(*dlg, page);
            EXPECT_TRUE(RenderWindowToPng(dlg->GetHWND(), path));
            EXPECT_GT(fs::file_size(path), 1000u);
            dlg->DestroyWindow();
        });
    }
}

// The password box as the screen shows it when it opens (the keyboard in the field, its hint,
// "btnSubmit" off) and with a password typed ("btnSubmit" on), in German and Arabic at 100 %
// and 150 %: build/screens/password_box_{open,typed}[150]_<code>.png.
TEST_F(prompt_dlg_display, ScreenOfThePasswordBoxOpenAndTyped)
{
    ForEachGermanAndArabicScreenAtTwoScales("password_box_open", [&](const std::string& open) {
        auto dlg = Open(kPromptPassword);
        HWND hwnd = dlg->GetHWND();
        ASSERT_NE(GetWindowNativeEntry(hwnd), nullptr);
        ShootPasswordBoxOpenAndTyped(hwnd, dlg->m_pm, open);
        dlg->DestroyWindow();
    });
}

// Page 3 asking for a new password for a device whose encryption stayed off: the question,
// its confirmation and the question again after two passwords that differ, at 100 % and
// 150 % (build/screens/prompt_newpassword_<which>[150]_<code>.png).
TEST_F(prompt_dlg_display, ScreenOfTheNewPasswordPagesInEveryLanguage)
{
    for (const int scale : {100, 150}) {
        SCOPED_TRACE(scale);
        const std::string suffix = scale == 100 ? "" : "150";
        for (const char* which : {"ask", "confirm", "differ"}) {
            SCOPED_TRACE(which);
            ForEachUiLanguageScreen(std::string("prompt_newpassword_") + which + suffix, [&](const std::string& path) {
                CPaintManagerUI::SetAllDPI(scale);
                const std::wstring since = FormatWithArguments(LoadLangString(L"EncryptionOffSince", L"Message"),
                                                               {std::wstring_view(L"\u2068Mia's iPhone\u2069"),
                                                                std::wstring_view(L"\u20662026-12-15 19:40\u2069")});
                const std::wstring ask = since + L" " + LoadLangString(L"EncryptionOffAsk", L"UI");
                const std::wstring text = which == std::string("ask")     ? ask
                                          : which == std::string("confirm") ? LoadLangString(L"EncryptionOffConfirm", L"UI")
                                          : LoadLangString(L"EncryptionOffPasswordsDiffer", L"UI") + L" " + ask;
                auto dlg = std::make_unique<CPromptDlg>(owner_.GetHWND(), kPromptPassword);
                dlg->SetPasswordTexts(LoadLangString(L"EncryptionOffTitle", L"UI"), text);
                dlg->Create(owner_.GetHWND(), L"", kDialogStyle, 0, 0, 0, 0, 0);
                dlg->CenterWindow();
                // The display answers the new size, then the page is laid out for it: the text
                // down to the row of the entry (34 high, 8 above it, 20 below).
                EXPECT_TRUE(test::RunUntil([&] {
                    const RECT rc = dlg->GetClientRect();
                    const RECT label = dlg->m_pm.FindControl(L"txtText3")->GetPos();
                    return rc.right == 400 * scale / 100 && rc.bottom == 320 * scale / 100 &&
                           label.bottom == rc.bottom - 62 * scale / 100;
                }));
                test::RunUntilIdle();
                EXPECT_EQ(dlg->m_pm.FindControl(L"txtText3")->GetText(), text);
                ExpectPageTextsFit(*dlg, kPromptPassword);
                EXPECT_TRUE(RenderWindowToPng(dlg->GetHWND(), path));
                dlg->DestroyWindow();
            });
        }
    }
    CPaintManagerUI::SetAllDPI(100);
}

}  // namespace
