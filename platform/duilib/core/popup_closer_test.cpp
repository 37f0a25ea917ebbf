// A menu and a combo's drop-down list close as the desktop's menus do, through the control
// tree: Escape, a press elsewhere (in the owner window, on the button that opened the pop-up,
// or outside every window of the program, given to the pop-up by the display's grab), and the
// owner moved, resized, minimised, maximised, disabled by a modal box or losing the focus.
// The press that closes the pop-up acts on nothing else and opens nothing again, and nothing is
// chosen. Under ASan a hook left behind by a closed pop-up shows here.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/duilib/controls/combo.h"
#include "platform/duilib/controls/combo_wnd.h"
#include "platform/duilib/core/menu_wnd.h"
#include "platform/duilib/core/test_support.h"

namespace DuiLib {
namespace {

using test::CentreOf;

using Owner = test::PopupOwner;

// A pop-up under test: how it opens from the owner (its window returned), the control that
// opens it, and whether something was chosen in it.
struct Popup {
    const char* name;
    const wchar_t* button;
    std::function<HWND(Owner&)> open;
    std::function<bool(Owner&)> chose;
};

std::vector<Popup> Popups()
{
    return {
        {"menu", L"btnMenu",
         [](Owner& owner) {
             test::Click(owner, owner.Find(L"btnMenu"));
             test::PumpPending();
             return owner.menu != nullptr ? owner.menu->GetHWND() : nullptr;
         },
         [](Owner& owner) { return owner.commands > 0; }},
        {"drop-down list", L"combo",
         [](Owner& owner) {
             auto* combo = owner.Find<CComboUI>(L"combo");
             test::Click(owner, combo);
             test::PumpPending();
             return combo->GetDropDown() != nullptr ? combo->GetDropDown()->GetHWND() : nullptr;
         },
         [](Owner& owner) { return owner.Find<CComboUI>(L"combo")->GetCurSel() >= 0; }},
    };
}

LPARAM At(POINT pt) { return MakePointLParam(pt.x, pt.y); }

struct Way {
    const char* name;
    std::function<void(Owner&, HWND popup, const Popup&)> act;
    // Puts the owner back as it was.
    std::function<void(Owner&)> undo;
};

std::vector<Way> ClosingWays()
{
    auto click = [](HWND hwnd, POINT pt) {
        SendMessage(hwnd, WM_LBUTTONDOWN, 0, At(pt));
        SendMessage(hwnd, WM_LBUTTONUP, 0, At(pt));
    };
    return {
        {"Escape given to the pop-up", [](Owner&, HWND popup, const Popup&) { test::PressKey(popup, VK_ESCAPE); }, {}},
        {"Escape given to the owner", [](Owner& owner, HWND, const Popup&) { test::PressKey(owner, VK_ESCAPE); }, {}},
        {"click elsewhere in the owner",
         [click](Owner& owner, HWND, const Popup&) { click(owner, CentreOf(owner.Find(L"btnOther"))); }, {}},
        {"right click elsewhere in the owner",
         [](Owner& owner, HWND, const Popup&) {
             SendMessage(owner, WM_RBUTTONDOWN, 0, At(CentreOf(owner.Find(L"btnOther"))));
         },
         {}},
        {"click on its button",
         [click](Owner& owner, HWND, const Popup& popup) { click(owner, CentreOf(owner.Find(popup.button))); }, {}},
        // Through the display's grab: a press on another program's window lies outside the pop-up.
        {"click outside every window of the program",
         [click](Owner&, HWND popup, const Popup&) { click(popup, POINT{-300, 500}); }, {}},
        {"the owner moved",
         [](Owner& owner, HWND, const Popup&) { owner.SetWindowPos(40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER); },
         [](Owner& owner) { owner.SetWindowPos(0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER); }},
        {"the owner resized",
         [](Owner& owner, HWND, const Popup&) { owner.SetWindowPos(0, 0, 500, 320, SWP_NOMOVE | SWP_NOZORDER); },
         [](Owner& owner) { owner.SetWindowPos(0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER); }},
        {"the owner maximised", [](Owner& owner, HWND, const Popup&) { SendMessage(owner, WM_SYSCOMMAND, SC_MAXIMIZE, 0); },
         [](Owner& owner) { SendMessage(owner, WM_SYSCOMMAND, SC_RESTORE, 0); }},
        {"the owner minimised", [](Owner& owner, HWND, const Popup&) { SendMessage(owner, WM_SYSCOMMAND, SC_MINIMIZE, 0); },
         [](Owner& owner) { SendMessage(owner, WM_SYSCOMMAND, SC_RESTORE, 0); }},
        {"the owner lost the focus", [](Owner& owner, HWND, const Popup&) { SendMessage(owner, WM_KILLFOCUS, 0, 0); }, {}},
        {"a modal box opened over the owner", [](Owner& owner, HWND, const Popup&) { owner.EnableWindow(false); },
         [](Owner& owner) { owner.EnableWindow(true); }},
        {"the display ended the grab", [](Owner&, HWND popup, const Popup&) { SendMessage(popup, WM_CANCELMODE, 0, 0); },
         {}},
    };
}

TEST(PopupClosing, EachWayClosesThePopupAndActsOnNothingElse)
{
    for (const Popup& popup : Popups()) {
        Owner owner;
        owner.Open();
        for (const Way& way : ClosingWays()) {
            SCOPED_TRACE(std::string(popup.name) + ": " + way.name);
            const HWND shown = popup.open(owner);
            ASSERT_NE(shown, nullptr);
            ASSERT_TRUE(IsWindow(shown));
            owner.notifications.clear();
            way.act(owner, shown, popup);
            test::PumpPending();
            EXPECT_FALSE(IsWindow(shown));
            EXPECT_EQ(FindWindowByClass(L"MenuWnd"), nullptr) << "not opened again";
            EXPECT_EQ(FindWindowByClass(L"ComboWnd"), nullptr) << "not opened again";
            EXPECT_TRUE(IsWindow(owner));
            EXPECT_EQ(owner.notifications, std::vector<std::wstring>{}) << "the closing press acted";
            EXPECT_FALSE(popup.chose(owner));
            if (way.undo) way.undo(owner);
            test::PumpPending();
        }
        owner.DestroyWindow();
    }
}

// What does not close a pop-up: the pointer moving over the owner or outside, keys other than
// Escape, a press on the pop-up itself, and the pop-up placing itself.
TEST(PopupClosing, MovesOtherKeysAndClicksOnThePopupKeepItOpen)
{
    for (const Popup& popup : Popups()) {
        SCOPED_TRACE(popup.name);
        Owner owner;
        owner.Open();
        const HWND shown = popup.open(owner);
        ASSERT_NE(shown, nullptr);
        CWindowWnd* window = WindowFromHandle(shown);
        SendMessage(owner, WM_MOUSEMOVE, 0, At(CentreOf(owner.Find(L"btnOther"))));
        SendMessage(shown, WM_MOUSEMOVE, 0, At(POINT{-20, -20}));
        test::PressKey(owner, VK_DOWN);
        test::PressKey(shown, VK_RETURN);
        const RECT rc = window->GetWindowRect();
        window->SetWindowPos(rc.left, rc.top + 1, rc.right - rc.left, rc.bottom - rc.top + 1, SWP_NOZORDER);
        SendMessage(shown, WM_LBUTTONDOWN, 0, At(POINT{1, 0}));
        test::PumpPending();
        EXPECT_TRUE(IsWindow(shown));
        owner.DestroyWindow();
        test::PumpPending();
        EXPECT_FALSE(IsWindow(shown)) << "gone with its owner";
    }
}

}  // namespace
}  // namespace DuiLib
