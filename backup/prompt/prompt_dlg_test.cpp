// The backup prompts without a display: the page table, dismissal with and without
// WM_PROMPT_CLOSE, the disk-space page, Escape and Enter, the field and submit of page 3 and
// "btnOnline" on the password page with a recording "xdg-open".
#include "backup/prompt/prompt_dlg.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "backup/prompt/drive_of_folder.h"
#include "foundation/language/language_text.h"
#include "foundation/settings/process_values.h"
#include "foundation/settings/window_messages.h"
#include "foundation/ui/message_dlg.h"
#include "foundation/ui/skin_setup.h"
#include "foundation/ui/web_pages.h"
#include "platform/duilib/controls/layouts.h"
#include "platform/duilib/core/message_loop.h"
#include "platform/duilib/core/test_support.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"

using namespace DuiLib;
using DuiLib::test::IsLaidOut;
using DuiLib::test::PumpUntil;

namespace {

namespace fs = std::filesystem;

// The main window: counts the WM_DEVICE_RESUBSCRIBE it gets.
class OwnerWindow : public test::XmlWindow {
public:
    // Each dialog in these tests is owned by this window, so it is the window that receives the
    // prompt's WM_DEVICE_RESUBSCRIBE messages.
    OwnerWindow() : test::XmlWindow(L"<Window size=\"320,200\"><Control/></Window>") {}
    // Each case resets this to 0 before it acts, so the count covers only the one dismissal being
    // tested.
    int resubscribes = 0;

protected:
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM, LPARAM, bool& bHandled) override
    {
        if (uMsg == WM_DEVICE_RESUBSCRIBE) ++resubscribes;
        // The message is marked as not handled, so counting it does not stop the handling that
        // follows.
        bHandled = false;
        return 0;
    }
};

// Runs the prompt with the skin package from the program folder in language 0, under an owner that
// counts resubscriptions, with no display needed.
class prompt_dlg_headless : public ::testing::Test {
protected:
    void SetUp() override
    {
        ProgramFolder = Utf8ToWide(TESSALY_PROGRAM_DIR);
        LanguageId = 0;
        // A skin package that cannot be opened stops the test here, before any window is made.
        ASSERT_TRUE(OpenSkinPackage());
        owner_.Open();
    }
    void TearDown() override { owner_.DestroyWindow(); }

    std::unique_ptr<CPromptDlg> Open(int page)
    {
        auto dlg = std::make_unique<CPromptDlg>(owner_.GetHWND(), page);
        dlg->Create(owner_.GetHWND(), L"", kDialogStyle, 0, 0, 0, 0, 0);
        dlg->CenterWindow();
        // This is EXPECT rather than ASSERT because gtest's ASSERT needs a void function; on a
        // timeout the failure is reported and the dialog is still returned.
        EXPECT_TRUE(PumpUntil([&dlg] { return IsLaidOut(dlg->m_pm.FindControl(L"tabMain")); }));
        return dlg;
    }
    static CTabLayoutUI* Tab(CPromptDlg& dlg) { return dynamic_cast<CTabLayoutUI*>(dlg.m_pm.FindControl(L"tabMain")); }
    static bool Shown(CPromptDlg& dlg, const wchar_t* name) { return dlg.m_pm.FindControl(name)->IsVisible(); }
    // The named control on the page shown (a name may stand on several pages).
    static CControlUI* OnPage(CPromptDlg& dlg, const wchar_t* name)
    {
        CTabLayoutUI* tab = Tab(dlg);
        // Only the selected tab item is searched, so a name that repeats across pages resolves to
        // the copy on screen. For page 6 that copy is on item 1.
        return dynamic_cast<CContainerUI*>(tab->GetItemAt(tab->GetCurSel()))->FindSubControl(name);
    }

    OwnerWindow owner_;
};

