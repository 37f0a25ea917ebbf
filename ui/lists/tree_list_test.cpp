// Tree lists: where rows land in the tree and the list, what a row shows, the refusal of
// text rows, the thumbnail rows, emptying, and the smooth wheel scroll on timer 10.
#include <gtest/gtest.h>

#include "platform/duilib/controls/button.h"
#include "platform/duilib/controls/label.h"
#include "platform/duilib/controls/picture.h"
#include "ui/lists/tree_list.h"
#include "ui/tests/skin_fixture.h"

namespace {

using namespace DuiLib;
using ui_test::ElementWindow;

// Fixture with a 300 by 200 window holding one plain tree list and one thumbnail tree list. The
// factory lambda builds them from their element names. Each test gets fresh lists and a window
// that is torn down before the skin sources.
class TreeListTest : public ui_test::SkinSources {
protected:
    void SetUp() override
    {
        // The skin sources are set up first, so the window's XML and the row templates it loads
        // can resolve.
        SkinSources::SetUp();
        // The lambda builds only the elements named TreeList and ThumbTreeList and answers null
        // for any other name.
        window = std::make_unique<ElementWindow>(
            LR"(<Window size="300,200"><VerticalLayout><TreeList name="tree"/><ThumbTreeList name="thumbs"/>
                </VerticalLayout></Window>)",
            [](const std::wstring& name, CPaintManagerUI* pm) -> CControlUI* {
                if (name == L"TreeList") return new CTreeList(pm);
                if (name == L"ThumbTreeList") return new CThumbTreeList(pm);
                return nullptr;
            });
        window->Open();
        tree = window->Find<CTreeList>(L"tree");
        thumbs = window->Find<CThumbTreeList>(L"thumbs");
        // A fatal assert in SetUp keeps the test body from running with a null list.
        ASSERT_NE(tree, nullptr);
        ASSERT_NE(thumbs, nullptr);
        // Every InsertRow on the plain tree builds its row from this template.
        // AMissingTemplateGivesNoRow overrides it to show what happens when a template does not
        // resolve.
        tree->rowTemplate = L"list_item_tree.xml";
    }
    void TearDown() override
    {
        // Teardown runs in the reverse of SetUp's order: the window goes first, then the skin
        // sources.
        window->DestroyWindow();
        window.reset();
        SkinSources::TearDown();
    }
    // Row passes the text, parent, first flag and data, and fixes the other flags. The eighth
    // argument is true here; HeadingsIconsColoursAndTicks turns it off to get a hidden row.
    TreeListNode* Row(const wchar_t* text, TreeListNode* parent = nullptr, bool first = false, std::uintptr_t data = 1)
    {
        return tree->InsertRow(text, L"", false, parent, first, false, data, true, false, false);
    }
    // Order gives row texts in list order by mapping each list item back to its node. Rows hidden
    // under a closed parent are counted too, so it shows where InsertRow placed every row.
    std::vector<std::wstring> Order() const
    {
        std::vector<std::wstring> names;
        for (int i = 0; i < tree->GetCount(); ++i) names.push_back(NodeOfRow(tree->GetItemAt(i))->text);
        return names;
    }
    // Sub looks up a named control inside a node's row through the window's paint manager. Tests
    // dereference it only for names the row's template holds.
    CControlUI* Sub(TreeListNode* node, const wchar_t* name) { return window->m_pm.FindSubControlByName(node->row, name); }

    std::unique_ptr<ElementWindow> window;
    CTreeList* tree = nullptr;
    CThumbTreeList* thumbs = nullptr;
};

using Names = std::vector<std::wstring>;

