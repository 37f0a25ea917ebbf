// The install guide on screen in every UI language (build/screens/install_guide<N>_<code>.png):
// as it opens, and with one download running and one product installing; every text fits.
#include "dialogs/install/install_guide_dlg.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/ui/tests/skinned_display_test.h"
#include "foundation/ui/tests/text_fit.h"
#include "platform/duilib/backend/gtk_backend.h"
#include "platform/duilib/core/test_support.h"

using namespace DuiLib;

namespace {

// Displays skinned dialogs so they can be rendered to PNG in each UI language.
class dialogs_install_guide_screens : public SkinnedDisplayTest {};

// Each language is rendered twice: state 0 as the guide opens, and state 1 with Android
// downloading at 40 percent and the desktop product installing with a full bar.
TEST_F(dialogs_install_guide_screens, BothStatesInEveryLanguage)
{
    InstallLauncher nothingInstalled;
    // No product is installed, so both buttons open at InstallNow.
    nothingInstalled.productPath = [](int) { return std::wstring(); };
    for (int state : {0, 1}) {
        ForEachUiLanguageScreen("install_guide" + std::to_string(state), [&](const std::string& path) {
            CInstallGuideDlg guide(nothingInstalled);
            ASSERT_NE(guide.Create(nullptr, L"", kDialogStyle, 0, 0, 0, 0, 0), nullptr);
            guide.CenterWindow();
            // Layout must finish before the state-1 captions are set and the texts are measured.
            ASSERT_TRUE(test::RunUntil([&guide] { return test::IsLaidOut(guide.m_pm.GetRoot()); }));
            if (state == 1) {
                guide.SetButtonState(L"btnAndroid", kGuideDownloading);
                guide.EnableWindow(L"btnAndroid", false);
                guide.SetProgressValue(L"progress_Android", 40);
                guide.SetButtonState(L"btnQoRecover", kGuideInstalling);
                guide.SetProgressValue(L"progress_PC", 100);
            }
            // Lets posted changes and repaints settle before the fit check and the rendering.
            test::RunUntilIdle();
            ExpectTextsFit(guide.m_pm, guide.m_pm.GetRoot());
            ASSERT_TRUE(RenderWindowToPng(guide.GetHWND(), path));
            EXPECT_GT(std::filesystem::file_size(path), 1000u);
            // The window is destroyed and the loop idled before the guide object leaves scope at
            // the end of the lambda.
            guide.DestroyWindow();
            test::RunUntilIdle();
        });
    }
}

}  // namespace
