// A menu and a combo's drop-down list on a screen of the test's own, closed by real input as a
// person closes them, with no window manager and under openbox: while one shows it holds the
// display's grab, Escape closes it, and so does a press anywhere else (in its window, on the
// button that opened it, on another program's window), its window moved, resized, maximised
// or minimised, another program taking the focus, and its window taken off the screen behind
// its back. The closing press reaches nothing under it and opens nothing again, and the
// display is given back: the next press on the window acts. The drop-down list's place,
// selection and scrolling, and the tooltip that a menu takes away, are tried here too: a
// pop-up grabs the input of the whole screen, which must not reach the windows of the
// display tests that run beside these on a shared screen.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/duilib/backend/gtk_test_support.h"
#include "platform/duilib/controls/combo.h"
#include "platform/duilib/controls/combo_wnd.h"
#include "platform/duilib/core/test_support.h"

#include "platform/testing/managed_display.h"
#include "platform/duilib/backend/x11_test_input.h"

namespace DuiLib {
namespace {

using test::CentreOf;
using test::PopupOwner;
using test::XmlWindow;

// A pop-up of the owner: the control whose press opens it, and its window once open.
struct Popup {
    const char* name;
    const wchar_t* button;
    std::function<HWND(PopupOwner&)> window;
    std::function<bool(PopupOwner&)> chose;
};

const std::vector<Popup>& Popups()
{
    static const std::vector<Popup> popups{
        {"menu", L"btnMenu",
         [](PopupOwner& owner) { return owner.menu != nullptr ? owner.menu->GetHWND() : nullptr; },
         [](PopupOwner& owner) { return owner.commands > 0; }},
        {"drop-down list", L"combo",
         [](PopupOwner& owner) {
             CComboWnd* list = owner.Find<CComboUI>(L"combo")->GetDropDown();
             return list != nullptr ? list->GetHWND() : nullptr;
         },
         [](PopupOwner& owner) { return owner.Find<CComboUI>(L"combo")->GetCurSel() >= 0; }},
    };
    return popups;
}

constexpr RECT kOwnerAt{100, 100, 500, 400};

void CloseEachWay(bool underWindowManager)
{
    PopupOwner owner;
    owner.Create(nullptr, L"Owner", WS_POPUP, 0, kOwnerAt);
    owner.ShowWindow(true);
    test::OtherProgramWindow other(RECT{700, 100, 900, 300});
    ASSERT_TRUE(other.IsShown());
    for (const Popup& popup : Popups()) {
        for (const test::PopupClosingWay& way : test::PopupClosingWays()) {
            if (way.needsWindowManager && !underWindowManager) continue;
            SCOPED_TRACE(std::string(popup.name) + ": " + way.name);
            ASSERT_TRUE(test::PutWindowBack(owner, kOwnerAt));
            const POINT button = test::ScreenCentreOf(owner, owner.Find(popup.button));
            const POINT elsewhere = test::ScreenCentreOf(owner, owner.Find(L"btnOther"));
            test::RealClick(button);
            ASSERT_TRUE(test::RunUntil([&] {
                const HWND shown = popup.window(owner);
                return shown != nullptr && IsWindow(shown) && WindowFromHandle(shown)->IsWindowVisible();
            }));
            const HWND shown = popup.window(owner);
            test::RunUntilIdle();
            EXPECT_TRUE(HasDisplayGrab(shown));
            owner.notifications.clear();
            const int othersPresses = other.Presses();
            test::PopupScene scene{owner, shown, button, elsewhere, other, POINT{800, 200}};

            way.act(scene);
            EXPECT_TRUE(test::RunUntil([&] { return !IsWindow(shown); }, 10000)) << "still open";
            test::RunUntilIdle();
            EXPECT_EQ(popup.window(owner), nullptr) << "opened again";
            EXPECT_EQ(owner.notifications, std::vector<std::wstring>{}) << "the closing press acted";
            EXPECT_EQ(other.Presses(), othersPresses) << "the other program got the press";
            EXPECT_FALSE(popup.chose(owner));

            // The display is the program's again: a press on the window acts.
            ASSERT_TRUE(test::PutWindowBack(owner, kOwnerAt));
            test::RealClick(elsewhere);
            EXPECT_TRUE(test::RunUntil([&] {
                return owner.notifications == std::vector<std::wstring>{L"click:btnOther"};
            })) << "the next press did not reach the window";
            owner.notifications.clear();
        }
    }
    owner.DestroyWindow();
}

class PopupsWithoutWindowManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string& failure = ManagedDisplay::StartWithoutWindowManager(); !failure.empty())
            GTEST_SKIP() << failure;
        if (!InitDisplayBackend()) return test::FailOrSkipWithoutDisplay();
    }
};