// One window moves from page 5 through every page, so each case also checks that the previous
// page's size and buttons do not linger.
TEST_F(prompt_dlg_headless, EachPageHasItsSizeAndButtons)
{
    struct PageCase {
        int page;
        SIZE size;
        bool online, submit, cancel;
    };
    // Only pages 0 and 4 show btnOnline and btnCancel, and only page 3 shows btnSubmit. Page 6 has
    // page 1's 510x360 because it is the same tab item.
    const PageCase cases[] = {
        {0, {400, 200}, true, false, true},  {1, {510, 360}, false, false, false},
        {2, {400, 200}, false, false, false}, {3, {400, 200}, false, true, false},
        {4, {400, 200}, true, false, true},  {5, {650, 380}, false, false, false},
        {6, {510, 360}, false, false, false},
    };
    auto dlg = Open(5);
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.page);
        dlg->ShowPage(c.page);
        // Pending messages run before the client rect and visibility are read.
        test::PumpPending();
        // Page 6 is page 1 with texts of its own.
        EXPECT_EQ(Tab(*dlg)->GetCurSel(), c.page == kPromptDeviceNoAnswer ? kPromptDeviceRefused : c.page);
        EXPECT_EQ(dlg->GetPage(), c.page);
        const RECT client = dlg->GetClientRect();
        EXPECT_EQ(client.right, c.size.cx);
        EXPECT_EQ(client.bottom, c.size.cy);
        EXPECT_EQ(Shown(*dlg, L"btnOnline"), c.online);
        EXPECT_EQ(Shown(*dlg, L"btnSubmit"), c.submit);
        EXPECT_EQ(Shown(*dlg, L"btnCancel"), c.cancel);
        EXPECT_TRUE(dlg->IsWindowVisible());
        // Every page can be left: the title bar's close button is on each.
        EXPECT_NE(OnPage(*dlg, L"btnClose2"), nullptr);
    }
    // A page outside the table selects nothing and keeps the size, but shows the window.
    dlg->CWindowWnd::ShowWindow(false);
    dlg->ShowPage(7);
    // The last case left item 1 selected at 510 wide. Page 7 changes neither, while GetPage still
    // reports 7.
    EXPECT_EQ(Tab(*dlg)->GetCurSel(), kPromptDeviceRefused);
    EXPECT_EQ(dlg->GetPage(), 7);
    EXPECT_EQ(dlg->GetClientRect().right, 510);
    EXPECT_TRUE(dlg->IsWindowVisible());
    // Page 4 names the system.
    dlg->ShowPage(kPromptOldSystem);
    // The check only needs the current OsVersionName, whatever it holds, to appear inside the
    // text.
    EXPECT_NE(dlg->m_pm.FindControl(L"txtTooLowOS")->GetText().find(OsVersionName), std::wstring::npos);
}

// Page 1 says what its device is asked, the trust or (page 6) an answer, whichever came
// before it, and page 6 names the device that does not answer.
TEST_F(prompt_dlg_headless, ThePageOfADeviceSaysWhetherItRefusedOrDoesNotAnswer)
{
    const auto text = [](CPromptDlg& dlg, const wchar_t* name) { return dlg.m_pm.FindControl(name)->GetText(); };
    auto dlg = Open(kPromptDeviceNoAnswer);
    // The order 6, 1, 6 on one window makes a switch in each direction replace the texts left by
    // the page before, because both pages share txtTitle1, txtText1 and txtHint1.
    for (const int page : {kPromptDeviceNoAnswer, kPromptDeviceRefused, kPromptDeviceNoAnswer}) {
        SCOPED_TRACE(page);
        const bool silent = page == kPromptDeviceNoAnswer;
        // Page 1 gets an empty device, so any device id found in its text could only be left over
        // from page 6.
        dlg->SetSilentDevice(silent ? L"00008030-001A2B3C4D5E6F7A" : L"");
        dlg->ShowPage(page);
        test::PumpPending();
        EXPECT_EQ(text(*dlg, L"txtTitle1"), LoadLangString(silent ? L"PromptNoAnswerTitle" : L"PromptTrustTitle", L"UI"));
        EXPECT_EQ(dlg->GetTitle(), text(*dlg, L"txtTitle1"));
        EXPECT_EQ(text(*dlg, L"txtText1").find(L"00008030-001A2B3C4D5E6F7A") != std::wstring::npos, silent);
        // Page 1's text must equal the skin string exactly, whereas page 6's only has to contain
        // the device id.
        EXPECT_EQ(text(*dlg, L"txtText1") == LoadLangString(L"PromptTrustText", L"UI"), !silent);
        EXPECT_EQ(text(*dlg, L"txtHint1"), LoadLangString(silent ? L"PromptNoAnswerHint" : L"PromptTrustHint", L"UI"));
    }
}

