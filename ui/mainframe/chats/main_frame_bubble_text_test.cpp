// Text bubbles of the SMS, WhatsApp and WeChat pages through the control tree, measured by
// the window's real text measure (Pango, the skin's font) at two widths and scales: every
// bubble holds its whole text as it draws it, wrapped at the bubble's width, never cut with
// an ellipsis.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/duilib/backend/pango_text.h"
#include "platform/duilib/controls/label.h"
#include "platform/duilib/controls/list.h"
#include "platform/duilib/controls/render_recorder.h"
#include "scan/data_type.h"
#include "ui/lists/sms_element.h"
#include "ui/mainframe/tests/main_frame_fixture.h"

namespace mainframe_test {
namespace {

std::wstring LongMessage()
{
    std::wstring text;
    while (text.size() < 350) text += L"We met at the station at ten and walked along the river to the old mill. ";
    return text.substr(0, 350);
}

struct BubblePage {
    const char* name;
    std::uint32_t type;
    const wchar_t* list;
    // Adds a text bubble on the side (0 own, 1 other) of the message kind.
    std::function<void(TestMainFrame&, const std::wstring&, int side, int kind)> add;
};

class bubble_text : public MainFrameTest {
protected:
    // The window on the result page of the type, measuring with Pango; width in 96-dpi pixels.
    TestMainFrame& OpenPage(std::uint32_t type, int scale, int width)
    {
        CPaintManagerUI::SetAllDPI(scale);
        TestMainFrame& frame = Open();
        frame.m_pm.SetTextMeasurer(&m_pango);
        frame.SetWindowPos(0, 0, width * scale / 100, 720 * scale / 100, SWP_NOMOVE);
        MainFrameProbe::SetResultsMask(frame, type);
        m_log->records[type] = 1;  // a page shows its records only when the store holds some
        frame.SelectTabPage(1, L"tabMain");
        int bit = 0;
        while ((1u << bit) != type) ++bit;
        frame.SelectTabPage(4 + bit, L"tabScanResult");
        test::PumpPending();
        return frame;
    }
    void TearDown() override
    {
        MainFrameTest::TearDown();
        CPaintManagerUI::SetAllDPI(100);
    }
    // Each bubble's text, painted as its row is scrolled into view, needs no more height
    // than it is drawn into, and stays inside the list.
    void ExpectWholeTexts(TestMainFrame& frame, CListUI& list, int scale)
    {
        ASSERT_GT(list.GetCount(), 0);
        for (int i = 0; i < list.GetCount(); ++i) {
            auto* bubble = dynamic_cast<CListSMSElementUI*>(list.GetItemAt(i));
            ASSERT_NE(bubble, nullptr);
            SCOPED_TRACE("row " + std::to_string(i) + " kind " + std::to_string(bubble->messageKind));
            list.EnsureVisible(i);
            test::PumpPending();
            test::CRenderRecorder recorder;
            bubble->DoPaint(nullptr, bubble->GetPos());
            const test::TRenderCall* drawn = nullptr;
            for (const test::TRenderCall& call : recorder.calls) {
                if (call.what == L"text" && call.text == bubble->GetText()) drawn = &call;
            }
            ASSERT_NE(drawn, nullptr);
            EXPECT_NE(drawn->style & DT_WORDBREAK, 0u);
            const RECT& rc = drawn->rc;
            const SIZE needed = m_pango.MeasureWrappedText(drawn->text, *frame.m_pm.GetFont(drawn->font), rc.right - rc.left, scale);
            EXPECT_LE(needed.cy, rc.bottom - rc.top) << "cut: " << WideToUtf8(drawn->text);
            EXPECT_GE(rc.left, list.GetPos().left);
            EXPECT_LE(rc.right, list.GetPos().right);
        }
    }

    CPangoTextMeasurer m_pango;
};

TEST_F(bubble_text, EveryTextBubbleHoldsItsWholeWrappedText)
{
    const std::wstring texts[] = {
        LongMessage(),
        L"https://example.org/a/very/long/address/without/any/blank/in/it/that/must/break/inside/the/word/"
        L"and/goes/on/for/a/while/longer",
        L"one\ntwo\n\nfour\nfive\nsix\nseven\neight\nnine\nten\neleven\ntwelve\nthirteen\nfourteen",
        std::wstring(160, L'\u4F60'),
        L"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 \U0001F600 and a reply in English "
        L"that runs on long enough to need a few lines in the bubble \U0001F44D\U0001F3FD",
        L"Thanks!",
    };
    const BubblePage pages[] = {
        {"SMS", DataTypeSms, L"listSMSContent",
         [](TestMainFrame& f, const std::wstring& text, int side, int) {
             f.AddSmsBubble(false, side, text, nullptr, true, false);
         }},
        {"WhatsApp", DataTypeWaChat, L"listWAChatContent",
         [](TestMainFrame& f, const std::wstring& text, int side, int kind) {
             f.AddWaChatBubble(false, side, kind, L"Anna", text, nullptr, L"", L"", true, false, L"");
         }},
        {"WeChat", DataTypeWxChat, L"listWXChatContent",
         [](TestMainFrame& f, const std::wstring& text, int side, int kind) {
             f.AddWxChatBubble(false, side, kind, L"Anna", L"", text, nullptr, L"", L"", true, false, L"");
         }},
    };
    // the window at its smallest and wider (then made the smallest), at two scales
    for (const auto& [windowWidth, scale] : {std::pair{800, 100}, std::pair{1100, 100}, std::pair{800, 150}}) {
        for (const BubblePage& page : pages) {
            SCOPED_TRACE(std::string(page.name) + " " + std::to_string(windowWidth) + " wide at " + std::to_string(scale));
            TestMainFrame& frame = OpenPage(page.type, scale, windowWidth);
            auto* list = dynamic_cast<CListUI*>(Find(page.list));
            ASSERT_NE(list, nullptr);
            ASSERT_GT(list->GetPos().right - list->GetPos().left, 0);
            // texts on both sides; the chat pages' locations carry an icon beside the text
            for (const std::wstring& text : texts) {
                for (const int side : {0, 1}) page.add(frame, text, side, 1);
                if (page.type == DataTypeWaChat) page.add(frame, text, 1, 5);
            }
            test::PumpPending();
            ExpectWholeTexts(frame, *list, scale);
            if (windowWidth > 800) {
                SCOPED_TRACE("made 800 wide");
                frame.SetWindowPos(0, 0, 800 * scale / 100, 720 * scale / 100, SWP_NOMOVE);
                test::PumpPending();
                ExpectWholeTexts(frame, *list, scale);
            }
            DestroyWindow(m_hwnd);
            test::PumpPending();
            CUiMessageLoop::Get().TakeQuit();
            m_frame = nullptr;
            m_hwnd = nullptr;
        }
    }
}

}  // namespace
}  // namespace mainframe_test