// A child lands after its parent's last descendant: a2 goes after a1x, below a1's own child, not
// straight after a1. A child marked first lands straight after its parent. b, not under a, stays
// last.
TEST_F(TreeListTest, RowsLandAfterTheParentsLastDescendantOrFirstUnderIt)
{
    TreeListNode* a = Row(L"a");
    TreeListNode* b = Row(L"b");
    TreeListNode* a1 = Row(L"a1", a);
    Row(L"a1x", a1);
    Row(L"a2", a);  // after a1's own child, below every grandchild
    // With first set, a0 lands right after a and also at the front of a->children, as the children
    // check below confirms.
    Row(L"a0", a, true);
    EXPECT_EQ(Order(), (Names{L"a", L"a0", L"a1", L"a1x", L"a2", L"b"}));
    // Top-level rows start at level 0 and open. a1, at level 1, starts closed, which is why a1x
    // below it is hidden.
    EXPECT_EQ(a->level, 0);
    EXPECT_TRUE(a->open);
    EXPECT_EQ(a1->level, 1);
    EXPECT_FALSE(a1->open);
    EXPECT_EQ(a->children.front()->text, L"a0");
    EXPECT_EQ(a1->parent, a);
    // NodeOfRow is the inverse of node->row: it maps a row control back to the node that owns it.
    EXPECT_EQ(NodeOfRow(b->row), b);
    // A row under a node that is not open is hidden; the level-1 row itself is shown.
    EXPECT_TRUE(a1->row->IsVisible());
    EXPECT_FALSE(a1->children.front()->row->IsVisible());
    // The first row under the root goes first.
    Row(L"top", nullptr, true);
    EXPECT_EQ(Order().front(), L"top");
}

TEST_F(TreeListTest, HeadingsIconsColoursAndTicks)
{
    // The heading sets the third, sixth and ninth flags. It comes out as a ticked group whose row
    // is disabled, with no spacer, a 200-wide check area, and its text on the check box rather
    // than on itemName.
    TreeListNode* heading = tree->InsertRow(L"Phone", L"", true, nullptr, false, true, 0, true, true, false);
    ASSERT_NE(heading, nullptr);
    EXPECT_FALSE(heading->row->IsEnabled());
    EXPECT_FALSE(Sub(heading, L"itemSpace")->IsVisible());
    EXPECT_EQ(Sub(heading, L"itemCheck")->GetFixedWidth(), 200);
    EXPECT_EQ(Sub(heading, L"checkbox")->GetText(), L"Phone");
    EXPECT_TRUE(heading->group);
    EXPECT_TRUE(heading->ticked);

    const wchar_t* icon = L"../default/icon/data_type_1.png";
    // kept and gone differ only in data (1 against 0x20) and in the last flag. Only gone, with
    // that flag set, takes the colour 0xFFFF7F27; kept keeps 0xFF444444.
    TreeListNode* kept = tree->InsertRow(L"Messages", icon, false, heading, false, false, 1, true, false, false);
    TreeListNode* gone = tree->InsertRow(L"Notes", icon, false, heading, false, false, 0x20, true, false, true);
    ASSERT_NE(gone, nullptr);
    EXPECT_TRUE(Sub(kept, L"itemIco")->IsVisible());
    EXPECT_EQ(Sub(kept, L"ico")->GetBkImage(), icon);
    EXPECT_EQ(Sub(kept, L"itemName")->GetText(), L"Messages");
    EXPECT_EQ(static_cast<CLabelUI*>(Sub(kept, L"itemName"))->GetTextColor(), 0xFF444444u);
    EXPECT_EQ(static_cast<CLabelUI*>(Sub(gone, L"itemName"))->GetTextColor(), 0xFFFF7F27u);
    EXPECT_TRUE(Sub(kept, L"itemSpace")->IsVisible());
    // The data value is stored on the node exactly as given.
    EXPECT_EQ(gone->data, 0x20u);
    // Without an icon the name stays off "itemName"; a hidden row stays hidden.
    TreeListNode* plain = tree->InsertRow(L"Plain", L"", false, nullptr, false, false, 2, false, false, false);
    EXPECT_EQ(Sub(plain, L"itemName")->GetText(), L"");
    EXPECT_FALSE(plain->row->IsVisible());
}