TEST_F(prompt_dlg_headless, DismissingPagesOneAndFourLooksForDevicesAgainUnlessClosedByMessage)
{
    struct DismissCase {
        int page;
        const char* how;  // "button", "enter", "hide" (WM_PROMPT_HIDE) or "close" (WM_PROMPT_CLOSE)
        int resubscribes;
    };
    // The count is 1 only for pages 1, 4 and 6 left by button, Enter or WM_PROMPT_HIDE;
    // WM_PROMPT_CLOSE gives 0. Page 3 is not here because it ends a modal loop instead.
    const DismissCase cases[] = {
        {0, "button", 0}, {1, "button", 1}, {2, "button", 0}, {4, "button", 1}, {5, "button", 0}, {6, "button", 1},
        {0, "enter", 0},  {1, "enter", 1},  {2, "enter", 0},  {4, "enter", 1},  {5, "enter", 0},  {6, "enter", 1},
        {0, "hide", 0},   {1, "hide", 1},   {2, "hide", 0},   {4, "hide", 1},   {5, "hide", 0},   {6, "hide", 1},
        {1, "close", 0},  {4, "close", 0},  {6, "close", 0},
    };
    // One instance is kept across all cases, as the main window keeps its own, so every dismissal
    // must only hide it.
    auto dlg = Open(0);
    for (const DismissCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.page) + " " + c.how);
        owner_.resubscribes = 0;
        dlg->ShowPage(c.page);
        test::PumpPending();
        const std::string how = c.how;
        if (how == "button")
            test::Click(dlg->GetHWND(), c.page == 0 || c.page == 4 ? dlg->m_pm.FindControl(L"btnCancel")
                                                                   : OnPage(*dlg, L"btnCancel2"));
        else if (how == "enter")
            test::PressKey(dlg->GetHWND(), VK_RETURN);  // as its OK (or Close) does, like a message box
        else
            ::PostMessage(dlg->GetHWND(), how == "hide" ? WM_PROMPT_HIDE : WM_PROMPT_CLOSE, 0, 0);
        test::PumpPending();
        EXPECT_TRUE(::IsWindow(dlg->GetHWND())) << "only hidden, kept for the next page";
        EXPECT_FALSE(dlg->IsWindowVisible());
        EXPECT_EQ(owner_.resubscribes, c.resubscribes);
    }
    // The title bar's button dismisses too.
    dlg->ShowPage(1);
    test::PumpPending();
    // The title bar's btnClose2 counts as a dismissal, so page 1 resubscribes once, just as its
    // own button does.
    test::Click(dlg->GetHWND(), OnPage(*dlg, L"btnClose2"));
    test::PumpPending();
    EXPECT_FALSE(dlg->IsWindowVisible());
    EXPECT_EQ(owner_.resubscribes, 1);

    // Escape leaves every page as it is.
    for (int page = 0; page < 6; ++page) {
        dlg->ShowPage(page);
        test::PumpPending();
        // Escape is answered with 1, and then a real Escape key press is sent; the window must
        // still be shown afterwards. Pages 0 to 5 include the password page.
        EXPECT_EQ(dlg->ResponseDefaultKeyEvent(VK_ESCAPE), 1);
        test::PressKey(dlg->GetHWND(), VK_ESCAPE);
        test::PumpPending();
        EXPECT_TRUE(dlg->IsWindowVisible()) << page;
    }
}

// Every way out of page 3 ends ShowModal with 1 and sends no WM_DEVICE_RESUBSCRIBE, including
// WM_PROMPT_HIDE, which only hides the other pages.
TEST_F(prompt_dlg_headless, ThePasswordPageClosesWithOneWhicheverWayItIsLeft)
{
    for (const char* how : {"button", "hide", "close"}) {
        SCOPED_TRACE(how);
        // A new dialog is needed each round because ending the modal loop closes the window.
        auto dlg = Open(kPromptPassword);
        const std::string way = how;
        // The action is posted to the UI thread so that it runs once ShowModal's loop is pumping
        // messages.
        PostToUiThread([&dlg, way] {
            if (way == "button")
                test::Click(dlg->GetHWND(), dlg->m_pm.FindControl(L"btnClose2"));
            else
                ::PostMessage(dlg->GetHWND(), way == "hide" ? WM_PROMPT_HIDE : WM_PROMPT_CLOSE, 0, 0);
        });
        EXPECT_EQ(dlg->ShowModal(), 1u);
        EXPECT_EQ(dlg->TakePassword(), L"");
        EXPECT_EQ(owner_.resubscribes, 0);
    }
}

