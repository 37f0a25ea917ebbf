/*
 * Keeps an unmanaged X window stacked right below the window-manager frame of a GTK window. The
 * constructor selects substructure events on the root through Xlib and installs a filter that sees
 * the events of every window. OnXEvent restacks on reparent, map and configure events concerning
 * the window, its frame or the follower. Restack finds the frame lazily through TopLevelAncestor
 * and asks the X server to place the follower directly beneath it.
 */
#include "platform/duilib/backend/x11_stacking.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace DuiLib {

namespace {

Window XidOf(GtkWidget* widget)
{
    GdkWindow* window = gtk_widget_get_window(widget);
    // 0 stands for a widget that has no X window yet.
    return window != nullptr ? GDK_WINDOW_XID(window) : 0;
}

// Frames come and go with the windows: a window gone meanwhile is no error of ours.
class XErrorsIgnored {
public:
    // X errors caused while this object lives are discarded when it is destroyed instead of being
    // reported.
    explicit XErrorsIgnored(GdkDisplay* display) : m_display(display) { gdk_x11_display_error_trap_push(display); }
    ~XErrorsIgnored() { gdk_x11_display_error_trap_pop_ignored(m_display); }
    XErrorsIgnored(const XErrorsIgnored&) = delete;
    XErrorsIgnored& operator=(const XErrorsIgnored&) = delete;

private:
    GdkDisplay* m_display;
};

}  // namespace

// Climbs parent links until the parent is the root. For window W inside frame F under root R, the
// loop moves from W to F and returns F; an unframed window returns itself, and a failed query
// returns 0.
unsigned long TopLevelAncestor(GdkWindow* window)
{
    if (window == nullptr || !GDK_IS_X11_WINDOW(window)) return 0;
    GdkDisplay* display = gdk_window_get_display(window);
    Display* x11 = GDK_DISPLAY_XDISPLAY(display);
    XErrorsIgnored ignored(display);
    Window current = GDK_WINDOW_XID(window);
    for (;;) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(x11, current, &root, &parent, &children, &count) == 0) return 0;
        // The child list is not needed, but Xlib's allocation must be freed.
        if (children != nullptr) XFree(children);
        if (parent == root || parent == 0) return current;
        current = parent;
    }
}

CStackedBelow::CStackedBelow(GtkWidget* follower, GtkWidget* window)
    : m_follower(follower), m_window(window), m_x11(GDK_IS_X11_DISPLAY(gtk_widget_get_display(window)))
{
    if (!m_x11) return;
    // Restacks of the frames are told to those who watch the root window's children.
    Display* x11 = GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(window));
    Window root = GDK_WINDOW_XID(gdk_screen_get_root_window(gtk_widget_get_screen(window)));
    XWindowAttributes attributes{};
    // The root's current mask for this client is read, and substructure notify is added only when
    // it is missing, keeping the selections already made.
    if (XGetWindowAttributes(x11, root, &attributes) != 0 && (attributes.your_event_mask & SubstructureNotifyMask) == 0)
        XSelectInput(x11, root, attributes.your_event_mask | SubstructureNotifyMask);
    // A null window makes the filter see the events of all windows.
    gdk_window_add_filter(nullptr, OnXEvent, this);
}

CStackedBelow::~CStackedBelow()
{
    if (m_x11) gdk_window_remove_filter(nullptr, OnXEvent, this);
}

GdkFilterReturn CStackedBelow::OnXEvent(GdkXEvent* xevent, GdkEvent*, gpointer self)
{
    auto* stacked = static_cast<CStackedBelow*>(self);
    const XEvent& event = *static_cast<const XEvent*>(xevent);
    const Window follower = XidOf(stacked->m_follower), window = XidOf(stacked->m_window);
    // Until both have X windows, no event can concern them.
    if (follower == 0 || window == 0) return GDK_FILTER_CONTINUE;
    switch (event.type) {
    case ReparentNotify:
        // Framed, or back from the frame.
        if (event.xreparent.window == window) {
            // The cached frame is forgotten, so Restack looks up the new top-level ancestor.
            stacked->m_frame = 0;
            stacked->Restack();
        }
        break;
    case MapNotify:
        // A map of the follower puts it on top of the stack; a map of the window or its frame can
        // make stacking possible again.
        if (event.xmap.window == follower || event.xmap.window == window || event.xmap.window == stacked->m_frame)
            stacked->Restack();
        break;
    case ConfigureNotify:
        // "above" is the sibling right below the window told of: the frame moved away from
        // the follower, or another window came between them.
        if (event.xconfigure.window == stacked->m_frame ? event.xconfigure.above != follower
                                                         : event.xconfigure.above == follower && event.xconfigure.window != follower)
            stacked->Restack();
        break;
    default: break;
    }
    return GDK_FILTER_CONTINUE;
}

void CStackedBelow::Restack()
{
    // An unmapped window of either kind has nothing to stack against.
    if (!gtk_widget_get_mapped(m_follower) || !gtk_widget_get_mapped(m_window)) return;
    // The frame is looked up once and cached until a reparent clears it.
    if (m_frame == 0) m_frame = TopLevelAncestor(gtk_widget_get_window(m_window));
    if (m_frame == 0) return;
    GdkDisplay* display = gtk_widget_get_display(m_window);
    XErrorsIgnored ignored(display);
    XWindowChanges changes{};
    changes.sibling = m_frame;
    changes.stack_mode = Below;
    // A sibling in a stacking request must share the follower's parent; the frame is a child of
    // the root.
    XConfigureWindow(GDK_DISPLAY_XDISPLAY(display), XidOf(m_follower), CWSibling | CWStackMode, &changes);
}

}  // namespace DuiLib
