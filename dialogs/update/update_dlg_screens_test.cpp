// The new-version dialog on screen: the offer and the download page in every UI language
// (build/screens/update_page<N>_<code>.png), every text fitting its control.
#include "dialogs/update/update_dlg.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/ui/tests/skinned_display_test.h"
#include "foundation/ui/tests/text_fit.h"
#include "platform/duilib/backend/gtk_backend.h"
#include "platform/duilib/controls/layouts.h"
#include "platform/duilib/core/test_support.h"

using namespace DuiLib;

namespace {

class dialogs_update_screens : public SkinnedDisplayTest {};

TEST_F(dialogs_update_screens, BothPagesInEveryLanguage)
{
    test::XmlWindow owner(L"<Window size=\"900,700\"><Control/></Window>");
    owner.Open(nullptr, 900, 700);
    // Page 0 is the offer as it opens. Page 1 switches "tabMain" to the download page and sets the
    // bar to 40, so the bar is partly filled.
    for (int page : {0, 1}) {
        ForEachUiLanguageScreen("update_page" + std::to_string(page), [&](const std::string& path) {
            // No button is clicked, so the installer path is only held and never fetched.
            auto* dialog = new CUpdateDlg(owner.GetHWND(),
                                          L"Version 1.9.0<n>- Faster scans of large backups<n>- Safer downloads<n>",
                                          L"/nonexistent/TessalySetup.exe");
            ASSERT_NE(dialog->Create(owner.GetHWND(), L"", kDialogStyle, 0, 0, 0, 0, 0), nullptr);
            dialog->CenterWindow();
            // Text fit and rendering are checked only after layout; if the root is never laid out,
            // RunUntil fails the test.
            ASSERT_TRUE(test::RunUntil([dialog] { return test::IsLaidOut(dialog->m_pm.GetRoot()); }));
            if (page == 1) {
                static_cast<CTabLayoutUI*>(dialog->m_pm.FindControl(L"tabMain"))->SelectItem(1);
                dialog->SetProgressValue(L"progress", 40);
            }
            test::RunUntilIdle();
            ExpectTextsFit(dialog->m_pm, dialog->m_pm.GetRoot());
            ASSERT_TRUE(RenderWindowToPng(dialog->GetHWND(), path));
            EXPECT_GT(std::filesystem::file_size(path), 1000u);
            // The dialog deletes itself when its window goes, so the pointer must not be used
            // after this.
            dialog->DestroyWindow();
            test::RunUntilIdle();
        });
    }
    owner.DestroyWindow();
}

}  // namespace