// Add and AddAt refuse a CListLabelElementUI and null, leaving the count at 0. A container row is
// accepted.
TEST_F(TreeListTest, TextRowsAndNullAreRefusedOtherControlsPass)
{
    auto* text = new CListLabelElementUI();
    EXPECT_FALSE(tree->Add(text));
    EXPECT_FALSE(tree->AddAt(text, 0));
    EXPECT_FALSE(tree->Add(nullptr));
    EXPECT_EQ(tree->GetCount(), 0);
    // Once refused, the label is still the test's to delete.
    delete text;
    auto* row = new CListContainerElementUI();
    ASSERT_TRUE(tree->Add(row));
    // Index 5 is past the single row, so RemoveAt fails and leaves the row in place; index 0 then
    // removes it.
    EXPECT_FALSE(tree->RemoveAt(5));
    EXPECT_TRUE(tree->RemoveAt(0));
    EXPECT_EQ(tree->GetCount(), 0);
}

TEST_F(TreeListTest, ResetLeavesAnEmptyListWithAFreshRoot)
{
    // Reset on a list that is already empty must leave it empty without failing.
    tree->Reset();  // on an empty list
    EXPECT_EQ(tree->GetCount(), 0);
    Row(L"a");
    TreeListNode* b = Row(L"b");
    Row(L"b1", b);
    tree->Reset();
    EXPECT_EQ(tree->GetCount(), 0);
    EXPECT_TRUE(tree->GetRoot()->children.empty());
    // The fresh root sits at level -1, so rows directly under it come out at level 0. rowTemplate
    // survives the Reset.
    EXPECT_EQ(tree->GetRoot()->level, -1);
    TreeListNode* again = Row(L"again");
    ASSERT_NE(again, nullptr);  // the kept template builds the row
    EXPECT_EQ(again->level, 0);
    EXPECT_EQ(Order(), (Names{L"again"}));
}

// When the template does not resolve, InsertRow returns null and adds neither a list item nor a
// child of the root, so no half-built node is left behind.
TEST_F(TreeListTest, AMissingTemplateGivesNoRow)
{
    tree->rowTemplate = L"no_such_row.xml";
    EXPECT_EQ(Row(L"a"), nullptr);
    EXPECT_EQ(tree->GetCount(), 0);
    EXPECT_TRUE(tree->GetRoot()->children.empty());
}

TEST_F(TreeListTest, ThumbnailEntriesAndItems)
{
    // AddEntry makes a level-1 group row that is 24 high. Its text appends the count in brackets:
    // "2024-05" with 3 gives "2024-05 (3)". The last argument sets its check box.
    TreeListNode* entry = thumbs->AddEntry(L"2024-05", 3, 0x1234, true);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text, L"2024-05 (3)");
    EXPECT_EQ(entry->level, 1);
    EXPECT_TRUE(entry->group);
    EXPECT_EQ(entry->row->GetFixedHeight(), 24);
    EXPECT_EQ(Sub(entry, L"Title")->GetText(), L"2024-05 (3)");
    EXPECT_TRUE(static_cast<COptionUI*>(Sub(entry, L"cbThumbEntry"))->IsSelected());

    // The three item adders share one signature. They differ only in the tabFileType page they
    // select and their row height: pictures use page 0 and 160 high, media page 1 and files page
    // 2, both 40 high.
    struct Case {
        TreeListNode* (CThumbTreeList::*add)(TreeListNode*, const std::wstring&, const std::wstring&, std::uintptr_t, bool);
        int page;
        int height;
    };
    const Case cases[] = {{&CThumbTreeList::AddPictureItem, 0, 160},
                          {&CThumbTreeList::AddMediaItem, 1, 40},
                          {&CThumbTreeList::AddFileItem, 2, 40}};
    for (const Case& c : cases) {
        // Every item goes under the same entry, yet each one lands at the very end of the list, at
        // level 2, with entry as its parent. The last argument, false, leaves cbThumb unselected.
        TreeListNode* item = (thumbs->*c.add)(entry, L"/backup/f/IMG_1.HEIC", L"IMG_1.HEIC", 0x99, false);
        ASSERT_NE(item, nullptr) << c.page;
        EXPECT_EQ(static_cast<CTabLayoutUI*>(Sub(item, L"tabFileType"))->GetCurSel(), c.page);
        EXPECT_EQ(item->level, 2);
        EXPECT_FALSE(item->group);
        EXPECT_EQ(item->text, L"/backup/f/IMG_1.HEIC");
        EXPECT_EQ(Sub(item, L"fileName")->GetText(), L"IMG_1.HEIC");
        EXPECT_FALSE(static_cast<COptionUI*>(Sub(item, L"cbThumb"))->IsSelected());
        EXPECT_EQ(item->row->GetFixedHeight(), c.height);
        EXPECT_EQ(item->parent, entry);
        EXPECT_EQ(thumbs->GetItemAt(thumbs->GetCount() - 1), item->row);
    }
    // The first child is the picture item. Its pic control carries the full path as text and is
    // disabled.
    CControlUI* pic = Sub(entry->children.front().get(), L"pic");
    EXPECT_EQ(pic->GetText(), L"/backup/f/IMG_1.HEIC");
    EXPECT_FALSE(pic->IsEnabled());
    // The row's check box sits three levels below it.
    CControlUI* box = Sub(entry->children.front().get(), L"cbThumb");
    EXPECT_EQ(box->GetParent()->GetParent()->GetParent(), entry->children.front()->row);
}

