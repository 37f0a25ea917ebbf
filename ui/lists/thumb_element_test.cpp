// The thumbnail row: a press selects (after "itemclick"), a release on the check box flips
// the tick and sends "thumbcheck", a disabled row stays silent, and what each style draws.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/duilib/backend/pango_text.h"
#include "platform/duilib/controls/label.h"
#include "platform/duilib/controls/render_recorder.h"
#include "ui/lists/thumb_element.h"
#include "platform/text/utf.h"
#include "ui/tests/skin_fixture.h"

namespace {

using namespace DuiLib;
using test::CRenderRecorder;
using test::TRenderCall;
using Log = std::vector<std::wstring>;

class ThumbRowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<test::XmlWindow>(LR"(<Window size="300,200"><List name="friends" header="hidden"/></Window>)");
        // The handler logs "thumbcheck" with the tick as it stands when the message arrives, and
        // "itemclick" or "itemselect" with the list's selection at that moment. So "itemclick:-1"
        // shows that the click was sent before the selection changed. Other notifications are not
        // logged.
        window->onNotify = [this](TNotifyUI& msg) {
            if (msg.sType == L"thumbcheck") {
                auto* row = static_cast<CListThumbElementUI*>(msg.pSender);
                log.push_back(std::wstring(L"thumbcheck:") + (row->ticked ? L"ticked" : L"clear"));
                lastLParam = msg.lParam;
            } else if (msg.sType == L"itemclick" || msg.sType == L"itemselect") {
                log.push_back(msg.sType + L":" + std::to_wstring(list->GetCurSel()));
            }
        };
        window->Open();
        list = window->Find<CListUI>(L"friends");
        for (int i = 0; i < 2; ++i) {
            rows.push_back(new CListThumbElementUI(&window->m_pm));
            rows.back()->SetFixedHeight(50);
            list->Add(rows.back());
        }
        // Pumps what opening the window and adding the rows queued, then clears the log, so the
        // tests see only their own messages.
        test::PumpPending();
        log.clear();
    }
    void TearDown() override { window->DestroyWindow(); }
    // The points go through the window as real mouse messages, packed into lParam, so the paint
    // manager's hit testing picks the row as it would for a user's click.
    void Press(POINT pt) { SendMessage(*window, WM_LBUTTONDOWN, 0, MakePointLParam(pt.x, pt.y)); }
    void Release(POINT pt) { SendMessage(*window, WM_LBUTTONUP, 0, MakePointLParam(pt.x, pt.y)); }

    std::unique_ptr<test::XmlWindow> window;
    CListUI* list = nullptr;
    std::vector<CListThumbElementUI*> rows;
    Log log;
    LPARAM lastLParam = 0;
};

TEST_F(ThumbRowTest, APressSelectsAndAReleaseOnTheBoxTicks)
{
    CListThumbElementUI* row = rows[1];
    const RECT& rc = row->GetPos();
    // Per the test below, 29 pixels in from the row's left edge hits the check box and 31 pixels
    // misses it, so the box's hit edge lies between the two.
    POINT box{rc.left + 29, rc.top + 20};
    Press(box);
    Release(box);
    // "itemclick" before the row is selected, the tick and "thumbcheck" on the release.
    EXPECT_EQ(log, (Log{L"itemclick:-1", L"itemselect:1", L"thumbcheck:ticked"}));
    EXPECT_TRUE(row->ticked);
    EXPECT_TRUE(row->IsSelected());
    EXPECT_TRUE(list->IsElementChecked(row));
    // The "thumbcheck" message carries the release point, packed as the mouse message packed it.
    EXPECT_EQ(lastLParam, MakePointLParam(box.x, box.y));

    // Just outside the 24-pixel box: selected already, no tick.
    log.clear();
    POINT outside{rc.left + 31, rc.top + 20};
    Press(outside);
    Release(outside);
    // The row is already selected, so only "itemclick" is sent, with 1. A release outside the box
    // leaves the tick as it was.
    EXPECT_EQ(log, (Log{L"itemclick:1"}));
    EXPECT_TRUE(row->ticked);
}

TEST_F(ThumbRowTest, ADisabledRowSendsNoItemClickAndTakesNoHotState)
{
    CListThumbElementUI* row = rows[0];
    row->SetEnabled(false);
    POINT pt = test::CentreOf(row);
    SendMessage(*window, WM_MOUSEMOVE, 0, MakePointLParam(pt.x, pt.y));
    EXPECT_FALSE(row->IsHot());
    Press(pt);
    Release(pt);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(row->IsSelected());
    // An enabled row takes the hot state and gives it back.
    SendMessage(*window, WM_MOUSEMOVE, 0, MakePointLParam(pt.x, test::CentreOf(rows[1]).y));
    EXPECT_TRUE(rows[1]->IsHot());
    SendMessage(*window, WM_MOUSEMOVE, 0, MakePointLParam(pt.x, pt.y));
    EXPECT_FALSE(rows[1]->IsHot());
}

