// The message box on screen: logos and buttons per flag value, answers by button, by Enter
// and Escape and by the system close command, the window's name, a box a worker opens through the UI thread, the close
// confirmation's "don't ask again" and its warning, and one picture per UI language
// ("screen" test).
#include <filesystem>
#include <thread>

#include "foundation/language/language_text.h"
#include "foundation/ui/message_box.h"
#include "foundation/ui/message_dlg.h"
#include "foundation/settings/process_values.h"
#include "foundation/ui/skin_setup.h"
#include "foundation/ui/tests/skinned_display_test.h"
#include "foundation/ui/tests/text_fit.h"
#include "platform/text/utf.h"
#include "platform/duilib/backend/gtk_test_support.h"
#include "platform/duilib/controls/button.h"
#include "platform/duilib/core/test_support.h"
#include "platform/registry/registry.h"

using namespace DuiLib;

namespace {

// Where the one-button box's button and the check box sit in "dlg_message.xml" (420 x 212,
// button row 64 high at the bottom).
constexpr POINT kRightButton{348, 180};
constexpr POINT kNoShowAgainBox{32, 180};

using MessageBoxTest = SkinnedDisplayTest;

bool IsShown(CMessageDlg& dlg, const wchar_t* name)
{
    CControlUI* control = dlg.m_pm.FindControl(name);
    return control != nullptr && control->IsVisible();
}

// Clicks the points of the modal box once it is shown: from a GLib timer, because the box's
// modal loop holds the UI thread. The flag records whether the owner was disabled then.
void ClickModalBoxWhenShown(std::vector<POINT> points, bool* ownerDisabled = nullptr, HWND owner = nullptr)
{
    struct Job {
        std::vector<POINT> points;
        bool* ownerDisabled;
        HWND owner;
    };
    auto* job = new Job{std::move(points), ownerDisabled, owner};
    g_timeout_add(10, [](gpointer data) -> gboolean {
        auto* j = static_cast<Job*>(data);
        GtkWidget* area = test::FindShownDrawingArea(j->owner != nullptr ? GetWindowDrawingArea(j->owner) : nullptr);
        if (area == nullptr) return G_SOURCE_CONTINUE;
        test::RunUntilIdle();
        if (j->ownerDisabled != nullptr) *j->ownerDisabled = !WindowFromHandle(j->owner)->IsWindowEnabled();
        for (POINT pt : j->points) test::SynthClick(area, pt);
        delete j;
        return G_SOURCE_REMOVE;
    }, job);
}

HWND OpenBox(CMessageDlg& dlg, HWND owner = nullptr)
{
    HWND hwnd = dlg.Create(owner, L"", kDialogStyle, 0, 0, 0, 0, 0);
    dlg.CenterWindow();
    test::RunUntilIdle();
    return hwnd;
}

struct FlagCase {
    int flags;
    bool download;
    const wchar_t* logo;
    std::vector<const wchar_t*> buttons;  // the visible ones
};

TEST_F(MessageBoxTest, LogoAndButtonsFollowTheFlags)
{
    const std::vector<FlagCase> cases = {
        {0x24, false, L"warnLogo", {L"btnYes", L"btnClose"}},
        {0x40, false, L"infoLogo", {L"btnYes"}},
        {0x10 | 0x40, false, L"infoLogo", {L"btnYes"}},
        {0x10, false, L"errorLogo", {L"btnYes"}},
        {0x14, false, L"errorLogo", {L"btnYes", L"btnClose"}},
        {0, false, L"infoLogo", {L"btnYes"}},
        {0x40, true, L"infoLogo", {L"btnDownload", L"btnNoDownload"}},
    };
    const wchar_t* logos[] = {L"infoLogo", L"errorLogo", L"warnLogo"};
    const wchar_t* buttons[] = {L"btnYes", L"btnClose", L"btnDownload", L"btnNoDownload", L"btnTutorial"};
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " download " << c.download);
        CMessageDlg dlg(L"text", L"caption", c.flags, false);
        dlg.SetShowDownload(c.download);
        OpenBox(dlg);
        for (const wchar_t* logo : logos) EXPECT_EQ(IsShown(dlg, logo), std::wstring(logo) == c.logo) << logo;
        for (const wchar_t* button : buttons) {
            bool expected = std::find_if(c.buttons.begin(), c.buttons.end(),
                                         [button](const wchar_t* b) { return std::wstring(b) == button; }) != c.buttons.end();
            EXPECT_EQ(IsShown(dlg, button), expected) << button;
        }
        EXPECT_FALSE(IsShown(dlg, L"optNoShowAgain"));
        if (c.buttons.size() == 1 && !c.download) {
            EXPECT_EQ(dlg.m_pm.FindControl(L"btnYes")->GetPos(), dlg.m_pm.FindControl(L"btnClose")->GetPos());
        }
        EXPECT_EQ(dlg.m_pm.FindControl(L"context")->GetText(), L"text");
        dlg.DestroyWindow();
    }
}

