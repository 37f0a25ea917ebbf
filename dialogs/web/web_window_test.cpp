// The web window where no web view can be made (no display): it says "InitNodeDllFailed"
// and closes instead of showing an empty window.
#include "dialogs/web/web_browser_dlg.h"

#include <gtest/gtest.h>

#include "dialogs/small/tests/dialog_fixture.h"
#include "dialogs/small/tests/modal_driver.h"
#include "foundation/language/language_text.h"

namespace {

class web_window_headless : public dialogs_test::DialogTest {};

TEST_F(web_window_headless, WithoutAViewTheWindowSaysInitNodeDllFailedAndCloses)
{
    ASSERT_FALSE(DuiLib::LoadWkeApi());
    std::vector<std::wstring> boxes;
    dialogs_test::ModalDriver driver({dialogs_test::AnswerBox(boxes)});
    CWebBrowserDlg dlg(L"https://site.test/pdf/privacy.html", {L"https://site.test/pdf/privacy.html"});
    dlg.Create(Owner(), L"", DuiLib::WS_VISIBLE, 0);
    DuiLib::test::PumpPending();
    EXPECT_EQ(boxes, std::vector<std::wstring>{LoadLangString(L"InitNodeDllFailed", L"Message")});
    EXPECT_FALSE(::IsWindow(dlg.GetHWND()));
}

}  // namespace