TEST_F(TreeListTest, AnItemTemplateWithoutTheTabGivesNoRow)
{
    ui_test::LayoutFolder folder;
    folder.Write("list_item_thumb_entry.xml", R"(<ListContainerElement><Label name="Title"/></ListContainerElement>)");
    folder.Write("list_item_thumb_image.xml", R"(<ListContainerElement><Label name="fileName"/></ListContainerElement>)");
    UseFolder(folder.Path());
    CPaintManagerUI pm;
    pm.SetPackage(CPaintManagerUI::GetResourcePackage());
    CThumbTreeList list(&pm);
    TreeListNode* entry = list.AddEntry(L"g", 1, 0, false);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(list.AddPictureItem(entry, L"p", L"f", 0, false), nullptr);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_TRUE(entry->children.empty());
}

// Rows hold their controls only while in view: what the program set on them comes back when
// a row returns into view after its controls went to other rows.
TEST_F(TreeListTest, WhatARowShowsSurvivesScrollingAwayAndBack)
{
    // A count of 300 only changes the title. One picture item and 299 media items make the
    // thumbnail list far taller than the 200-high window.
    TreeListNode* entry = thumbs->AddEntry(L"2024-05", 300, 0, false);
    ASSERT_NE(entry, nullptr);
    TreeListNode* picture = thumbs->AddPictureItem(entry, L"/b/IMG_0.HEIC", L"IMG_0.HEIC", 0, false);
    // Each even i is added selected, so children[2] (i = 2) starts with its check box set.
    for (int i = 1; i < 300; ++i) thumbs->AddMediaItem(entry, L"/b/v.MOV", L"v.MOV", 0, i % 2 == 0);
    TreeListNode* heading = tree->InsertRow(L"Phone", L"", true, nullptr, false, true, 0, true, false, false);
    TreeListNode* type = tree->InsertRow(L"Notes", L"../default/icon/data_type_1.png", false, heading, false, false,
                                         0x20, true, false, true);
    // 300 rows under the heading make the plain tree scroll as well.
    for (int i = 0; i < 300; ++i) Row(L"r", heading);
    // Pending window work runs before anything is changed, so the rows and scroll ranges are in
    // place.
    test::PumpPending();

    // These changes are all made while the rows still hold their controls. The loop below scrolls
    // the rows away and back, and every check after it expects each change to have returned.
    static_cast<COptionUI*>(Sub(picture, L"cbThumb"))->Selected(true, false);
    static_cast<CPictureUI*>(Sub(picture, L"pic"))->SetBitmap(Bitmap::Create(12, 8), RECT{0, 0, 6, 8});
    Sub(picture, L"txtLoading")->SetVisible(false);
    static_cast<COptionUI*>(Sub(type, L"checkbox"))->Selected(true, false);
    static_cast<CCheckBoxUI*>(Sub(heading, L"checkbox"))->SetPartial(true);
    Sub(type, L"itemName")->SetText(L"Notes (3)");

    // Each list is scrolled from top to bottom in steps of 20, then back to 0. thumbs is passed as
    // a CTreeList, so the same calls serve both lists.
    for (CTreeList* list : {static_cast<CTreeList*>(thumbs), tree}) {
        for (int top = 0; top <= list->GetScrollRange().cy; top += 20) list->SetScrollPos(SIZE{0, top});
        // However many rows a list has, at most about a window's worth plus kSpareContent hold
        // controls at any time.
        EXPECT_LE(list->GetContentCount(), 10 + CListUI::kSpareContent);
        // The picture row and the type row (second in each list) have given their controls away.
        EXPECT_FALSE(static_cast<CListContainerElementUI*>(list->GetItemAt(1))->HasContent());
        // Scrolling back to the top lets the first rows take controls again before the checks.
        list->SetScrollPos(SIZE{0, 0});
    }

    EXPECT_TRUE(static_cast<COptionUI*>(Sub(picture, L"cbThumb"))->IsSelected());
    auto* pic = static_cast<CPictureUI*>(Sub(picture, L"pic"));
    ASSERT_NE(pic->GetBitmap(), nullptr);
    EXPECT_EQ(pic->GetBitmap()->Width(), 12);
    EXPECT_EQ(pic->GetBitmapSource(), (RECT{0, 0, 6, 8}));
    EXPECT_EQ(pic->GetText(), L"/b/IMG_0.HEIC");
    EXPECT_FALSE(pic->IsEnabled());
    EXPECT_FALSE(Sub(picture, L"txtLoading")->IsVisible());
    EXPECT_EQ(Sub(picture, L"fileName")->GetText(), L"IMG_0.HEIC");
    // children[1], the first media item, shows page 1 again, and children[2], added selected, is
    // selected again.
    EXPECT_EQ(static_cast<CTabLayoutUI*>(Sub(entry->children[1].get(), L"tabFileType"))->GetCurSel(), 1);
    EXPECT_TRUE(static_cast<COptionUI*>(Sub(entry->children[2].get(), L"cbThumb"))->IsSelected());

    EXPECT_TRUE(static_cast<COptionUI*>(Sub(type, L"checkbox"))->IsSelected());
    // The type row was only selected and the heading was only made partial. Each comes back in its
    // own state, without taking on the other's.
    EXPECT_FALSE(static_cast<CCheckBoxUI*>(Sub(type, L"checkbox"))->IsPartial());
    auto* headingBox = static_cast<CCheckBoxUI*>(Sub(heading, L"checkbox"));
    EXPECT_TRUE(headingBox->IsPartial());
    EXPECT_FALSE(headingBox->IsSelected());
    EXPECT_FALSE(headingBox->GetPartialImage().empty());
    EXPECT_EQ(Sub(type, L"itemName")->GetText(), L"Notes (3)");
    // The colour and icon that InsertRow set from its arguments also return with the row.
    EXPECT_EQ(static_cast<CLabelUI*>(Sub(type, L"itemName"))->GetTextColor(), 0xFFFF7F27u);
    EXPECT_EQ(Sub(type, L"ico")->GetBkImage(), L"../default/icon/data_type_1.png");
    EXPECT_EQ(Sub(heading, L"itemCheck")->GetFixedWidth(), 200);
    EXPECT_EQ(Sub(heading, L"checkbox")->GetText(), L"Phone");
}