TEST_F(MessageBoxTest, FixedTextsComeFromTheLanguageFile)
{
    struct TextCase {
        int languageId;
        int flags;
        bool download;
        std::vector<std::pair<const wchar_t*, const wchar_t*>> texts;  // control, text
    };
    const TextCase cases[] = {
        {0, 0x24, false, {{L"btnYes", L"Yes"}, {L"btnClose", L"No"}, {L"optNoShowAgain", L"Don't ask again"}}},
        {0, 0x40, false, {{L"btnYes", L"OK"}}},
        {1141, 0x24, false, {{L"btnYes", L"Ja"}, {L"btnClose", L"Nein"}, {L"optNoShowAgain", L"Nicht mehr fragen"}}},
        {864, 0x40, true, {{L"btnDownload", L"\u062A\u0646\u0632\u064A\u0644"}, {L"btnNoDownload", L"\u0644\u064A\u0633 \u0627\u0644\u0622\u0646"}}},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "language " << c.languageId << " flags " << c.flags);
        LanguageId = c.languageId;
        ASSERT_TRUE(OpenSkinPackage());
        CMessageDlg dlg(L"text", L"caption", c.flags, false);
        dlg.SetShowDownload(c.download);
        OpenBox(dlg);
        for (const auto& [name, text] : c.texts) EXPECT_EQ(dlg.m_pm.FindControl(name)->GetText(), text) << name;
        dlg.DestroyWindow();
    }
    LanguageId = 0;
}

TEST_F(MessageBoxTest, AnswersByButtonAndByTheCloseCommand)
{
    struct AnswerCase {
        int flags;
        const wchar_t* press;  // null: the system close command
        int answer;
        bool download = false;
    };
    const AnswerCase cases[] = {
        {0x40, L"btnYes", kAnswerYes}, {0x40, nullptr, kAnswerNo}, {0x24, L"btnYes", kAnswerYes},
        {0x24, L"btnClose", kAnswerNo}, {0x24, nullptr, kAnswerNo},
        // The caller gets the software on a download.
        {0x40, L"btnDownload", kAnswerYes, true}, {0x40, L"btnNoDownload", kAnswerNo, true},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " press " << (c.press ? "button" : "close"));
        CMessageDlg dlg(L"text", L"", c.flags, false);
        dlg.SetShowDownload(c.download);
        HWND hwnd = OpenBox(dlg);
        PostToUiThread([&dlg, hwnd, &c] {
            if (c.press != nullptr) test::SynthClick(hwnd, test::CentreOf(dlg.m_pm.FindControl(c.press)));
            else ::PostMessage(hwnd, WM_CLOSE, 0, 0);
        });
        dlg.ShowModal();
        EXPECT_FALSE(::IsWindow(hwnd));
        EXPECT_EQ(dlg.GetResult(), c.answer);
    }
}

