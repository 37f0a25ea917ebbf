// The settings dialog on screen: both pages in every UI language
// (build/screens/setting_page<N>_<code>.png), every text fitting its control.
#include "dialogs/setting/setting_dlg.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/ui/tests/skinned_display_test.h"
#include "foundation/ui/tests/text_fit.h"
#include "platform/duilib/backend/gtk_backend.h"
#include "platform/duilib/core/test_support.h"

using namespace DuiLib;

namespace {

class dialogs_setting_screens : public SkinnedDisplayTest {};

TEST_F(dialogs_setting_screens, BothPagesInEveryLanguage)
{
    // One owner window, 900 by 700, is the parent of every dialog made below.
    test::XmlWindow owner(L"<Window size=\"900,700\"><Control/></Window>");
    owner.Open(nullptr, 900, 700);
    for (const wchar_t* page : {L"tabExportSetting", L"tabConmonSetting"}) {
        // The export page's button gives setting_page0 and the common page's gives setting_page1,
        // matching the page numbers OnClick selects.
        const std::string name = page == std::wstring(L"tabExportSetting") ? "setting_page0" : "setting_page1";
        ForEachUiLanguageScreen(name, [&](const std::string& path) {
            auto* dialog = new CSettingDlg;
            ASSERT_NE(dialog->Create(owner.GetHWND(), L"", kDialogStyle, 0, 0, 0, 0, 0), nullptr);
            dialog->CenterWindow();
            // Waits for layout before clicking, so the page button has a position to click.
            ASSERT_TRUE(test::RunUntil([dialog] { return test::IsLaidOut(dialog->m_pm.GetRoot()); }));
            test::Click(dialog->GetHWND(), dialog->m_pm.FindControl(page));
            test::RunUntilIdle();
            ExpectTextsFit(dialog->m_pm, dialog->m_pm.GetRoot());
            ASSERT_TRUE(RenderWindowToPng(dialog->GetHWND(), path));
            // Over 1000 bytes rules out an empty or cut-short image file.
            EXPECT_GT(std::filesystem::file_size(path), 1000u);
            // Destroying the window runs OnFinalMessage, which deletes the dialog, so it is never
            // deleted here.
            dialog->DestroyWindow();
            test::RunUntilIdle();
        });
    }
    owner.DestroyWindow();
}

}  // namespace
