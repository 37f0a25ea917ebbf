// Pictures of the main window for people to look at (build/screens/main_<page>_<code>.png):
// every page of the start, the result view and the open menu, in every UI language.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "foundation/ui/tests/skinned_display_test.h"
#include "foundation/ui/tests/text_fit.h"
#include "platform/duilib/backend/gtk_backend.h"
#include "platform/duilib/backend/gtk_test_support.h"
#include "scan/data_type.h"
#include "ui/mainframe/tests/main_frame_fixture.h"

namespace mainframe_test {
namespace {

namespace fs = std::filesystem;

class main_frame_screens : public MainFrameTest {
protected:
    void SetUp() override
    {
        if (!InitDisplayBackend()) GTEST_SKIP() << "no display";
        MainFrameTest::SetUp();
    }

    // Opens the window in the current language, puts it in the state, and takes the picture
    // of the window that `shown` gives (the main window when null).
    void Shoot(const std::string& path, const std::function<void(TestMainFrame&)>& state,
               const std::function<HWND(TestMainFrame&)>& shown = nullptr)
    {
        TestMainFrame& frame = Open();
        state(frame);
        test::RunUntilIdle();
        const HWND window = shown ? shown(frame) : m_hwnd;
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(RenderWindowToPng(window, path));
        EXPECT_GT(fs::file_size(path), 1000u);
        DestroyWindow(m_hwnd);
        test::PumpPending();
        CUiMessageLoop::Get().TakeQuit();
    }
};

TEST_F(main_frame_screens, EveryStartPageTheResultViewAndTheMenuInEveryLanguage)
{
    for (int page = 0; page < 6; ++page) {
        SCOPED_TRACE(page);
        ForEachUiLanguageScreen("main_backup" + std::to_string(page), [&](const std::string& path) {
            Shoot(path, [page](TestMainFrame& frame) { frame.SelectTabPage(page, L"tabBackup"); });
        });
    }
    ForEachUiLanguageScreen("main_result", [&](const std::string& path) {
        Shoot(path, [this](TestMainFrame& frame) {
            m_log->records[DataTypeSms] = 12;
            m_log->records[DataTypeCallHistory] = 3;
            MainFrameProbe::SetResultsMask(frame, AllDataTypes);
            MainFrameProbe::SetScanFinished(frame, true);
            frame.SelectTabPage(1, L"tabMain");
            frame.BuildDataTypeTree(true);
        },
              [this](TestMainFrame& frame) {
                  // Group headings and the device's name are drawn whole in the type column.
                  ExpectTextsUncut(frame.m_pm, frame.m_pm.FindControl(L"layTypeColumn"));
                  return m_hwnd;
              });
    });
    ForEachUiLanguageScreen("main_menu", [&](const std::string& path) {
        Shoot(path, [](TestMainFrame& frame) { frame.ShowMainMenu(); },
              [](TestMainFrame& frame) { return frame.GetMenu() != nullptr ? frame.GetMenu()->GetHWND() : nullptr; });
    });
}

}  // namespace
}  // namespace mainframe_test