// Enter answers a box as its default button does (the one drawn as the main one), unless
// another button has the focus; a check box with the focus leaves Enter to the default. The
// box's window is named by its caption.
TEST_F(MessageBoxTest, EnterPressesTheDefaultButtonAndTheWindowIsNamedByTheCaption)
{
    struct EnterCase {
        const char* what;
        int flags;
        bool download;
        bool defaultNo;
        const wchar_t* focus;  // a control focused before Enter, or null
        int answer;
    };
    const EnterCase cases[] = {
        {"notice", kMessageError, false, false, nullptr, kAnswerYes},
        {"information", kMessageInformation, false, false, nullptr, kAnswerYes},
        {"question", kMessageYesNo, false, false, nullptr, kAnswerYes},
        {"question staying by default", kMessageYesNo, false, true, nullptr, kAnswerNo},
        {"download", kMessageInformation, true, false, nullptr, kAnswerYes},
        {"question, no focused", kMessageYesNo, false, false, L"btnClose", kAnswerNo},
        {"question, check box focused", kMessageYesNo, false, false, L"optNoShowAgain", kAnswerYes},
    };
    for (const EnterCase& c : cases) {
        SCOPED_TRACE(c.what);
        CMessageDlg dlg(L"text", L"Caption of the box", c.flags, false);
        dlg.SetShowDownload(c.download);
        dlg.SetDefaultNo(c.defaultNo);
        dlg.SetShowNoShowAgain(c.focus != nullptr && std::wstring(c.focus) == L"optNoShowAgain");
        HWND hwnd = OpenBox(dlg);
        EXPECT_EQ(gtk_window_get_title(GTK_WINDOW(gtk_widget_get_toplevel(GetWindowDrawingArea(hwnd)))),
                  std::string("Caption of the box"));
        if (c.focus != nullptr) dlg.m_pm.FindControl(c.focus)->SetFocus();
        PostToUiThread([hwnd] {
            test::SynthKey(hwnd, GDK_KEY_Return);
            // A box that Enter left open ends with the answer no.
            ::PostMessage(hwnd, WM_CLOSE, 0, 0);
        });
        dlg.ShowModal();
        EXPECT_EQ(dlg.GetResult(), c.answer);
    }
    // Escape closes a box as before, with the answer no.
    CMessageDlg notice(L"text", L"", kMessageError, false);
    HWND hwnd = OpenBox(notice);
    PostToUiThread([hwnd] { test::SynthKey(hwnd, GDK_KEY_Escape); });
    notice.ShowModal();
    EXPECT_EQ(notice.GetResult(), kAnswerNo);
}

TEST_F(MessageBoxTest, AWorkerShowsItsBoxModallyThroughTheUiThread)
{
    CMessageDlg owner(L"owner", L"", 0x40, false);
    HWND ownerHwnd = OpenBox(owner);
    std::atomic<int> answer{-1};
    bool ownerDisabled = false;
    ClickModalBoxWhenShown({kRightButton}, &ownerDisabled, ownerHwnd);
    std::thread worker([&answer, ownerHwnd] { answer = ShowMessageText(ownerHwnd, L"from a worker", L"", 0x40, false); });
    ASSERT_TRUE(test::RunUntil([&answer] { return answer != -1; }));
    EXPECT_TRUE(ownerDisabled);
    worker.join();
    EXPECT_EQ(answer, kAnswerYes);
    EXPECT_TRUE(owner.IsWindowEnabled());
    owner.DestroyWindow();
}

