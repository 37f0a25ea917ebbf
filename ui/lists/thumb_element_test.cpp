// The thumbnail row: a press selects (after "itemclick"), a release on the check box flips
// the tick and sends "thumbcheck", a disabled row stays silent, and what each style draws.
#include <gtest/gtest.h>

#include "platform/duilib/controls/label.h"
#include "platform/duilib/controls/render_recorder.h"
#include "ui/lists/thumb_element.h"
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
        test::PumpPending();
        log.clear();
    }
    void TearDown() override { window->DestroyWindow(); }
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
    POINT box{rc.left + 29, rc.top + 20};
    Press(box);
    Release(box);
    // "itemclick" before the row is selected, the tick and "thumbcheck" on the release.
    EXPECT_EQ(log, (Log{L"itemclick:-1", L"itemselect:1", L"thumbcheck:ticked"}));
    EXPECT_TRUE(row->ticked);
    EXPECT_TRUE(row->IsSelected());
    EXPECT_TRUE(list->IsElementChecked(row));
    EXPECT_EQ(lastLParam, MakePointLParam(box.x, box.y));

    // Just outside the 24-pixel box: selected already, no tick.
    log.clear();
    POINT outside{rc.left + 31, rc.top + 20};
    Press(outside);
    Release(outside);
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
    RECT r{item.left + 1, item.top + 1, item.right - 1, item.bottom - 1};
    struct Case {
        int style;
        Log kinds;
    };
    const Case cases[] = {
        {0, {L"image", L"image", L"line", L"html"}},
        {1, {L"image", L"image", L"line", L"text", L"text", L"text", L"text"}},
        {2, {L"image", L"image", L"line", L"text", L"text", L"text", L"text"}},
        {3, {}},
    };
    for (const Case& c : cases) {
        row->rowStyle = c.style;
        CRenderRecorder recorder;
        row->DoPaint(nullptr, item);
        Log kinds;
        for (const TRenderCall& call : recorder.calls) kinds.push_back(call.what);
        EXPECT_EQ(kinds, c.kinds) << c.style;
        if (c.style != 1) continue;
        EXPECT_EQ(recorder.calls[0].text, L"file='../default/checkbox/checkbox2.png' source='0,0,16,16' dest='0,0,16,16'");
        EXPECT_EQ(recorder.calls[0].rc, (RECT{r.left + 10, r.top + 15, r.left + 26, r.top + 31}));
        EXPECT_EQ(recorder.calls[1].rc, (RECT{r.left + 40, r.top + 3, r.left + 80, r.top + 43}));
        EXPECT_EQ(recorder.calls[2].rc, (RECT{r.left, r.bottom, r.right, r.bottom}));
        EXPECT_EQ(recorder.calls[2].color, 0xFFEBEBEBu);
        EXPECT_EQ(recorder.calls[4].style, DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        EXPECT_EQ(recorder.calls[5].style, DT_RIGHT | DT_VCENTER);
    }
    // A ticked, selected row: the ticked half of the sprite over the selection colour.
    row->rowStyle = 0;
    row->SetCheck(true);
    list->SelectItem(0);
    CRenderRecorder recorder;
    row->DoPaint(nullptr, item);
    EXPECT_EQ(recorder.calls[0].what, L"color");
    EXPECT_EQ(recorder.calls[0].color, 0xFFE6E6E6u);
    EXPECT_NE(recorder.calls[1].text.find(L"source='16,0,32,16'"), std::wstring::npos);
}

}  // namespace
