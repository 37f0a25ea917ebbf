// Containers paint their children clipped to their inner rectangle: a row scrolled partly
// out of its list draws nothing over the page around the list, nested clips intersect, and
// a child wholly out of view is not painted at all.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/duilib/controls/label.h"
#include "platform/duilib/controls/list.h"
#include "platform/duilib/controls/render_recorder.h"
#include "platform/duilib/core/test_support.h"

namespace DuiLib {
namespace {

using test::CPaintRecorder;
using test::CRenderRecorder;
using test::TRenderCall;
using test::XmlWindow;

// A row that draws itself the way chat bubbles do: a fill, an image, a text and a
// separator over its whole rectangle.
class DrawnRow : public CListElementUI {
public:
    bool DoPaint(HDC hDC, const RECT& rcPaint) override
    {
        CControlUI::DoPaint(hDC, rcPaint);
        const RECT& r = GetPos();
        CRenderEngine::DrawColor(hDC, r, 0xFFE6E6E6);
        CRenderEngine::DrawImageString(hDC, m_pManager, RECT{r.left + 4, r.top, r.left + 34, r.bottom}, rcPaint,
                                       L"file='bubble.png' corner='3,20,8,3'");
        CRenderEngine::DrawTextW(hDC, m_pManager, r, L"a message", 0xFF444444, 0, DT_WORDBREAK);
        CRenderEngine::DrawLine(hDC, RECT{r.left, r.bottom - 1, r.right, r.bottom - 1}, 1, 0xFFEBEBEB);
        return true;
    }
};

// Paints the window's whole tree and returns what was drawn.
std::vector<TRenderCall> PaintTree(XmlWindow& w, CPaintRecorder& recorder)
{
    CControlUI* root = w.m_pm.GetRoot();
    root->DoPaint(CPaintRecorder::Dc(), root->GetPos());
    EXPECT_EQ(recorder.OpenClips(), 0u);
    return recorder.calls;
}

// Where the painting of each named control can leave ink (the union over its calls).
std::map<std::wstring, RECT> ShownByName(const std::vector<TRenderCall>& calls)
{
    std::map<std::wstring, RECT> shown;
    for (const TRenderCall& call : calls) {
        if (call.what != L"control" || call.text.empty()) continue;
        EXPECT_EQ(shown.count(call.text), 0u) << "painted twice: " << std::string(call.text.begin(), call.text.end());
        shown[call.text] = CRenderRecorder::Visible(call);
    }
    return shown;
}

bool Inside(const RECT& inner, const RECT& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

struct ListCase {
    const char* name;
    std::function<CControlUI*(int index)> row;
};

TEST(ContainerClip, ARowHalfScrolledOutOfAListDrawsNothingOverThePageAroundIt)
{
    const ListCase cases[] = {
        {"template rows",
         [](int index) {
             auto* row = new CListContainerElementUI();
             row->SetName(L"row" + std::to_wstring(index));
             row->SetFixedHeight(30);
             auto* cell = new CLabelUI();
             cell->SetName(L"cell" + std::to_wstring(index));
             cell->SetText(L"a cell");
             row->Add(cell);
             return static_cast<CControlUI*>(row);
         }},
        {"rows that draw themselves",
         [](int index) {
             auto* row = new DrawnRow();
             row->SetName(L"row" + std::to_wstring(index));
             row->SetFixedHeight(30);
             return static_cast<CControlUI*>(row);
         }},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A search box above the list, the list's rows inside its 5-pixel inset.
        XmlWindow w(LR"(<Window size="200,200"><VerticalLayout>
                          <Label name="search" height="40" text="search"/>
                          <List name="list" header="hidden" inset="0,5,0,5"/>
                        </VerticalLayout></Window>)");
        w.Open();
        auto* list = w.Find<CListUI>(L"list");
        for (int i = 0; i < 20; ++i) list->Add(c.row(i));
        test::PumpPending();
        // Rows start at 45; row 1 is then half above the rows' area, row 0 wholly.
        list->SetScrollPos(SIZE{0, 45});
        const RECT rows{0, 45, 200, 195};

        CPaintRecorder recorder;
        const std::vector<TRenderCall> calls = PaintTree(w, recorder);
        std::map<std::wstring, RECT> shown = ShownByName(calls);
        EXPECT_EQ(shown[L"search"], (RECT{0, 0, 200, 40}));
        EXPECT_EQ(shown.count(L"row0"), 0u);
        EXPECT_EQ(shown[L"row1"], (RECT{0, 45, 200, 60}));
        EXPECT_EQ(shown[L"row5"], (RECT{0, 150, 200, 180}));
        EXPECT_EQ(shown[L"row6"], (RECT{0, 180, 200, 195}));
        EXPECT_EQ(shown.count(L"row7"), 0u);
        // Whatever a row draws, its own controls' painting included, stays in the rows' area.
        int drawn = 0;
        for (const TRenderCall& call : calls) {
            if (call.what == L"control" && call.text.rfind(L"row", 0) != 0 && call.text.rfind(L"cell", 0) != 0) continue;
            const CDuiRect visible = CRenderRecorder::Visible(call);
            if (visible.IsEmpty()) continue;
            ++drawn;
            EXPECT_TRUE(Inside(visible, rows)) << std::string(call.what.begin(), call.what.end()) << " at "
                                               << visible.left << "," << visible.top << "," << visible.right << ","
                                               << visible.bottom;
        }
        EXPECT_GE(drawn, 5);
        w.DestroyWindow();
    }
}

TEST(ContainerClip, NestedScrolledContainersIntersectTheirClips)
{
    // A page scrolled down inside its 10-pixel inset, holding a strip scrolled sideways inside
    // its 5-pixel inset, and a badge floating over the page's inset.
    XmlWindow w(LR"(<Window size="300,200">
                      <VerticalLayout name="page" inset="10,10,10,10" vscrollbar="true">
                        <Label name="above" height="50"/>
                        <HorizontalLayout name="strip" height="100" inset="5,5,5,5" hscrollbar="true">
                          <Label name="c0" width="100"/><Label name="c1" width="100"/>
                          <Label name="c2" width="100"/><Label name="c3" width="100"/>
                        </HorizontalLayout>
                        <Label name="below" height="100"/>
                        <Control name="badge" float="true" pos="0,0,20,20"/>
                      </VerticalLayout></Window>)");
    w.Open();
    w.Find<CContainerUI>(L"page")->SetScrollPos(SIZE{0, 70});
    w.Find<CContainerUI>(L"strip")->SetScrollPos(SIZE{50, 0});
    ASSERT_EQ(w.Find(L"strip")->GetPos(), (RECT{10, -10, 290, 90}));
    ASSERT_EQ(w.Find(L"c0")->GetPos(), (RECT{-35, -5, 65, 85}));

    CPaintRecorder recorder;
    std::map<std::wstring, RECT> shown = ShownByName(PaintTree(w, recorder));
    const std::pair<const wchar_t*, std::optional<RECT>> expected[] = {
        {L"page", RECT{0, 0, 300, 200}},
        {L"above", std::nullopt},
        {L"strip", RECT{10, 10, 290, 90}},
        // Half out on the left, cut by the page's inset at the top and the strip's at the bottom.
        {L"c0", RECT{15, 10, 65, 85}},
        {L"c2", RECT{165, 10, 265, 85}},
        // Partly out on the right: only up to the strip's inset.
        {L"c3", RECT{265, 10, 285, 85}},
        {L"below", RECT{10, 90, 290, 190}},
        // A float child may cover the inset, not more than its container.
        {L"badge", RECT{0, 0, 20, 20}},
    };
    for (const auto& [name, rc] : expected) {
        SCOPED_TRACE(std::string(name, name + std::wcslen(name)));
        if (!rc) {
            EXPECT_EQ(shown.count(name), 0u);
            continue;
        }
        ASSERT_EQ(shown.count(name), 1u);
        EXPECT_EQ(shown[name], *rc);
    }
    w.DestroyWindow();
}

}  // namespace
}  // namespace DuiLib
