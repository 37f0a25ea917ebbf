/*
 * Watches raw X events for the keyboard focus leaving a GTK top-level while the program holds a
 * keyboard grab. The constructor looks up the X input extension's opcode and installs a GDK filter
 * that sees the events of every window, but only when the extension is present; the destructor
 * removes that same filter. The filter gets the object's address, so copying is deleted. OnXEvent
 * passes every event on unchanged and calls onLost only for an XI2 focus-out on the top-level's
 * own X window that arrives during a grab.
 */
#include "platform/duilib/backend/x11_focus_watch.h"

#include <gdk/gdkx.h>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <utility>

namespace DuiLib {

CFocusLossWatch::CFocusLossWatch(GtkWidget* toplevel, std::function<void()> onLost)
    : m_toplevel(toplevel), m_onLost(std::move(onLost))
{
    GdkDisplay* display = gtk_widget_get_display(toplevel);
    // Off X11 the opcode stays at -1 and no filter is installed, so onLost never runs.
    if (!GDK_IS_X11_DISPLAY(display)) return;
    int event = 0, error = 0;
    if (!XQueryExtension(GDK_DISPLAY_XDISPLAY(display), "XInputExtension", &m_inputOpcode, &event, &error))
        m_inputOpcode = -1;
    // GTK reads the focus events from the extension (XI2); they reach the filters whole.
    if (m_inputOpcode >= 0) gdk_window_add_filter(nullptr, OnXEvent, this);
}

CFocusLossWatch::~CFocusLossWatch()
{
    if (m_inputOpcode >= 0) gdk_window_remove_filter(nullptr, OnXEvent, this);
}

bool CFocusLossWatch::IsKeyboardGrabbed(GtkWidget* widget)
{
    GdkDisplay* display = gtk_widget_get_display(widget);
    // Asks whether the keyboard of the display's default seat is currently grabbed.
    return gdk_display_device_is_grabbed(display, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
}

GdkFilterReturn CFocusLossWatch::OnXEvent(GdkXEvent* xevent, GdkEvent*, gpointer self)
{
    auto* watch = static_cast<CFocusLossWatch*>(self);
    const auto& cookie = static_cast<const XEvent*>(xevent)->xcookie;
    GdkWindow* own = gtk_widget_get_window(watch->m_toplevel);
    // Events of any other kind, and every event before the top-level has an X window, pass through
    // untouched.
    if (cookie.type != GenericEvent || cookie.extension != watch->m_inputOpcode || cookie.evtype != XI_FocusOut ||
        cookie.data == nullptr || own == nullptr)
        return GDK_FILTER_CONTINUE;
    const auto* focus = static_cast<const XIFocusOutEvent*>(cookie.data);
    // Focus moving inside the top-level, or following the pointer, stays with it.
    const bool away = focus->detail != NotifyInferior && focus->detail != NotifyPointer;
    // Only a focus-out on the top-level's own X window, sent while grabbed, counts.
    if (focus->event == GDK_WINDOW_XID(own) && focus->mode == XINotifyWhileGrabbed && away) watch->m_onLost();
    // The filter always continues, so GTK still handles the event itself.
    return GDK_FILTER_CONTINUE;
}

}  // namespace DuiLib
