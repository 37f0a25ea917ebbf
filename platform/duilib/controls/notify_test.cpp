// Clicking, selecting and typing through the window's message path: which notifications
// arrive, in which order, and what changed.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/duilib/controls/button.h"
#include "platform/duilib/controls/combo.h"
#include "platform/duilib/controls/combo_wnd.h"
#include "platform/duilib/core/dialog_builder.h"
#include "platform/duilib/controls/edit.h"
#include "platform/duilib/controls/gif_anim.h"
#include "platform/duilib/controls/list.h"
#include "platform/duilib/controls/progress.h"
#include "platform/duilib/core/test_support.h"

namespace DuiLib {
namespace {

using test::Click;
using test::XmlWindow;
using Log = std::vector<std::wstring>;

TEST(Buttons, ClickNotifiesAndReachesOnClickOnlyWhenEnabledAndReleasedInside)
{
    XmlWindow w(LR"(<Window size="200,40"><HorizontalLayout>
                      <Button name="btnYes"/><Button name="btnOff" enabled="false"/><Control name="gap"/>
                    </HorizontalLayout></Window>)");
    w.Open();
    // Click presses and releases at the control's centre; the enabled button logs "click:btnYes"
    // and the disabled one logs nothing.
    Click(w, w.Find(L"btnYes"));
    Click(w, w.Find(L"btnOff"));
    // Pressed on the button, released elsewhere: no click.
    POINT in = test::CentreOf(w.Find(L"btnYes"));
    POINT out = test::CentreOf(w.Find(L"gap"));
    // Press inside the button and release over the plain control beside it, so the release point
    // decides whether a click is sent.
    SendMessage(w, WM_LBUTTONDOWN, 0, MakePointLParam(in.x, in.y));
    SendMessage(w, WM_LBUTTONUP, 0, MakePointLParam(out.x, out.y));
    // The log still holds the "windowinit" sent by Open. After it comes the single click of the
    // enabled button: neither the disabled button nor the split press and release add an entry.
    EXPECT_EQ(w.notifications, (Log{L"windowinit:", L"click:btnYes"}));
}

TEST(Options, ClickComesBeforeTheToggleAndGroupsAreExclusive)
{
    XmlWindow w(LR"(<Window size="300,40"><HorizontalLayout>
                      <Option name="optA" group="g" selected="true"/><Option name="optB" group="g"/>
                      <CheckBox name="check"/></HorizontalLayout></Window>)");
    std::vector<std::pair<std::wstring, bool>> seen;
    // The handler records every notification whose sender answers to the Option interface, with
    // the option's selection state at the moment it arrives. That shows whether "click" came
    // before or after the state changed. GetInterface gives null for other controls, so the check
    // box is recorded too but the layout is not.
    w.onNotify = [&seen](TNotifyUI& msg) {
        if (auto* option = static_cast<COptionUI*>(msg.pSender->GetInterface(L"Option")))
            seen.emplace_back(msg.sType + L":" + msg.pSender->GetName(), option->IsSelected());
    };
    w.Open();
    Click(w, w.Find(L"optB"));
    using Seen = std::vector<std::pair<std::wstring, bool>>;
    // "click" sees the old state; the group's other option changes first.
    EXPECT_EQ(seen, (Seen{{L"click:optB", false}, {L"selectchanged:optA", false}, {L"selectchanged:optB", true}}));

    seen.clear();
    Click(w, w.Find(L"optB"));  // a selected option of a group stays selected
    EXPECT_EQ(seen, (Seen{{L"click:optB", true}}));

    seen.clear();
    Click(w, w.Find(L"check"));
    // A check box outside a group toggles both ways: the first click ticks it and the second
    // unticks it, each "click" carrying the state before the change.
    Click(w, w.Find(L"check"));
    EXPECT_EQ(seen, (Seen{{L"click:check", false}, {L"selectchanged:check", true},
                          {L"click:check", true}, {L"selectchanged:check", false}}));

    // Selected(.., false) changes silently.
    seen.clear();
    // Passing false as the second argument selects optA without notifying, and optB still loses
    // its selection because the group stays exclusive.
    w.Find<COptionUI>(L"optA")->Selected(true, false);
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(w.Find<COptionUI>(L"optB")->IsSelected());
}

// A box standing for items of which some are ticked: not selected, drawn with its partial
// image, until its selection is set, by the program or by a click.
TEST(Options, APartlyTickedBoxIsNotSelectedAndAnySelectionEndsIt)
{
    XmlWindow w(LR"(<Window size="100,40"><HorizontalLayout>
                      <CheckBox name="check" partialimage="file='part.png'"/></HorizontalLayout></Window>)");
    w.Open();
    auto* box = w.Find<CCheckBoxUI>(L"check");
    EXPECT_EQ(box->GetPartialImage(), L"file='part.png'");
    // Each pass starts from the opposite state, so the following Selected call is a real change:
    // first to unselected, then to selected. The partial mark must end in both directions.
    for (const bool selected : {false, true}) {
        box->Selected(!selected, false);
        box->SetPartial(true);
        EXPECT_TRUE(box->IsPartial());
        box->Selected(selected, false);
        EXPECT_FALSE(box->IsPartial()) << selected;
    }
    // A click on a partly ticked box ticks it.
    box->Selected(false, false);
    box->SetPartial(true);
    Click(w, box);
    EXPECT_TRUE(box->IsSelected());
    EXPECT_FALSE(box->IsPartial());
}

TEST(Edits, UserEditsNotifyWithinTheLimitAndEnterSendsReturn)
{
    XmlWindow w(LR"(<Window size="200,60"><VerticalLayout>
                      <Edit name="editName" maxchar="4"/><Edit name="editRo" readonly="true"/>
                    </VerticalLayout></Window>)");
    w.Open();
    auto* edit = w.Find<CEditUI>(L"editName");
    edit->SetText(L"x");  // programmatic: no notification
    Click(w, edit);       // focus
    w.notifications.clear();
    // The emoji takes two of the four units and does not fit after "xab"; "c" does.
    test::TypeText(w, L"ab\U0001F600" L"c");
    // At the limit, "d" is refused and sends no notification.
    test::TypeText(w, L"d");
    EXPECT_EQ(edit->GetText(), L"xabc");
    test::PressKey(w, VK_BACK);
    test::PressKey(w, VK_RETURN);
    EXPECT_EQ(edit->GetText(), L"xab");
    // Four "textchanged": one each for "a", "b" and "c", and one for the backspace. The refused
    // characters add none, and Enter sends "return" instead of a text change.
    EXPECT_EQ(w.notifications, (Log{L"textchanged:editName", L"textchanged:editName", L"textchanged:editName",
                                    L"textchanged:editName", L"return:editName"}));

    // Six units of emoji against a limit of four: two whole emoji are kept and the call still
    // reports true. The third surrogate pair is dropped entirely, not split.
    EXPECT_TRUE(edit->ReplaceTextByUser(L"\U0001F600\U0001F600\U0001F600"));
    EXPECT_EQ(edit->GetText(), L"\U0001F600\U0001F600");

    auto* ro = w.Find<CEditUI>(L"editRo");
    Click(w, ro);
    w.notifications.clear();
    // A read-only edit keeps its empty text and notifies nothing, even after it has been clicked.
    test::TypeText(w, L"zz");
    EXPECT_EQ(ro->GetText(), L"");
    EXPECT_TRUE(w.notifications.empty());
}

TEST(Sliders, DraggingReportsOneValueChangeAtTheRelease)
{
    XmlWindow w(LR"(<Window size="100,20"><HorizontalLayout>
                      <Slider name="sliderVol" min="0" max="100" value="10"/></HorizontalLayout></Window>)");
    w.Open();
    auto* slider = w.Find<CSliderUI>(L"sliderVol");
    w.notifications.clear();
    // In this 100-pixel slider with range 0..100, one pixel is one unit, so the move to x=80 gives
    // 80 while the button is held.
    SendMessage(w, WM_LBUTTONDOWN, 0, MakePointLParam(50, 10));
    SendMessage(w, WM_MOUSEMOVE, 0, MakePointLParam(80, 10));
    EXPECT_EQ(slider->GetValue(), 80);
    // The release lies 150 pixels past the right edge and the value stops at the maximum, 100. The
    // press and move send nothing; only the release sends the single "valuechanged".
    SendMessage(w, WM_LBUTTONUP, 0, MakePointLParam(250, 10));
    EXPECT_EQ(slider->GetValue(), 100);
    EXPECT_EQ(w.notifications, (Log{L"valuechanged:sliderVol"}));
    // Values below the minimum are clamped to it.
    slider->SetValue(-5);
    EXPECT_EQ(slider->GetValue(), 0);
}

TEST(Sliders, TheThumbIsCentredOnTheValue)
{
    XmlWindow w(LR"(<Window size="100,20"><HorizontalLayout>
                      <Slider name="sliderPlay" min="0" max="1000" value="0" thumbsize="14,14"/></HorizontalLayout></Window>)");
    w.Open();
    auto* slider = w.Find<CSliderUI>(L"sliderPlay");
    const struct {
        int value;
        RECT thumb;
    } cases[] = {{0, {-7, 3, 7, 17}}, {500, {43, 3, 57, 17}}, {1000, {93, 3, 107, 17}}};
    for (const auto& c : cases) {
        slider->SetValue(c.value);
        EXPECT_EQ(slider->GetThumbRect(), c.thumb) << c.value;
    }
}

TEST(Tabs, SelectItemSwitchesPagesAndNotifies)
{
    XmlWindow w(LR"(<Window size="100,100"><TabLayout name="tabMain">
                      <Button name="first"/><Button name="second"/></TabLayout></Window>)");
    TNotifyUI tabselect;
    w.onNotify = [&tabselect](TNotifyUI& msg) {
        if (msg.sType == L"tabselect") tabselect = msg;
    };
    w.Open();
    auto* tab = w.Find<CTabLayoutUI>(L"tabMain");
    EXPECT_EQ(tab->GetCurSel(), 0);
    EXPECT_TRUE(tab->SelectItem(1));
    // The tab notification carries the new page in wParam and the old page in lParam.
    EXPECT_EQ(tabselect.wParam, 1u);
    EXPECT_EQ(tabselect.lParam, 0);
    EXPECT_FALSE(w.Find(L"first")->IsVisible());
    // The relayout after the switch is pending until pumped, so the hit test would not see the
    // second page before this call.
    test::PumpPending();
    EXPECT_EQ(w.m_pm.FindControl(POINT{50, 50}), w.Find(L"second"));
    // An index past the last page is refused.
    EXPECT_FALSE(tab->SelectItem(5));
}

TEST(Combos, SelectItemAndTextOfTheSelection)
{
    XmlWindow w(LR"(<Window size="100,30"><HorizontalLayout><Combo name="comboLang">
                      <ListLabelElement text="English"/><ListLabelElement text="Deutsch"/>
                    </Combo></HorizontalLayout></Window>)");
    w.Open();
    auto* combo = w.Find<CComboUI>(L"comboLang");
    w.notifications.clear();
    // Selecting a row sets the combo's text to that row's text and sends one "itemselect".
    EXPECT_TRUE(combo->SelectItem(1));
    EXPECT_EQ(combo->GetText(), L"Deutsch");
    // Removing every item clears the selection and the text without a second notification.
    combo->RemoveAll();
    EXPECT_EQ(combo->GetCurSel(), -1);
    EXPECT_EQ(combo->GetText(), L"");
    EXPECT_EQ(w.notifications, (Log{L"itemselect:comboLang"}));
}

// A click in the open list selects once the list's window is gone; a handler that takes the
// combo out of the window then (and the list's window object with it) leaves nothing behind.
// Under ASan a use after free shows here.
TEST(Combos, AClickInTheListSelectsAndTheHandlerMayRemoveTheCombo)
{
    XmlWindow w(LR"(<Window size="200,100"><VerticalLayout name="lay"><Combo name="comboLang" height="30">
                      <ListLabelElement text="English"/><ListLabelElement text="Deutsch"/>
                      <ListLabelElement text="Fran\u00e7ais"/></Combo></VerticalLayout></Window>)");
    WPARAM chosen = 0;
    // On selection, the handler removes everything in the layout, deleting the combo and its
    // drop-down with it.
    w.onNotify = [&](TNotifyUI& msg) {
        if (msg.sType != L"itemselect") return;
        chosen = msg.wParam;
        w.Find<CContainerUI>(L"lay")->RemoveAll();
    };
    w.Open();
    auto* combo = w.Find<CComboUI>(L"comboLang");
    Click(w, combo);
    // The drop-down window opens through pending messages, so GetDropDown would be null before
    // this pump.
    test::PumpPending();
    CComboWnd* list = combo->GetDropDown();
    ASSERT_NE(list, nullptr);
    // The click goes to the drop-down's own window, at its third row.
    Click(list->GetHWND(), list->GetRows()->GetItemAt(2));
    // The selection lands only once the drop-down window has closed, so the result is checked
    // after pumping.
    test::PumpPending();
    EXPECT_EQ(chosen, 2u);
    EXPECT_EQ(std::count(w.notifications.begin(), w.notifications.end(), L"itemselect:comboLang"), 1);
    EXPECT_EQ(w.Find(L"comboLang"), nullptr);
    // No drop-down window of that class survives the combo's removal.
    EXPECT_EQ(FindWindowByClass(L"ComboWnd"), nullptr);
}

// The third row is disabled and has no cell, so a click lands on the row itself.
constexpr const wchar_t* kListXml = LR"(<Window size="200,200"><List name="listSMS">
    <ListContainerElement name="row0" height="40"><Label name="cell0"/></ListContainerElement>
    <ListContainerElement name="row1" height="40"><Label name="cell1"/></ListContainerElement>
    <ListContainerElement name="row2" height="40" enabled="false"/></List></Window>)";

TEST(Lists, RowPressSendsItemclickThenTheListSendsItemselect)
{
    XmlWindow w(kListXml);
    w.Open();
    auto* list = w.Find<CListUI>(L"listSMS");
    w.notifications.clear();
    Click(w, w.Find(L"cell1"));  // a press on a cell goes to its row
    Click(w, w.Find(L"row2"));   // disabled: nothing
    // The row sends "itemclick" first; the list then sends "itemselect" for the change. The
    // disabled row adds neither.
    EXPECT_EQ(w.notifications, (Log{L"itemclick:row1", L"itemselect:listSMS"}));
    EXPECT_EQ(list->GetCurSel(), 1);
    EXPECT_TRUE(w.Find<CListContainerElementUI>(L"row1")->IsSelected());
    EXPECT_EQ(list->GetItemIndex(w.Find(L"row1")), 1);

    // Removing the row before the selection shifts it: the selection goes from 1 to 0, and the
    // former row1 now has index 0.
    list->RemoveAt(0);
    EXPECT_EQ(list->GetCurSel(), 0);
    EXPECT_EQ(w.Find<CListContainerElementUI>(L"row1")->GetIndex(), 0);
    EXPECT_EQ(w.Find(L"row0"), nullptr);
    // -1 clears the selection and marks the row unselected.
    list->SelectItem(-1);
    EXPECT_FALSE(w.Find<CListContainerElementUI>(L"row1")->IsSelected());
}

// Rebuilding a list from inside its own "itemclick": the clicked row is removed (and
// deleted) while its own event is being handled. Under ASan a use after free shows here.
TEST(Lists, RebuildingTheListInsideItemclickIsSafe)
{
    XmlWindow w(kListXml);
    CDialogBuilder rowTemplate;
    // Parsed once; the handler builds rows from the kept markup.
    std::unique_ptr<CControlUI> parsed(
        rowTemplate.Create(LR"(<ListContainerElement height="40"><Label name="fresh"/></ListContainerElement>)"));
    ASSERT_NE(parsed, nullptr);
    bool rebuilt = false;
    w.onNotify = [&](TNotifyUI& msg) {
        // The flag keeps the rebuild to the first "itemclick", so the new row is never rebuilt in
        // turn.
        if (msg.sType != L"itemclick" || rebuilt) return;
        rebuilt = true;
        auto* list = w.Find<CListUI>(L"listSMS");
        list->RemoveAll();
        // The builder builds a fresh row from the markup parsed earlier, attached to this window's
        // manager, without parsing again.
        list->Add(rowTemplate.Create(nullptr, &w.m_pm));
        // Still alive until the handler returns.
        EXPECT_EQ(msg.pSender->GetName(), L"row0");
    };
    w.Open();
    w.notifications.clear();
    Click(w, w.Find(L"cell0"));
    // Only "itemclick" arrives. The row that would have been selected is gone before the list
    // selects, so no "itemselect" follows.
    EXPECT_EQ(w.notifications, (Log{L"itemclick:row0"}));
    auto* list = w.Find<CListUI>(L"listSMS");
    EXPECT_EQ(list->GetCount(), 1);
    // The rebuilt list has one row and no selection, since RemoveAll cleared it.
    EXPECT_EQ(list->GetCurSel(), -1);
    EXPECT_EQ(w.Find(L"row0"), nullptr);
    EXPECT_NE(w.Find(L"fresh"), nullptr);
}

TEST(Removal, AButtonRemovedDuringItsClickIsDeletedAfterward)
{
    XmlWindow w(LR"(<Window size="100,40"><HorizontalLayout name="bar"><Button name="btnGone"/>
                    </HorizontalLayout></Window>)");
    w.onNotify = [&w](TNotifyUI& msg) {
        // The sender is removed from inside its own click. The test then checks that it is gone
        // from the window and from the layout.
        if (msg.sType == L"click") w.Find<CContainerUI>(L"bar")->Remove(msg.pSender);
    };
    w.Open();
    Click(w, w.Find(L"btnGone"));
    EXPECT_EQ(w.Find(L"btnGone"), nullptr);
    EXPECT_EQ(w.Find<CContainerUI>(L"bar")->GetCount(), 0);
}

TEST(ControlTimers, FireAsTimerEventsUntilKilled)
{
    XmlWindow w(LR"(<Window size="40,40"><GifAnim name="btnScanGif" interval="10"/></Window>)");
    w.Open();
    auto* gif = w.Find<CGifAnimUI>(L"btnScanGif");
    gif->SetFrames(3, 10);
    // The test expects a "return" notification to put the animation back on frame 0 (see below);
    // here it is sent before the animation starts.
    w.m_pm.SendNotify(gif, L"return");
    gif->SetActionState(true);
    while (gif->GetCurrentFrame() != 2) PumpMessageOnce(1000);
    gif->SetActionState(false);
    test::PumpPending();
    // Once stopped and pumped, no message arrives within 50 ms, so the timer is gone and the frame
    // stays at 2.
    EXPECT_FALSE(PumpMessageOnce(50));
    EXPECT_EQ(gif->GetCurrentFrame(), 2);
    // A "return" notification sent to the animation brings it back to frame 0.
    w.m_pm.SendNotify(gif, L"return");
    EXPECT_EQ(gif->GetCurrentFrame(), 0);
}

}  // namespace
}  // namespace DuiLib
