// Display tests' real input: presses and keys sent through the X server (XTest) as a
// person's are, so that the server hands them to whichever window grabbed them or lies under
// the pointer; a window of another program (another client of the server) that notes the
// presses it gets; where a control lies on the screen; and, as a table, the ways a person
// closes a pop-up (a menu, a drop-down list). For a display of the test's own
// (ManagedDisplay): the pointer and the keyboard are the whole server's.
//
// Xlib's macros ("None", "Bool", "Status") clash with other headers: include this one last.
#pragma once

#include <gtk/gtk.h>

#include <gdk/gdkx.h>

#include <functional>
#include <vector>

#include "platform/duilib/backend/gtk_backend.h"
#include "platform/duilib/backend/gtk_test_support.h"
#include "platform/duilib/controls/control.h"
#include "platform/duilib/core/window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace DuiLib::test {

inline Display* ProgramX11() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

inline GtkWindow* GtkWindowOf(HWND hwnd) { return GTK_WINDOW(gtk_widget_get_toplevel(GetWindowDrawingArea(hwnd))); }

// The control's centre on the screen.
inline POINT ScreenCentreOf(HWND hwnd, const CControlUI* control)
{
    gint x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(GetWindowDrawingArea(hwnd)), &x, &y);
    const RECT& rc = control->GetPos();
    return POINT{x + (rc.left + rc.right) / 2, y + (rc.top + rc.bottom) / 2};
}

inline void RealClick(POINT screen, unsigned button = 1)
{
    Display* x11 = ProgramX11();
    XTestFakeMotionEvent(x11, -1, screen.x, screen.y, CurrentTime);
    XTestFakeButtonEvent(x11, button, True, CurrentTime);
    XTestFakeButtonEvent(x11, button, False, CurrentTime);
    XFlush(x11);
}

inline void RealKey(KeySym key)
{
    Display* x11 = ProgramX11();
    const KeyCode code = XKeysymToKeycode(x11, key);
    XTestFakeKeyEvent(x11, code, True, CurrentTime);
    XTestFakeKeyEvent(x11, code, False, CurrentTime);
    XFlush(x11);
}

// A plain window of another program at a place of the screen, shown before the test goes on.
class OtherProgramWindow {
public:
    explicit OtherProgramWindow(RECT at) : m_x11(XOpenDisplay(nullptr))
    {
        if (m_x11 == nullptr) return;
        m_window = XCreateSimpleWindow(m_x11, DefaultRootWindow(m_x11), at.left, at.top, at.right - at.left,
                                       at.bottom - at.top, 0, 0, 0xFFFFFF);
        // Where it asks to be, under a window manager too.
        XSizeHints hints{};
        hints.flags = USPosition | USSize;
        hints.x = at.left;
        hints.y = at.top;
        hints.width = at.right - at.left;
        hints.height = at.bottom - at.top;
        XSetWMNormalHints(m_x11, m_window, &hints);
        XSelectInput(m_x11, m_window, ButtonPressMask | StructureNotifyMask);
        XMapRaised(m_x11, m_window);
        for (XEvent event{}; event.type != MapNotify;) XWindowEvent(m_x11, m_window, StructureNotifyMask, &event);
    }
    ~OtherProgramWindow()
    {
        if (m_x11 == nullptr) return;
        XDestroyWindow(m_x11, m_window);
        XCloseDisplay(m_x11);
    }
    OtherProgramWindow(const OtherProgramWindow&) = delete;
    OtherProgramWindow& operator=(const OtherProgramWindow&) = delete;

    bool IsShown() const { return m_x11 != nullptr; }
    // The presses it got so far.
    int Presses()
    {
        if (m_x11 == nullptr) return 0;
        XSync(m_x11, False);
        for (XEvent event; XCheckWindowEvent(m_x11, m_window, ButtonPressMask, &event);) ++m_presses;
        return m_presses;
    }
    // Takes the keyboard focus, as a program the user switched to.
    void TakeFocus()
    {
        if (m_x11 == nullptr) return;
        XSetInputFocus(m_x11, m_window, RevertToParent, CurrentTime);
        XSync(m_x11, False);
    }

private:
    Display* m_x11;
    Window m_window = 0;
    int m_presses = 0;
};