TEST_F(MessageBoxTest, CloseConfirmationRemembersDontAskAgain)
{
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("confirm" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    SetRegistryFiles({(dir / "user.ini").string(), (dir / "machine.ini").string(), (dir / "overlay.ini").string()});
    // Tick the box, answer no: the program stays open now, and is not asked again.
    ClickModalBoxWhenShown({kNoShowAgainBox, kRightButton});
    EXPECT_FALSE(ConfirmCloseProgram(nullptr));
    EXPECT_EQ(RegistryGetDword(RegistryRoot::LocalMachine, WideToUtf8(MachineProductKey), "CloseConfirm"), 0u);
    EXPECT_TRUE(ConfirmCloseProgram(nullptr));
    // A warning is asked all the same, and offers no box against asking again.
    RegistryDeleteValue(RegistryRoot::LocalMachine, WideToUtf8(MachineProductKey), "CloseConfirm");
    ClickModalBoxWhenShown({kNoShowAgainBox, kRightButton});
    EXPECT_FALSE(ConfirmCloseProgram(nullptr, L"Encryption is still off. Exit anyway?"));
    EXPECT_FALSE(RegistryGetDword(RegistryRoot::LocalMachine, WideToUtf8(MachineProductKey), "CloseConfirm"));
    RegistrySetDword(RegistryRoot::LocalMachine, WideToUtf8(MachineProductKey), "CloseConfirm", 0);
    ClickModalBoxWhenShown({kRightButton});
    EXPECT_FALSE(ConfirmCloseProgram(nullptr, L"Encryption is still off. Exit anyway?"));
    SetRegistryFiles({});
    std::filesystem::remove_all(dir);
}

// A text longer than the skin's room makes the box taller, so that it is read whole; a
// short one leaves the skin's size; one longer than the screen stops at its height.
TEST_F(MessageBoxTest, ALongTextMakesTheBoxTallerUpToTheScreen)
{
    std::wstring sentences;
    for (int i = 0; i < 12; ++i) sentences += L"Kalender: 1 Datei fehlt im Backup-Ordner. ";
    const struct {
        std::wstring text;
        bool taller;
        bool fits;
    } cases[] = {{L"Short.", false, true}, {sentences, true, true}, {std::wstring(100, L'\n') + sentences, true, false}};
    const RECT area = CWindowWnd::GetWorkArea();
    for (const auto& c : cases) {
        CMessageDlg dlg(c.text, L"Notice", kMessageWarning, false);
        HWND hwnd = OpenBox(dlg);
        const RECT box = dlg.GetWindowRect();
        EXPECT_EQ(box.right - box.left, 420);
        EXPECT_EQ(box.bottom - box.top > 212, c.taller);
        EXPECT_GE(box.bottom - box.top, 212);
        EXPECT_LE(box.bottom - box.top, area.bottom - area.top);
        if (c.fits) ExpectTextsFit(dlg.m_pm, dlg.m_pm.GetRoot());
        ::DestroyWindow(hwnd);
    }
}

// The close question has a title, answers "stay" to Enter, and follows the warning it is
// given while open: the warning's text and logo without the box against asking again, then
// the plain question again.
TEST_F(MessageBoxTest, TheCloseQuestionStaysOnEnterAndFollowsItsWarning)
{
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("question" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    SetRegistryFiles({(dir / "user.ini").string(), (dir / "machine.ini").string(), (dir / "overlay.ini").string()});
    const std::wstring plain = LoadLangString(L"CloseProgram", L"UI");
    const std::wstring warning = L"Encryption is still off. Exit anyway?";
    struct Seen {
        std::wstring caption;
        std::vector<std::wstring> texts;
        std::vector<bool> warned;
        std::vector<bool> offered;  // the box against asking again
    } seen;
    HWND box = nullptr;
    const bool close = ConfirmCloseProgram(nullptr, L"", [&](HWND shown) {
        if (shown == nullptr) return;
        box = shown;
        PostToUiThread([&] {
            auto* dlg = dynamic_cast<CMessageDlg*>(WindowFromHandle(box));
            ASSERT_NE(dlg, nullptr);
            test::RunUntilIdle();
            seen.caption = dlg->m_pm.FindControl(L"caption")->GetText();
            for (const std::wstring& given : {std::wstring(), warning, std::wstring()}) {
                SetCloseQuestionWarning(box, given);
                seen.texts.push_back(dlg->m_pm.FindControl(L"context")->GetText());
                seen.warned.push_back(IsShown(*dlg, L"warnLogo") && !IsShown(*dlg, L"infoLogo"));
                seen.offered.push_back(IsShown(*dlg, L"optNoShowAgain"));
            }
            test::PressKey(box, VK_RETURN);
            test::RunUntilIdle();
            // Still open: "yes" ends the loop, and the answer fails the test.
            if (::IsWindow(box)) dlg->m_pm.SendNotify(dlg->m_pm.FindControl(L"btnYes"), L"click");
        });
    });
    EXPECT_FALSE(close) << "Enter stays";
    EXPECT_FALSE(::IsWindow(box));
    EXPECT_EQ(seen.caption, LoadLangString(L"CloseProgramTitle", L"UI"));
    EXPECT_FALSE(seen.caption.empty());
    EXPECT_EQ(seen.texts, (std::vector<std::wstring>{plain, warning, plain}));
    EXPECT_EQ(seen.warned, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(seen.offered, (std::vector<bool>{true, false, false}));
    SetRegistryFiles({});
    std::filesystem::remove_all(dir);
}

// One picture of the message box per UI language under build/, for people to look at:
// every script shaped, nothing clipped.
TEST_F(MessageBoxTest, ScreenOfTheMessageBoxInEveryLanguage)
{
    ForEachUiLanguageScreen("message_box", [&](const std::string& path) {
        CMessageDlg dlg(LoadLangString(L"CloseProgram", L"UI"), LoadLangString(L"Title", L"Message"), 0x24, false);
        dlg.SetShowNoShowAgain(true);
        HWND hwnd = OpenBox(dlg);
        EXPECT_FALSE(dlg.m_pm.FindControl(L"context")->GetText().empty());
        EXPECT_TRUE(RenderWindowToPng(hwnd, path));
        EXPECT_GT(std::filesystem::file_size(path), 1000u);
        // The skin's round corners leave the very corner transparent.
        cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
        EXPECT_EQ(*reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(png)) >> 24, 0u);
        cairo_surface_destroy(png);
        dlg.DestroyWindow();
    });
}

}  // namespace