// The wheel and timer 10, driven by hand.
class SmoothScrollTest : public TreeListTest {
protected:
    void SetUp() override
    {
        TreeListTest::SetUp();
        // 200 plain rows give a scroll range above 1000, which the assert confirms. That is room
        // for every scroll in these tests.
        for (int i = 0; i < 200; ++i) Row(L"r");
        test::PumpPending();
        ASSERT_GT(tree->GetScrollRange().cy, 1000);
    }
    void Wheel(int direction)
    {
        TEventUI event;
        event.Type = UIEVENT_SCROLLWHEEL;
        // wParam carries SB_LINEUP or SB_LINEDOWN as the notch's direction.
        event.wParam = static_cast<WPARAM>(direction);
        tree->DoEvent(event);
    }
    // The scroll's steps, tick by tick, until it stops (at most 60 ticks).
    std::vector<int> Ticks()
    {
        std::vector<int> steps;
        // Each tick sends the scroll timer event by hand and records before minus after, so upward
        // moves are positive. The first tick that does not move ends the list, and the cap of 60
        // stops a scroll that never settles.
        for (int i = 0; i < 60; ++i) {
            int before = tree->GetScrollPos().cy;
            TEventUI event;
            event.Type = UIEVENT_TIMER;
            event.wParam = CTreeList::kScrollTimerId;
            tree->DoEvent(event);
            int moved = before - tree->GetScrollPos().cy;
            if (moved == 0) break;
            steps.push_back(moved);
        }
        return steps;
    }
};