// Whether the window is on the screen, neither maximised nor minimised, at the place.
inline bool IsShownAt(HWND hwnd, const RECT& at)
{
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(GtkWindowOf(hwnd)));
    gint x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    const auto state = gdk_window_get_state(window);
    return gdk_window_is_viewable(window) &&
           (state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)) == 0 &&
           RECT{x, y, x + gdk_window_get_width(window), y + gdk_window_get_height(window)} == at;
}

// Puts the window back on the screen at the place, in front with the keyboard as after the
// user's last click on it; false when the screen does not show it so in time.
inline bool PutWindowBack(HWND hwnd, const RECT& at)
{
    GtkWindow* window = GtkWindowOf(hwnd);
    CWindowWnd* core = WindowFromHandle(hwnd);
    gtk_window_unmaximize(window);
    if (core->IsIconic()) SendMessage(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    const bool normal = RunUntil([&] {
        const auto state = gdk_window_get_state(gtk_widget_get_window(GTK_WIDGET(window)));
        return (state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_ICONIFIED)) == 0;
    }, 10000);
    core->SetWindowPos(at.left, at.top, at.right - at.left, at.bottom - at.top, SWP_NOZORDER);
    // At the server's time: another program may have taken the focus after the program's
    // last event, which a focus asked for at that event's time would not undo.
    const bool placed = RunUntil([&] { return IsShownAt(hwnd, at); }, 10000);
    gdk_window_focus(gtk_widget_get_window(GTK_WIDGET(window)), GDK_CURRENT_TIME);
    const bool active = RunUntil([&] { return gtk_window_is_active(window); }, 10000);
    RunUntilIdle();
    return normal && placed && active;
}

// A pop-up shown over its owner, and where a person's presses land, on the screen.
struct PopupScene {
    HWND owner;
    HWND shown;
    POINT button;     // the control that opened the pop-up
    POINT elsewhere;  // another control of the owner
    OtherProgramWindow& other;
    POINT onOther;
};

// A way a person closes a pop-up; maximising and minimising need a window manager.
struct PopupClosingWay {
    const char* name;
    bool needsWindowManager;
    std::function<void(PopupScene&)> act;
};

inline const std::vector<PopupClosingWay>& PopupClosingWays()
{
    auto moveBy = [](HWND hwnd, int dx, int dy) {
        const RECT rc = WindowFromHandle(hwnd)->GetWindowRect();
        gtk_window_move(GtkWindowOf(hwnd), rc.left + dx, rc.top + dy);
    };
    static const std::vector<PopupClosingWay> ways{
        {"Escape", false, [](PopupScene&) { RealKey(XK_Escape); }},
        {"click elsewhere in the window", false, [](PopupScene& scene) { RealClick(scene.elsewhere); }},
        {"right click elsewhere in the window", false, [](PopupScene& scene) { RealClick(scene.elsewhere, 3); }},
        {"click on its button", false, [](PopupScene& scene) { RealClick(scene.button); }},
        {"click on another program's window", false, [](PopupScene& scene) { RealClick(scene.onOther); }},
        {"the window moved", false, [moveBy](PopupScene& scene) { moveBy(scene.owner, 40, 30); }},
        {"the window resized", false,
         [](PopupScene& scene) {
             const RECT rc = WindowFromHandle(scene.owner)->GetWindowRect();
             gtk_window_resize(GtkWindowOf(scene.owner), rc.right - rc.left + 60, rc.bottom - rc.top + 30);
         }},
        {"the window maximised", true, [](PopupScene& scene) { gtk_window_maximize(GtkWindowOf(scene.owner)); }},
        {"the window minimised", true, [](PopupScene& scene) { gtk_window_iconify(GtkWindowOf(scene.owner)); }},
        {"another program took the focus", false, [](PopupScene& scene) { scene.other.TakeFocus(); }},
        {"the pop-up taken off the screen", false,
         [](PopupScene& scene) { gtk_widget_hide(GTK_WIDGET(GtkWindowOf(scene.shown))); }},
    };
    return ways;
}

}  // namespace DuiLib::test
