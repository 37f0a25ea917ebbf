// Display tests' real input: presses and keys sent through the X server (XTest) as a
// person's are, so that the server hands them to whichever window grabbed them or lies under
// the pointer; a window of another program (another client of the server) that notes the
// presses it gets; and where a control lies on the screen. For a display of the test's own
// (ManagedDisplay): the pointer and the keyboard are the whole server's.
//
// Xlib's macros ("None", "Bool", "Status") clash with other headers: include this one last.
#pragma once

#include <gtk/gtk.h>

#include <gdk/gdkx.h>

#include "platform/duilib/backend/gtk_backend.h"
#include "platform/duilib/controls/control.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace DuiLib::test {

inline Display* ProgramX11() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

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

}  // namespace DuiLib::test
