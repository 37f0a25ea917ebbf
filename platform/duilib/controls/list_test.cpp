// Large lists: a list of many rows places, hit-tests and paints only the rows in view, keeps
// row indexes right when rows come and go, and forgets what it kept about removed rows.
#include <gtest/gtest.h>

#include "platform/duilib/controls/label.h"
#include "platform/duilib/controls/list.h"
#include "platform/duilib/core/test_support.h"

namespace DuiLib {
namespace {

using test::XmlWindow;

// A row that counts how often it is laid out and painted.
class CountingRow : public CListContainerElementUI {
public:
    explicit CountingRow(int height) { SetFixedHeight(height); }
    void SetPos(RECT rc, bool needInvalidate = true) override
    {
        ++placed;
        CListContainerElementUI::SetPos(rc, needInvalidate);
    }
    bool DoPaint(HDC hDC, const RECT& rcPaint) override
    {
        ++painted;
        return CListContainerElementUI::DoPaint(hDC, rcPaint);
    }
    int placed = 0;
    int painted = 0;
};

constexpr const wchar_t* kListWindow = LR"(<Window size="200,100"><List name="list" header="hidden"/></Window>)";

std::vector<CountingRow*> Fill(CListUI& list, int count, int height)
{
    std::vector<CountingRow*> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        rows.push_back(new CountingRow(height));
        EXPECT_TRUE(list.Add(rows.back()));
    }
    return rows;
}

int TotalPlaced(const std::vector<CountingRow*>& rows)
{
    int total = 0;
    for (const CountingRow* row : rows) total += row->placed;
    return total;
}

TEST(LargeList, OnlyTheRowsInViewAreLaidOutFoundAndPainted)
{
    XmlWindow w(kListWindow);
    w.Open();
    auto* list = w.Find<CListUI>(L"list");
    std::vector<CountingRow*> rows = Fill(*list, 100000, 20);
    test::PumpPending();
    EXPECT_EQ(list->GetScrollRange(), (SIZE{0, 100000 * 20 - 100}));
    // Five rows fill the 100-pixel view.
    EXPECT_EQ(TotalPlaced(rows), 5);
    EXPECT_EQ(rows[4]->GetPos(), (RECT{0, 80, 200, 100}));

    for (CountingRow* row : rows) row->placed = 0;
    list->SetScrollPos(SIZE{0, 50010});  // row 2500 starts 10 pixels above the view
    EXPECT_EQ(TotalPlaced(rows), 6);
    EXPECT_EQ(rows[2500]->GetPos(), (RECT{0, -10, 200, 10}));
    EXPECT_EQ(rows[2505]->GetPos(), (RECT{0, 90, 200, 110}));
    // Row 0 still holds its old rectangle, but the point finds the row now in view.
    EXPECT_EQ(rows[0]->GetPos(), (RECT{0, 0, 200, 20}));
    EXPECT_EQ(w.m_pm.FindControl(POINT{50, 5}), rows[2500]);

    list->DoPaint(nullptr, list->GetPos());
    EXPECT_EQ(rows[0]->painted, 0);
    EXPECT_EQ(rows[2503]->painted, 1);

    // The wheel and a selection far down scroll by the offsets the list keeps.
    list->SelectItem(99999);
    EXPECT_EQ(list->GetScrollPos(), (SIZE{0, 100000 * 20 - 100}));
    EXPECT_EQ(rows[99999]->GetPos(), (RECT{0, 80, 200, 100}));
    w.DestroyWindow();
}

TEST(LargeList, HiddenAndResizedRowsMoveTheRowsBelow)
{
    XmlWindow w(kListWindow);
    w.Open();
    auto* list = w.Find<CListUI>(L"list");
    std::vector<CountingRow*> rows = Fill(*list, 1000, 20);
    test::PumpPending();
    // Hiding every other row halves the content.
    for (std::size_t i = 0; i < rows.size(); i += 2) rows[i]->SetVisible(false);
    test::PumpPending();
    EXPECT_EQ(list->GetScrollRange(), (SIZE{0, 500 * 20 - 100}));
    EXPECT_EQ(rows[1]->GetPos(), (RECT{0, 0, 200, 20}));
    EXPECT_EQ(rows[3]->GetPos(), (RECT{0, 20, 200, 40}));
    EXPECT_EQ(w.m_pm.FindControl(POINT{50, 25}), rows[3]);

    rows[1]->SetFixedHeight(50);
    test::PumpPending();
    EXPECT_EQ(rows[3]->GetPos(), (RECT{0, 50, 200, 70}));
    w.DestroyWindow();
}

TEST(LargeList, ARowWithoutAHeightStretchesAsInAPlainLayout)
{
    XmlWindow w(LR"(<Window size="200,100"><List name="list" header="hidden">
                      <ListContainerElement name="fixed" height="30"/><ListContainerElement name="stretch"/>
                    </List></Window>)");
    w.Open();
    EXPECT_EQ(w.Find(L"fixed")->GetPos(), (RECT{0, 0, 200, 30}));
    EXPECT_EQ(w.Find(L"stretch")->GetPos(), (RECT{0, 30, 200, 100}));
    w.DestroyWindow();
}

TEST(LargeList, IndexesFollowInsertionsAndRemovals)
{
    XmlWindow w(kListWindow);
    w.Open();
    auto* list = w.Find<CListUI>(L"list");
    std::vector<CountingRow*> rows = Fill(*list, 4, 20);
    auto* inserted = new CountingRow(20);
    ASSERT_TRUE(list->AddAt(inserted, 1));
    EXPECT_FALSE(list->AddAt(inserted, 3));  // already in the list
    EXPECT_EQ(inserted->GetIndex(), 1);
    EXPECT_EQ(rows[1]->GetIndex(), 2);
    EXPECT_EQ(rows[3]->GetIndex(), 4);

    EXPECT_TRUE(list->CheckSelectElement(rows[2], true));
    EXPECT_TRUE(list->CheckSelectElement(rows[3], true));
    EXPECT_FALSE(list->CheckSelectElement(list, true));
    EXPECT_EQ(list->GetCheckedCount(), 2);
    ASSERT_TRUE(list->Remove(rows[2]));
    EXPECT_EQ(list->GetCheckedCount(), 1);
    EXPECT_EQ(rows[3]->GetIndex(), 3);
    list->RemoveAll();
    EXPECT_EQ(list->GetCheckedCount(), 0);
    w.DestroyWindow();
}

TEST(LargeList, RemovedRowsLeaveNoNameBehindEvenWhenRenamed)
{
    XmlWindow w(LR"(<Window size="200,100"><List name="list" header="hidden">
                      <ListContainerElement name="row" height="20"><Label name="cell"/></ListContainerElement>
                    </List></Window>)");
    w.Open();
    auto* list = w.Find<CListUI>(L"list");
    CControlUI* cell = w.Find(L"cell");
    ASSERT_NE(cell, nullptr);
    cell->SetName(L"renamed");
    list->RemoveAll();
    EXPECT_EQ(w.Find(L"cell"), nullptr);
    EXPECT_EQ(w.Find(L"row"), nullptr);
    // A new row may take the name again.
    auto* row = new CListContainerElementUI();
    auto* label = new CLabelUI();
    label->SetName(L"cell");
    row->Add(label);
    ASSERT_TRUE(list->Add(row));
    EXPECT_EQ(w.Find(L"cell"), label);
    w.DestroyWindow();
}

// Rows whose content is lent: each row shows its own text on a label named "text", kept by
// the source while the row holds no controls.
class TextSource : public IListContentSource {
public:
    void LendContent(CListContainerElementUI& row) override
    {
        auto* label = new CLabelUI();
        label->SetName(L"text");
        label->SetText(texts[row.GetTag()]);
        row.AdoptContent({label});
        ++lent;
    }
    void TakeContentBack(CListContainerElementUI& row) override
    {
        texts[row.GetTag()] = row.GetItemAt(0)->GetText();
        for (CControlUI* control : row.ReleaseContent()) delete control;
        ++takenBack;
    }
    std::vector<std::wstring> texts;
    int lent = 0;
    int takenBack = 0;
};

TEST(LargeList, LentRowsHoldControlsOnlyInViewOrWhenLookedInto)
{
    XmlWindow w(kListWindow);
    w.Open();
    auto* list = w.Find<CListUI>(L"list");
    TextSource source;
    list->SetContentSource(&source);
    std::vector<CListContainerElementUI*> rows;
    for (int i = 0; i < 1000; ++i) {
        source.texts.push_back(L"row " + std::to_wstring(i));
        auto* row = new CListContainerElementUI();
        row->SetFixedHeight(20);
        row->SetTag(static_cast<UINT_PTR>(i));
        row->SetContentLent(true);
        ASSERT_TRUE(list->Add(row));
        rows.push_back(row);
    }
    test::PumpPending();
    EXPECT_EQ(list->GetContentCount(), 5u);
    ASSERT_TRUE(rows[4]->HasContent());
    EXPECT_EQ(rows[4]->GetItemAt(0)->GetText(), L"row 4");
    EXPECT_EQ(rows[4]->GetItemAt(0)->GetPos(), (RECT{0, 80, 200, 100}));
    EXPECT_FALSE(rows[5]->HasContent());
    // What the program changes stays with the row after its controls are gone.
    w.m_pm.FindSubControlByName(rows[0], L"text")->SetText(L"changed");

    // Page by page down the list: the last rows out of view keep their controls, no more.
    for (int top = 100; top <= 5000; top += 100) list->SetScrollPos(SIZE{0, top});
    EXPECT_EQ(list->GetContentCount(), 5 + CListUI::kSpareContent);
    EXPECT_FALSE(rows[0]->HasContent());
    EXPECT_TRUE(rows[250]->HasContent());
    EXPECT_EQ(w.m_pm.FindControl(POINT{10, 10}), rows[250]->GetItemAt(0));
    list->SetScrollPos(SIZE{0, 0});
    EXPECT_EQ(rows[0]->GetItemAt(0)->GetText(), L"changed");

    // Looking into a row out of view lends it its controls.
    CControlUI* far = w.m_pm.FindSubControlByName(rows[900], L"text");
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->GetText(), L"row 900");
    EXPECT_EQ(far->GetParent(), rows[900]);

    // Rows that leave give their controls back.
    int takenBack = source.takenBack;
    EXPECT_TRUE(list->Remove(rows[900]));
    EXPECT_EQ(source.takenBack, takenBack + 1);
    list->RemoveAll();
    EXPECT_EQ(list->GetContentCount(), 0u);
    EXPECT_EQ(source.lent - source.takenBack, 0);
    w.DestroyWindow();
}

}  // namespace
}  // namespace DuiLib
