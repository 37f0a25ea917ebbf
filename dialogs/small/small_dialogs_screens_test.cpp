// The small dialogs on screen: a picture of each in every UI language
// (build/screens/<dialog>_<code>.png) for people to look at, with every text fitting its
// control.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "dialogs/small/about_dlg.h"
#include "dialogs/small/backup_error_dlg.h"
#include "foundation/settings/window_messages.h"
#include "dialogs/small/connect_prompt_dlg.h"
#include "dialogs/small/export_conf_dlg.h"
#include "dialogs/small/feedback_dlg.h"
#include "dialogs/small/scan_tip_dlg.h"
#include "dialogs/small/welcome_dlg.h"
#include "foundation/ui/tests/skinned_display_test.h"
#include "foundation/ui/tests/text_fit.h"
#include "platform/duilib/backend/gtk_backend.h"
#include "platform/duilib/controls/layouts.h"
#include "platform/duilib/core/test_support.h"

using namespace DuiLib;

namespace {

// One picture: the file-name stem, a factory for the dialog, and an optional step that runs after
// the first layout and before rendering.
struct Screen {
    const char* name;
    std::function<MyBaseWindow*()> make;  // a dialog that deletes itself when destroyed
    std::function<void(MyBaseWindow&)> prepare;
};

// The dialogs that their openers delete, made to delete themselves for the picture.
template <class T>
class Owned : public T {
public:
    using T::T;

protected:
    // The base class goes first, then the delete. Shoot's DestroyWindow ends every wrapped dialog
    // this way, so no dialog outlives its language round.
    void OnFinalMessage(HWND hWnd) override
    {
        T::OnFinalMessage(hWnd);
        delete this;
    }
};

void ShowPage(MyBaseWindow& dialog, int page)
{
    // Requires a "tabMain" tab layout in the dialog. Only the scan tip's second picture uses it.
    static_cast<CTabLayoutUI*>(dialog.m_pm.FindControl(L"tabMain"))->SelectItem(page);
}

class dialogs_small_screens : public SkinnedDisplayTest {
protected:
    void SetUp() override
    {
        SkinnedDisplayTest::SetUp();
        // A skipped or failed base setup leaves the owner unopened. TearDown likewise destroys the
        // owner only when the test was not skipped.
        if (IsSkipped() || HasFatalFailure()) return;
        // A fixed product name keeps every text that carries it the same across all pictures.
        ProductDisplayName = L"Tessaly iPhone Data Recovery";
        owner_.Open(nullptr, 900, 700);
    }
    void TearDown() override
    {
        if (!IsSkipped()) owner_.DestroyWindow();
    }

    void Shoot(const Screen& screen)
    {
        // Each UI language gets a fresh dialog from make, because the previous one is destroyed at
        // the end of its round.
        ForEachUiLanguageScreen(screen.name, [&](const std::string& path) {
            MyBaseWindow* dialog = screen.make();
            ASSERT_NE(dialog->Create(owner_.GetHWND(), L"", kDialogStyle, 0, 0, 0, 0, 0), nullptr);
            dialog->CenterWindow();
            HWND hwnd = dialog->GetHWND();
            // Waits for the first layout, because prepare and the fit check need real control
            // sizes.
            ASSERT_TRUE(test::RunUntil([dialog] { return test::IsLaidOut(dialog->m_pm.GetRoot()); }));
            if (screen.prepare) screen.prepare(*dialog);
            test::RunUntilIdle();
            ExpectTextsFit(dialog->m_pm, dialog->m_pm.GetRoot());
            ASSERT_TRUE(RenderWindowToPng(hwnd, path));
            // A file over 1000 bytes rules out an empty or failed render.
            EXPECT_GT(std::filesystem::file_size(path), 1000u);
            dialog->DestroyWindow();
            // Lets the destruction, and the self-deletion that follows it, finish before the next
            // language's dialog is made.
            test::RunUntilIdle();
        });
    }

    // The owner that every dialog is created and centred over.
    test::XmlWindow owner_{L"<Window size=\"900,700\"><Control/></Window>"};
};

TEST_F(dialogs_small_screens, EverySmallDialogInEveryLanguage)
{
    // The feedback sender always answers false, so no picture sends anything. "scantip_page1"
    // shows page 1 through ShowPage. The welcome dialog's source returns 1999, which the delay
    // test maps to 2999 ms.
    const Screen screens[] = {
        {"about", [] { return new CAboutDlg; }, nullptr},
        {"backup_error", [] { return new Owned<CBackupErrorDlg>(-402653158, kBackupFailureDeviceRefused); }, nullptr},
        {"connect_prompt", [] { return new Owned<CConnectPromptDlg>; }, nullptr},
        {"export_conf", [] { return new Owned<CExportConfDlg>; }, nullptr},
        {"feedback", [] { return new CFeedbackDlg([](const std::wstring&, const std::wstring&) { return false; }); },
         nullptr},
        {"scantip", [] { return new Owned<CScanTipDlg>; }, nullptr},
        {"scantip_page1", [] { return new Owned<CScanTipDlg>; }, [](MyBaseWindow& d) { ShowPage(d, 1); }},
        {"welcome", [] { return new CWelcomeDlg([] { return 1999; }); }, nullptr},
    };
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name);
        // SCOPED_TRACE names the dialog in any failure raised inside Shoot.
        Shoot(screen);
    }
}

}  // namespace