TEST_F(ThumbRowTest, SetCheckTellsTheListAndARowOutsideAListOnlyStoresIt)
{
    rows[0]->SetCheck(true);
    EXPECT_TRUE(list->IsElementChecked(rows[0]));
    rows[0]->SetCheck(false);
    EXPECT_EQ(list->GetCheckedCount(), 0);
    // This row is never added to a list, so it has no owner to tell. Like any SetCheck, it sends
    // nothing, so the log stays empty.
    CListThumbElementUI loose(&window->m_pm);
    loose.SetCheck(true);
    EXPECT_TRUE(loose.ticked);
    EXPECT_TRUE(log.empty());
}

TEST_F(ThumbRowTest, StylesDrawTheirParts)
{
    CListThumbElementUI* row = rows[0];
    row->SetText(L"Alice");
    row->defaultAvatar = L"../default/icon/wx_friend_head.png";
    row->subText = L"last message";
    row->rightText = L"2024/05/01";
    const RECT& item = row->GetPos();
    // The item rectangle shrunk by one pixel on each side; the expected rectangles below are
    // measured from it.
    RECT r{item.left + 1, item.top + 1, item.right - 1, item.bottom - 1};
    struct Case {
        int style;
        Log kinds;
    };
    // The recorded call kinds per style. First the check box image, then the avatar image, then
    // the separator line. Style 0 adds one html call; styles 1 and 2 add four text calls (two
    // lines of two columns). Style 3 records nothing for this unselected row.
    const Case cases[] = {
        {0, {L"image", L"image", L"line", L"html"}},
        {1, {L"image", L"image", L"line", L"text", L"text", L"text", L"text"}},
        {2, {L"image", L"image", L"line", L"text", L"text", L"text", L"text"}},
        {3, {}},
    };
    for (const Case& c : cases) {
        row->rowStyle = c.style;
        // A fresh recorder for each style, so only this paint's calls are compared.
        CRenderRecorder recorder;
        row->DoPaint(nullptr, item);
        Log kinds;
        for (const TRenderCall& call : recorder.calls) kinds.push_back(call.what);
        EXPECT_EQ(kinds, c.kinds) << c.style;
        // Geometry and styles are checked on style 1 alone.
        if (c.style != 1) continue;
        // An unticked box shows the left 16 pixels of the sprite. It is drawn 16 by 16 at 10
        // pixels in, and the avatar is drawn 40 by 40 at 40 pixels in.
        EXPECT_EQ(recorder.calls[0].text, L"file='../default/checkbox/checkbox2.png' source='0,0,16,16' dest='0,0,16,16'");
        EXPECT_EQ(recorder.calls[0].rc, (RECT{r.left + 10, r.top + 15, r.left + 26, r.top + 31}));
        EXPECT_EQ(recorder.calls[1].rc, (RECT{r.left + 40, r.top + 3, r.left + 80, r.top + 43}));
        // The separator is a zero-height line along the row's bottom edge, across its full width.
        EXPECT_EQ(recorder.calls[2].rc, (RECT{r.left, r.bottom, r.right, r.bottom}));
        EXPECT_EQ(recorder.calls[2].color, 0xFFEBEBEBu);
        // The left columns are drawn first, then the right ones. So calls[4] is the second line's
        // left column, and calls[5] is the first line's right column, which is right-aligned.
        EXPECT_EQ(recorder.calls[4].style, DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        EXPECT_EQ(recorder.calls[5].style, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    }
    // A ticked, selected row: the ticked half of the sprite over the selection colour.
    row->rowStyle = 0;
    row->SetCheck(true);
    list->SelectItem(0);
    CRenderRecorder recorder;
    row->DoPaint(nullptr, item);
    // A selected row first fills with the selection colour, then draws the ticked half of the
    // sprite (source 16,0,32,16).
    EXPECT_EQ(recorder.calls[0].what, L"color");
    EXPECT_EQ(recorder.calls[0].color, 0xFFE6E6E6u);
    EXPECT_NE(recorder.calls[1].text.find(L"source='16,0,32,16'"), std::wstring::npos);
}

// The message counts of every language, as the chat lists show them: "TotalText" in each of
// its forms with 999 and "MaxTotalText", read from the language sources.
std::vector<std::wstring> CountTexts()
{
    std::vector<std::wstring> texts;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(TESSALY_SOURCE_DIR) + "/language")) {
        if (entry.path().extension() != ".txt") continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            // Drops the carriage return of CRLF lines, so no text ends in '\r'.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // "TotalText" carries no '=' so that it matches its forms as well; "MaxTotalText="
            // matches only that exact key.
            for (const std::string key : {"TotalText", "MaxTotalText="}) {
                if (!line.starts_with(key) || line.find('=') == std::string::npos) continue;
                // After "TotalText" the next character must be '=' or '_'. So "TotalText=" and
                // "TotalText_..." pass, while a longer key such as "TotalTextual=" is skipped.
                if (key == "TotalText" && line[key.size()] != '=' && line[key.size()] != '_') continue;
                std::string text = line.substr(line.find('=') + 1);
                // Only the first "%d" becomes 999. For example, "%d new" becomes "999 new". A text
                // without "%d" is kept as written.
                if (const std::size_t at = text.find("%d"); at != std::string::npos) text.replace(at, 2, "999");
                texts.push_back(Utf8ToWide(text));
            }
        }
    }
    return texts;
}