class PopupsUnderOpenbox : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string& failure = ManagedDisplay::Start(); !failure.empty()) GTEST_SKIP() << failure;
        if (!InitDisplayBackend()) return test::FailOrSkipWithoutDisplay();
    }
};

TEST_F(PopupsWithoutWindowManager, EachWayClosesThePopupAndGivesTheDisplayBack) { CloseEachWay(false); }

TEST_F(PopupsUnderOpenbox, EachWayClosesThePopupAndGivesTheDisplayBack) { CloseEachWay(true); }

void SynthWheelUp(HWND hwnd, POINT pt)
{
    GdkEvent* event = gdk_event_new(GDK_SCROLL);
    event->scroll.direction = GDK_SCROLL_UP;
    event->scroll.x = pt.x;
    event->scroll.y = pt.y;
    event->scroll.time = GDK_CURRENT_TIME;
    test::SendGdkEvent(GetWindowDrawingArea(hwnd), event);
}

// A combo of twelve items whose list shows four rows (100 high, 2 of border).
TEST_F(PopupsWithoutWindowManager, AComboDropsItsListAndAClickedItemIsSelected)
{
    std::wstring items;
    for (int i = 0; i < 12; ++i) items += L"<ListLabelElement text=\"Item " + std::to_wstring(i) + L"\"/>";
    XmlWindow window(LR"(<Window size="240,200"><VerticalLayout>
      <Combo name="combo" height="25" dropboxsize="0,100" textpadding="8,0,24,0">)" + items +
                     LR"(</Combo><Control name="rest"/></VerticalLayout></Window>)");
    HWND hwnd = window.Open();
    window.SetWindowPos(100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    test::RunUntilIdle();
    auto* combo = window.Find<CComboUI>(L"combo");
    const auto& seen = window.notifications;
    auto selections = [&] { return std::count(seen.begin(), seen.end(), L"itemselect:combo"); };
    auto clickCombo = [&] {
        test::SynthClick(hwnd, CentreOf(combo));
        test::RunUntilIdle();
        return combo->GetDropDown();
    };

    // Right below the combo and as wide; a click on the third row selects it, once, and closes.
    CComboWnd* list = clickCombo();
    ASSERT_NE(list, nullptr);
    const RECT at = combo->GetPos();
    EXPECT_EQ(list->GetWindowRect(), (RECT{100 + at.left, 100 + at.bottom, 100 + at.right, 100 + at.bottom + 102}));
    CVerticalLayoutUI* rows = list->GetRows();
    ASSERT_EQ(rows->GetCount(), 12);
    EXPECT_EQ(rows->GetItemAt(2)->GetText(), L"Item 2");
    test::SynthClick(list->GetHWND(), CentreOf(rows->GetItemAt(2)));
    test::RunUntilIdle();
    EXPECT_EQ(combo->GetCurSel(), 2);
    EXPECT_EQ(selections(), 1);
    EXPECT_EQ(combo->GetDropDown(), nullptr);
    EXPECT_EQ(FindWindowByClass(L"ComboWnd"), nullptr);

    // Open again, the selection marked. Escape (which leaves the window open), a click
    // elsewhere, a click on the combo itself and the window losing the focus each close
    // the list and change nothing.
    list = clickCombo();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetRows()->GetItemAt(2)->GetBkColor(), combo->GetItemSelectedBkColor());
    EXPECT_EQ(list->GetRows()->GetItemAt(1)->GetBkColor(), 0u);
    const std::vector<std::pair<const char*, std::function<void()>>> closers{
        {"escape", [&] { test::SynthKey(hwnd, GDK_KEY_Escape); }},
        {"click elsewhere", [&] { test::SynthClick(hwnd, CentreOf(window.Find(L"rest"))); }},
        {"click on the combo", [&] { test::SynthClick(hwnd, CentreOf(combo)); }},
        {"focus lost", [&] { SendMessage(hwnd, WM_KILLFOCUS, 0, 0); }},
    };
    for (const auto& [what, close] : closers) {
        SCOPED_TRACE(what);
        if (combo->GetDropDown() == nullptr) {
            ASSERT_NE(clickCombo(), nullptr);
        }
        close();
        test::RunUntilIdle();
        EXPECT_EQ(combo->GetDropDown(), nullptr);
        EXPECT_EQ(FindWindowByClass(L"ComboWnd"), nullptr);
        EXPECT_TRUE(IsWindow(hwnd));
        EXPECT_EQ(combo->GetCurSel(), 2);
        EXPECT_EQ(selections(), 1);
    }

    // A selection far down is scrolled into view when the list opens; the wheel scrolls it.
    combo->SelectItem(10);
    list = clickCombo();
    ASSERT_NE(list, nullptr);
    rows = list->GetRows();
    const int scrolled = rows->GetScrollPos().cy;
    EXPECT_GT(scrolled, 0);
    RECT view = rows->GetPos(), marked = rows->GetItemAt(10)->GetPos();
    EXPECT_TRUE(marked.top >= view.top && marked.bottom <= view.bottom);
    SynthWheelUp(list->GetHWND(), CentreOf(rows->GetItemAt(10)));
    test::RunUntilIdle();
    EXPECT_LT(rows->GetScrollPos().cy, scrolled);
    test::SynthKey(hwnd, GDK_KEY_Escape);
    test::RunUntilIdle();

    // Near the bottom of the work area the list opens above the combo, inside the area.
    const RECT area = CWindowWnd::GetWorkArea();
    window.SetWindowPos(area.left + 10, area.bottom - 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    test::RunUntilIdle();
    list = clickCombo();
    ASSERT_NE(list, nullptr);
    const RECT rc = list->GetWindowRect(), owner = window.GetWindowRect();
    EXPECT_EQ(rc.bottom, owner.top + at.top);
    EXPECT_EQ(rc.bottom - rc.top, 102);
    EXPECT_TRUE(rc.left >= area.left && rc.top >= area.top && rc.right <= area.right && rc.bottom <= area.bottom)
        << "inside the work area";
    window.DestroyWindow();
    test::RunUntilIdle();
    EXPECT_EQ(FindWindowByClass(L"ComboWnd"), nullptr);
}