TEST_F(SmoothScrollTest, OneNotchUpMovesSixFiveThreeTwoTwoOneAndStops)
{
    // Starting at 500 leaves room both ways. The steps 6 + 5 + 3 + 2 + 2 + 1 add up to 19, so the
    // list ends at 481.
    tree->SetScrollPos(SIZE{0, 500});
    Wheel(SB_LINEUP);
    EXPECT_EQ(Ticks(), (std::vector<int>{6, 5, 3, 2, 2, 1}));
    EXPECT_EQ(tree->GetScrollPos().cy, 500 - 19);
    // Down from rest starts at -8: the mirror image.
    Wheel(SB_LINEDOWN);
    EXPECT_EQ(Ticks(), (std::vector<int>{-6, -5, -3, -2, -2, -1}));
}

TEST_F(SmoothScrollTest, NotchesBuildOnTheResidualSpeedAndAReverseNotchBrakes)
{
    // Starting at 1000 leaves room for the longer two-notch scroll.
    tree->SetScrollPos(SIZE{0, 1000});
    Wheel(SB_LINEUP);
    Wheel(SB_LINEUP);  // residual 8 + 8 = 16: 20 steps
    std::vector<int> twice = Ticks();
    EXPECT_EQ(twice.size(), 15u);  // the last five steps round to 0
    EXPECT_EQ(twice.front(), 14);

    Wheel(SB_LINEUP);
    Wheel(SB_LINEDOWN);  // 8 - 12 = -4: the reverse notch brakes harder than it drives
    EXPECT_EQ(Ticks(), (std::vector<int>{-3, -2, -1, -1, -1}));

    // However many notches, the speed stays at 100: at most 50 ticks.
    for (int i = 0; i < 30; ++i) Wheel(SB_LINEDOWN);
    EXPECT_LE(Ticks().size(), 50u);
}

TEST_F(SmoothScrollTest, ScrollingUpAtTheTopStopsWithoutMoving)
{
    // At position 0 an upward notch has nowhere to go. The first tick moves nothing, so the scroll
    // stops and the position stays 0.
    tree->SetScrollPos(SIZE{0, 0});
    Wheel(SB_LINEUP);
    EXPECT_TRUE(Ticks().empty());
    // Stopped: a further tick changes nothing.
    EXPECT_TRUE(Ticks().empty());
    EXPECT_EQ(tree->GetScrollPos().cy, 0);
}

}  // namespace