// The right column of a chat row takes the width its text needs in the row's font (dates
// and the message counts of every language), at 100 and 150 dpi, on a list as wide as the
// chat pages'; a text too wide for any row ends in an ellipsis and leaves the name its room.
TEST(ThumbRowColumns, TheCountAndTheDateFitTheirColumn)
{
    const std::wstring tooWide = L"a count text far too long to fit beside any name in one row of this list";
    std::vector<std::wstring> counts = CountTexts();
    // Fails outright if no count text is found, instead of passing with nothing checked.
    ASSERT_FALSE(counts.empty()) << "no count texts in the language sources";
    counts.push_back(tooWide);
    CPangoTextMeasurer measurer;
    for (int scale : {100, 150}) {
        // The scale applies to every paint manager; it is set back to 100 at the end for the tests
        // that follow.
        CPaintManagerUI::SetAllDPI(scale);
        test::XmlWindow window(
            LR"(<Window size="400,200"><Font id="0" name="Noto Sans" size="12" default="true"/><HorizontalLayout><List name="chats" header="hidden" width="280" vscrollbar="true"/>)"
            LR"(<Control/></HorizontalLayout></Window>)");
        window.Open();
        // Paint and the check below measure with the same Pango measurer, so the expected widths
        // match the drawn ones.
        window.m_pm.SetTextMeasurer(&measurer);
        auto* row = new CListThumbElementUI(&window.m_pm);
        row->rowStyle = CListThumbElementUI::kWxChat;
        row->SetFixedHeight(50);
        window.Find<CListUI>(L"chats")->Add(row);
        // A long name and sub text make the left columns want more room than they can get,
        // pressing on the column split.
        row->SetText(L"Aleksandra Konstantinopoulou-Weatherby");
        row->subText = L"the last message of the chat, long enough to be cut";
        row->rightText = L"2024-05-01";
        test::PumpPending();
        // Lays the window out so the row has its real position before GetPos.
        window.m_pm.UpdateLayout();
        const CDPI& dpi = *window.m_pm.GetDPIObj();
        const RECT item = row->GetPos();
        // The row must be wider than 200 scaled pixels, or the width checks below would mean
        // little.
        ASSERT_GT(item.right - item.left, dpi.Scale(200)) << scale;
        for (const std::wstring& count : counts) {
            SCOPED_TRACE(WideToUtf8(count) + " at " + std::to_string(scale));
            row->rightSubText = count;
            CRenderRecorder recorder;
            row->DoPaint(nullptr, item);
            std::vector<TRenderCall> texts;
            for (const TRenderCall& call : recorder.calls)
                if (call.what == L"text") texts.push_back(call);
            ASSERT_EQ(texts.size(), 4u);
            for (std::size_t line = 0; line < 2; ++line) {
                const RECT& left = texts[line].rc;
                const RECT& right = texts[line + 2].rc;
                const std::wstring& shown = texts[line + 2].text;
                // The measured 96-dpi width of the shown text, scaled to the window. For example,
                // 60 pixels at 150 dpi gives 90.
                const int needed = dpi.Scale(measurer.MeasureText(shown, *window.m_pm.GetFont(0)).cx);
                EXPECT_LE(right.right, item.right);
                EXPECT_LE(left.right, right.left) << "the columns overlap";
                EXPECT_NE(texts[line + 2].style & DT_END_ELLIPSIS, 0u);
                // No row can fit the too-wide text, so instead the left column must keep at least
                // 40 scaled pixels.
                if (shown == tooWide) {
                    EXPECT_GE(left.right - left.left, dpi.Scale(40)) << "the name keeps its room";
                } else {
                    // Any other text must get a right column at least as wide as it measures, so
                    // nothing is clipped.
                    EXPECT_GE(right.right - right.left, needed) << "clipped";
                }
            }
        }
        // The window is destroyed and its messages pumped before the next scale opens a new one.
        window.DestroyWindow();
        test::PumpPending();
    }
    CPaintManagerUI::SetAllDPI(100);
}

}  // namespace