// The password page opens with the keyboard in its field: what is typed lands there. An empty
// field is never sent: "btnSubmit" is off until something is typed, and Enter and the button
// leave the page as it is, with no box.
TEST_F(prompt_dlg_headless, TypingGoesToTheFieldAndAnEmptyPasswordIsNeverSent)
{
    // Each round uses a new dialog because a successful submit ends the modal loop and closes the
    // window.
    for (const bool byEnter : {false, true}) {
        SCOPED_TRACE(byEnter ? "Enter" : "button");
        auto dlg = Open(kPromptPassword);
        HWND hwnd = dlg->GetHWND();
        CControlUI* field = dlg->m_pm.FindControl(L"Password");
        CControlUI* ok = dlg->m_pm.FindControl(L"btnSubmit");
        const auto submit = [&dlg, hwnd, byEnter] {
            if (byEnter) test::PressKey(hwnd, VK_RETURN);
            else test::Click(hwnd, dlg->m_pm.FindControl(L"btnSubmit"));
        };
        const auto type = [hwnd](std::wstring_view keys) {
            // Backspace is sent as a VK_BACK key-down and every other character as WM_CHAR.
            // SendMessage returns only after the message is handled, so the button state can be
            // checked straight away.
            for (wchar_t key : keys) ::SendMessage(hwnd, key == L'\b' ? WM_KEYDOWN : WM_CHAR, key == L'\b' ? VK_BACK : key, 0);
        };
        ASSERT_TRUE(PumpUntil([ok] { return IsLaidOut(ok); }));
        EXPECT_EQ(dlg->m_pm.GetFocus(), field);
        EXPECT_EQ(dlg->GetTitle(), OnPage(*dlg, L"txtTitle3")->GetText()) << "the window is named by its title";
        EXPECT_FALSE(ok->IsEnabled());
        submit();
        test::PumpPending();
        EXPECT_TRUE(::IsWindow(hwnd)) << "an empty password keeps the page open";
        const std::vector<CWindowWnd*> windows = CUiMessageLoop::Get().Windows();
        // The check scans every window the UI message loop holds and fails if any of them is a
        // CMessageDlg.
        EXPECT_TRUE(std::none_of(windows.begin(), windows.end(),
                                 [](CWindowWnd* w) { return dynamic_cast<CMessageDlg*>(w) != nullptr; }))
            << "no box for an empty password";

        // One character enables btnSubmit and a backspace disables it again, so the state follows
        // each edit and not only the first one.
        type(L"s");
        EXPECT_TRUE(ok->IsEnabled());
        type(L"\b");
        EXPECT_FALSE(ok->IsEnabled()) << "emptied again";
        type(L"s\u00e9same");
        EXPECT_EQ(field->GetText(), L"s\u00e9same");
        EXPECT_TRUE(ok->IsEnabled());
        // The submit is posted so that it happens inside ShowModal's loop, whose return of 1 the
        // caller reads.
        PostToUiThread(submit);
        EXPECT_EQ(dlg->ShowModal(), 1u);
        EXPECT_EQ(dlg->TakePassword(), L"s\u00e9same");
        EXPECT_EQ(dlg->TakePassword(), L"") << "handed over once";
    }
}

TEST_F(prompt_dlg_headless, TheSpacePageNamesTheMountPointAndHidesANoughtSize)
{
    ScopedTempFolder temp;
    // This folder is never created, so the drive has to come from its nearest existing parent, the
    // temp folder.
    const std::wstring folder = Utf8ToWide(temp.Path()) + L"/qo-Tessalia Temp Backup/";
    auto dlg = Open(kPromptNoDiskSpace);
    const std::wstring skinText = dlg->m_pm.FindControl(L"BackupDisk")->GetText();

    // Without a folder the BackupDisk text stays as the skin has it, and a size of 0 hides
    // BackupSize.
    dlg->SetBackupSpace(0, L"");
    EXPECT_EQ(dlg->m_pm.FindControl(L"BackupDisk")->GetText(), skinText) << "no folder: the drive is not named";
    EXPECT_FALSE(Shown(*dlg, L"BackupSize"));

    dlg->SetBackupSpace(1536, folder);
    const std::wstring disk = dlg->m_pm.FindControl(L"BackupDisk")->GetText();
    // The drive name sits between U+2068 and U+2069, the Unicode isolate marks, so text direction
    // inside the sentence cannot reorder it.
    EXPECT_NE(disk.find(L"\u2068" + DriveOfFolder(folder) + L"\u2069"), std::wstring::npos) << WideToUtf8(disk);
    EXPECT_TRUE(Shown(*dlg, L"BackupSize"));
    // 1536 megabytes are shown as 1536 / 1024 = 1.5, written with two decimals.
    EXPECT_NE(dlg->m_pm.FindControl(L"BackupSize")->GetText().find(L"1.50GB"), std::wstring::npos);
}

