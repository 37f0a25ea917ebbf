// A menu and a combo's drop-down list on a screen of the test's own, closed by real input as a
// person closes them, with no window manager and under openbox: while one shows it holds the
// display's grab, Escape closes it, and so does a press anywhere else (in its window, on the
// button that opened it, on another program's window), its window moved, resized, maximised
// or minimised, another program taking the focus, and its window taken off the screen behind
// its back. The closing press reaches nothing under it and opens nothing again, and the
// display is given back: the next press on the window acts.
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

using test::PopupOwner;

GtkWindow* GtkWindowOf(HWND hwnd) { return GTK_WINDOW(gtk_widget_get_toplevel(GetWindowDrawingArea(hwnd))); }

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

// The owner on the screen with another program's window beside it.
struct Scene {
    PopupOwner& owner;
    const Popup& popup;
    HWND shown;
    test::OtherProgramWindow& other;
    POINT onOther;
};

struct Way {
    const char* name;
    bool needsWindowManager;
    std::function<void(Scene&)> act;
};

constexpr RECT kOwnerAt{100, 100, 500, 400};

// Whether the owner is on the screen, neither maximised nor minimised, at its place and size.
bool OwnerAtItsPlace(HWND owner)
{
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(GtkWindowOf(owner)));
    gint x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    const auto state = gdk_window_get_state(window);
    return gdk_window_is_viewable(window) &&
           (state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)) == 0 &&
           RECT{x, y, x + gdk_window_get_width(window), y + gdk_window_get_height(window)} == kOwnerAt;
}

// Puts the owner back on the screen at its place, as the window manager shows it.
void PutOwnerBack(PopupOwner& owner)
{
    GtkWindow* window = GtkWindowOf(owner);
    gtk_window_unmaximize(window);
    if (owner.IsIconic()) SendMessage(owner, WM_SYSCOMMAND, SC_RESTORE, 0);
    ASSERT_TRUE(test::RunUntil([&] {
        const auto state = gdk_window_get_state(gtk_widget_get_window(GTK_WIDGET(window)));
        return (state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_ICONIFIED)) == 0;
    }, 10000));
    owner.SetWindowPos(kOwnerAt.left, kOwnerAt.top, kOwnerAt.right - kOwnerAt.left, kOwnerAt.bottom - kOwnerAt.top,
                       SWP_NOZORDER);
    ASSERT_TRUE(test::RunUntil([&] { return OwnerAtItsPlace(owner); }, 10000));
    // The owner in front with the keyboard, as after the user's last click on it (at the
    // server's time: another program may have taken the focus after the program's last event).
    gdk_window_focus(gtk_widget_get_window(GTK_WIDGET(window)), GDK_CURRENT_TIME);
    ASSERT_TRUE(test::RunUntil([&] { return gtk_window_is_active(window); }, 10000));
    test::RunUntilIdle();
}

const std::vector<Way>& Ways()
{
    auto press = [](Scene& scene, const wchar_t* control, unsigned button) {
        test::RealClick(test::ScreenCentreOf(scene.owner, scene.owner.Find(control)), button);
    };
    static const std::vector<Way> ways{
        {"Escape", false, [](Scene&) { test::RealKey(XK_Escape); }},
        {"click elsewhere in the window", false, [press](Scene& scene) { press(scene, L"btnOther", 1); }},
        {"right click elsewhere in the window", false, [press](Scene& scene) { press(scene, L"btnOther", 3); }},
        {"click on its button", false, [press](Scene& scene) { press(scene, scene.popup.button, 1); }},
        {"click on another program's window", false, [](Scene& scene) { test::RealClick(scene.onOther); }},
        {"the window moved", false,
         [](Scene& scene) { gtk_window_move(GtkWindowOf(scene.owner), kOwnerAt.left + 40, kOwnerAt.top + 30); }},
        {"the window resized", false, [](Scene& scene) { gtk_window_resize(GtkWindowOf(scene.owner), 460, 330); }},
        {"the window maximised", true, [](Scene& scene) { gtk_window_maximize(GtkWindowOf(scene.owner)); }},
        {"the window minimised", true, [](Scene& scene) { gtk_window_iconify(GtkWindowOf(scene.owner)); }},
        {"another program took the focus", false, [](Scene& scene) { scene.other.TakeFocus(); }},
        {"the pop-up taken off the screen", false,
         [](Scene& scene) { gtk_widget_hide(GTK_WIDGET(GtkWindowOf(scene.shown))); }},
    };
    return ways;
}

void CloseEachWay(bool underWindowManager)
{
    PopupOwner owner;
    owner.Create(nullptr, L"Owner", WS_POPUP, 0, kOwnerAt);
    owner.ShowWindow(true);
    test::OtherProgramWindow other(RECT{700, 100, 900, 300});
    ASSERT_TRUE(other.IsShown());
    const POINT onOther{800, 200};
    for (const Popup& popup : Popups()) {
        for (const Way& way : Ways()) {
            if (way.needsWindowManager && !underWindowManager) continue;
            SCOPED_TRACE(std::string(popup.name) + ": " + way.name);
            PutOwnerBack(owner);
            test::RealClick(test::ScreenCentreOf(owner, owner.Find(popup.button)));
            ASSERT_TRUE(test::RunUntil([&] {
                const HWND shown = popup.window(owner);
                return shown != nullptr && IsWindow(shown) && WindowFromHandle(shown)->IsWindowVisible();
            }));
            const HWND shown = popup.window(owner);
            test::RunUntilIdle();
            EXPECT_TRUE(HasDisplayGrab(shown));
            owner.notifications.clear();
            const int othersPresses = other.Presses();
            Scene scene{owner, popup, shown, other, onOther};

            way.act(scene);
            EXPECT_TRUE(test::RunUntil([&] { return !IsWindow(shown); }, 10000)) << "still open";
            test::RunUntilIdle();
            EXPECT_EQ(popup.window(owner), nullptr) << "opened again";
            EXPECT_EQ(owner.notifications, std::vector<std::wstring>{}) << "the closing press acted";
            EXPECT_EQ(other.Presses(), othersPresses) << "the other program got the press";
            EXPECT_FALSE(popup.chose(owner));
            PutOwnerBack(owner);

            // The display is the program's again: a press on the window acts.
            test::RealClick(test::ScreenCentreOf(owner, owner.Find(L"btnOther")));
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
        if (!InitDisplayBackend()) GTEST_SKIP() << "no display";
    }
};

class PopupsUnderOpenbox : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string& failure = ManagedDisplay::Start(); !failure.empty()) GTEST_SKIP() << failure;
        if (!InitDisplayBackend()) GTEST_SKIP() << "no display";
    }
};

TEST_F(PopupsWithoutWindowManager, EachWayClosesThePopupAndGivesTheDisplayBack) { CloseEachWay(false); }

TEST_F(PopupsUnderOpenbox, EachWayClosesThePopupAndGivesTheDisplayBack) { CloseEachWay(true); }

}  // namespace
}  // namespace DuiLib