// A menu opened from the window takes the tooltip away (it would cover the first items), and
// moves over the menu button while it shows bring none back; once it closes they do again.
TEST_F(PopupsWithoutWindowManager, AMenuTakesTheToolTipOfItsWindowAwayWhileItShows)
{
    XmlWindow window(LR"(<Window size="240,120"><VerticalLayout>
      <Button name="btnMenu" height="40" text="=" tooltip="Menu"/><Control/></VerticalLayout></Window>)");
    HWND hwnd = window.Open();
    test::RunUntilIdle();
    GtkWidget* area = GetWindowDrawingArea(hwnd);
    auto hover = [area, hwnd](POINT pt) {
        test::SynthMotion(area, pt);
        const std::string text = GetHoverToolTipText(hwnd);
        return text.empty() ? std::string("(none)") : text;
    };
    GtkWidget* popup = GetHoverToolTipWindow(hwnd);
    const POINT button = CentreOf(window.Find(L"btnMenu"));
    EXPECT_EQ(hover(button), "Menu");
    ASSERT_TRUE(test::RunUntil([popup] { return gtk_widget_get_visible(popup); }, 20000)) << "shown after a rest";
    CMenuWnd menu;
    menu.Init(nullptr, LR"(<Window><Menu width="120"><MenuElement name="menuFirst" text="First"/></Menu></Window>)",
              POINT{0, 40}, &window.m_pm);
    test::RunUntilIdle();
    EXPECT_FALSE(gtk_widget_get_visible(popup));
    EXPECT_EQ(hover(button), "(none)") << "none waits to show either";
    EXPECT_EQ(hover(POINT{button.x + 2, button.y + 1}), "(none)");
    const HWND menuHwnd = menu.GetHWND();
    menu.Close();
    test::RunUntilIdle();
    ASSERT_FALSE(IsWindow(menuHwnd));
    EXPECT_EQ(hover(button), "Menu");
    window.DestroyWindow();
}


}  // namespace
}  // namespace DuiLib