TEST(prompt_dlg_drive, TheDriveOfAFolderIsItsMountPoint)
{
    ScopedTempFolder temp;
    struct stat tempStatus {};
    ASSERT_EQ(stat(temp.Path().c_str(), &tempStatus), 0);
    const std::wstring mount = DriveOfFolder(Utf8ToWide(temp.Path()));
    struct stat mountStatus {};
    ASSERT_EQ(stat(WideToUtf8(mount).c_str(), &mountStatus), 0);
    EXPECT_EQ(mountStatus.st_dev, tempStatus.st_dev);
    // The mount point is either "/" or has a parent on another st_dev, which makes it the topmost
    // folder of its file system.
    EXPECT_TRUE(mount == L"/" || fs::path(WideToUtf8(mount)).parent_path().empty() ||
                [&] {
                    struct stat parent {};
                    return stat(fs::path(WideToUtf8(mount)).parent_path().c_str(), &parent) == 0 &&
                           parent.st_dev != mountStatus.st_dev;
                }());
    // A folder not made yet lies on the drive of its nearest parent.
    EXPECT_EQ(DriveOfFolder(Utf8ToWide(temp.Path()) + L"/not/made/yet/"), mount);
    // The root maps to itself, while an empty path and a relative path both give an empty result.
    EXPECT_EQ(DriveOfFolder(L"/"), L"/");
    EXPECT_EQ(DriveOfFolder(L""), L"");
    EXPECT_EQ(DriveOfFolder(L"relative/folder"), L"");
}

TEST_F(prompt_dlg_headless, OnlineOnThePasswordPageOpensTheChatAndLeavesNoPassword)
{
    // A stand-in "xdg-open" first on the PATH writes down what it was asked to open.
    ScopedTempFolder temp;
    const std::string record = temp.Path() + "/opened.txt";
    const std::string opener = temp.Path() + "/xdg-open";
    // The script writes its arguments to a .part file and then renames it, so the wait below never
    // reads a half-written record.
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << record << ".part\"\nmv \"" << record
                          << ".part\" \"" << record << "\"\n";
    fs::permissions(opener, fs::perms::owner_all);
    const std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
    // The temp folder is put first on PATH so that this script is the "xdg-open" that gets found.
    setenv("PATH", (temp.Path() + ":" + savedPath).c_str(), 1);
    SetWebPageAddresses([] {
        WebPageAddresses pages;
        pages.chat = L"https://chat.example/help?lang=en";
        return pages;
    });

    auto dlg = Open(kPromptPassword);
    // Text that has only been typed must not come back from TakePassword once the page is left
    // through btnOnline.
    dlg->m_pm.FindControl(L"Password")->SetText(L"typed but not submitted");
    // The button is hidden on this page; its click still does what it does elsewhere.
    PostToUiThread([&dlg] { dlg->m_pm.SendNotify(dlg->m_pm.FindControl(L"btnOnline"), L"click"); });
    EXPECT_EQ(dlg->ShowModal(), 1u);
    EXPECT_EQ(dlg->TakePassword(), L"");

    // This waits up to 500 × 10 ms, that is five seconds, because the opener runs as a separate
    // process.
    for (int i = 0; i < 500 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(record);
    std::string opened;
    std::getline(in, opened);
    EXPECT_EQ(opened, "https://chat.example/help?lang=en");
    // PATH and the web page addresses are restored so that later tests see the real ones.
    setenv("PATH", savedPath.c_str(), 1);
    SetWebPageAddresses(nullptr);
}

}  // namespace
