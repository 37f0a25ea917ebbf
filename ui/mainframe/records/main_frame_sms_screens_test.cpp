// Pictures of the messages page for people to look at (build/screens/record_sms_<code>.png):
// conversations in German, Chinese and Arabic with emoji, one of them open as chat bubbles
// (the last a recovered message whose date could not be read), in every UI language.
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/settings/window_messages.h"
#include "foundation/ui/tests/skinned_display_test.h"
#include "platform/duilib/backend/gtk_backend.h"
#include "platform/duilib/backend/gtk_test_support.h"
#include "platform/duilib/controls/list.h"
#include "scan/data_type.h"
#include "scan/result_records.h"
#include "ui/mainframe/tests/main_frame_fixture.h"

namespace mainframe_test {
namespace {

namespace fs = std::filesystem;

// Fails or skips when no display backend starts, returning before the frame fixture's own SetUp
// runs.
class sms_page_screens : public MainFrameTest {
protected:
    void SetUp() override
    {
        if (!InitDisplayBackend()) return test::FailOrSkipWithoutDisplay();
        MainFrameTest::SetUp();
    }
};

TEST_F(sms_page_screens, TheMessagesPageInEveryLanguage)
{
    // These local records serve every language pass, since the frame's rows and bubbles hold only
    // their addresses.
    SmsMessageRecord messages[] = {
        {0, 0, 0, 0, "Hallo! Treffen wir uns morgen um 10 Uhr vor dem Bahnhof? 😀", 1677664800, 0, nullptr},
        {0, 0, 1, 0, "Gerne, bis morgen.\nGrüße aus München", 1677665100, 0, nullptr},
        {1, 0, 0, 0, "你好，明天见 — مرحبا بك", 0, 0, nullptr},
    };
    // The chains are linked by hand through next, the way the frame walks them.
    messages[0].next = &messages[1];
    messages[1].next = &messages[2];
    SmsConversationRecord conversations[] = {
        {0, 0, 0, 0, "+4915112345678", "Jürgen Müller", messages, 0, 3, {}, nullptr},
        {0, 0, 0, 0, "+8613812345678", "张伟", nullptr, 0, 0, {}, nullptr},
        {1, 0, 0, 0, "+971501234567", "عمر الفاروق", nullptr, 0, 0, {}, nullptr},
    };
    conversations[0].next = &conversations[1];
    conversations[1].next = &conversations[2];
    ForEachUiLanguageScreen("record_sms", [&](const std::string& path) {
        m_log->records[DataTypeSms] = 3;
        TestMainFrame& frame = Open();
        frame.SelectTabPage(1, L"tabMain");
        ::PostMessage(m_hwnd, WM_SCAN_DATA, DataTypeSms, reinterpret_cast<LPARAM>(&conversations[0]));
        test::PumpPending();
        frame.SelectTabPage(4, L"tabScanResult");
        test::RunUntilIdle();
        // The row is selected and its conversation opened directly, so the picture shows both the
        // list and the bubbles.
        dynamic_cast<CListUI*>(Find(L"listSMS"))->SelectItem(0);
        frame.ShowSmsConversation(&conversations[0]);
        test::RunUntilIdle();
        EXPECT_TRUE(RenderWindowToPng(m_hwnd, path));
        // A file of over 1000 bytes is the check that something was rendered.
        EXPECT_GT(fs::file_size(path), 1000u);
        // The window is destroyed and its quit request taken, so the next language opens a fresh
        // frame on an idle loop.
        DestroyWindow(m_hwnd);
        test::PumpPending();
        CUiMessageLoop::Get().TakeQuit();
    });
}

}  // namespace
}  // namespace mainframe_test
