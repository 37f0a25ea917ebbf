// While the program holds the keyboard grab (one of its pop-ups shows), GTK tells of no
// change of the keyboard focus: the window system keeps giving the keys to the grab. When
// another window takes the focus from a top-level then (the window manager gave it to a new
// window of another program), a CFocusLossWatch on that top-level tells, from the X
// server's own focus events. On other displays than X11 it never tells.
#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace DuiLib {

class CFocusLossWatch {
public:
    // onLost runs from the display's event handling: it must not destroy the window.
    CFocusLossWatch(GtkWidget* toplevel, std::function<void()> onLost);
    ~CFocusLossWatch();
    CFocusLossWatch(const CFocusLossWatch&) = delete;
    CFocusLossWatch& operator=(const CFocusLossWatch&) = delete;

    // Whether the program holds the keyboard grab now.
    static bool IsKeyboardGrabbed(GtkWidget* widget);

private:
    static GdkFilterReturn OnXEvent(GdkXEvent* xevent, GdkEvent*, gpointer self);

    GtkWidget* m_toplevel;
    std::function<void()> m_onLost;
    int m_inputOpcode = -1;  // the X input extension's, -1 off X11 or without it
};

}  // namespace DuiLib
