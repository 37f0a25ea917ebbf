/*
 * Keeps an unmanaged X window stacked right below the window-manager frame of a GTK window, and
 * tracks whether that window is viewable. The constructor records the starting on-screen state,
 * asks for the root's substructure events and installs a filter that sees the events of every
 * window. OnXEvent reacts to reparent, map, unmap and configure events of the window, its frame
 * and the follower. Update compares the on-screen state with the remembered one and calls back on
 * a change, then restacks. Restack finds the frame lazily through TopLevelAncestor and asks the X
 * server to put the follower below it.
 */
#include "platform/duilib/backend/x11_frame_follower.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <utility>

namespace DuiLib {

namespace {

Window XidOf(GtkWidget* widget)
{
    GdkWindow* window = gtk_widget_get_window(widget);
    // 0 stands for a widget that has no X window yet; callers treat it as absent.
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

// Mapped with all its ancestors.
bool IsOnScreen(GtkWidget* widget)
{
    const Window window = XidOf(widget);
    if (window == 0) return false;
    GdkDisplay* display = gtk_widget_get_display(widget);
    XErrorsIgnored ignored(display);
    XWindowAttributes attributes{};
    // IsViewable needs the window and each of its ancestors mapped; a failed query, such as for a
    // window already gone, gives false.
    return XGetWindowAttributes(GDK_DISPLAY_XDISPLAY(display), window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

}  // namespace

// Climbs parent links until the parent is the root. For window W inside frame F under root R, W's
// parent is F, so the loop moves on to F; F's parent is R, so F is returned. An unframed window
// returns itself, and a failed query returns 0.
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
        // Only the parent is needed, but the child list Xlib allocates must still be freed.
        if (children != nullptr) XFree(children);
        if (parent == root || parent == 0) return current;
        current = parent;
    }
}

CFrameFollower::CFrameFollower(GtkWidget* follower, GtkWidget* window, std::function<void()> onScreenChanged)
    : m_follower(follower),
      m_window(window),
      m_onScreenChanged(std::move(onScreenChanged)),
      m_x11(GDK_IS_X11_DISPLAY(gtk_widget_get_display(window)))
{
    if (!m_x11) return;
    // The starting state is recorded without calling back.
    m_windowOnScreen = IsOnScreen(window);
    // Restacks, maps and unmaps of the frames are told to those who watch the root
    // window's children.
    GdkWindow* root = gdk_screen_get_root_window(gtk_widget_get_screen(window));
    // The substructure mask is ORed in, so event selections already on the root stay.
    gdk_window_set_events(root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_SUBSTRUCTURE_MASK));
    // A null window makes the filter see the events of all windows.
    gdk_window_add_filter(nullptr, OnXEvent, this);
}

CFrameFollower::~CFrameFollower()
{
    if (m_x11) gdk_window_remove_filter(nullptr, OnXEvent, this);
}

GdkFilterReturn CFrameFollower::OnXEvent(GdkXEvent* xevent, GdkEvent*, gpointer self)
{
    auto* follower = static_cast<CFrameFollower*>(self);
    const XEvent& event = *static_cast<const XEvent*>(xevent);
    // The follower has no X window before it is first shown.
    const Window own = XidOf(follower->m_follower), window = XidOf(follower->m_window);
    // Until the window has an X window, there is nothing to compare events against.
    if (window == 0) return GDK_FILTER_CONTINUE;
    switch (event.type) {
    case ReparentNotify:
        // Framed, or back from the frame.
        if (event.xreparent.window == window) {
            // The cached frame is forgotten; Restack looks up the new top-level ancestor.
            follower->m_frame = 0;
            follower->Update();
        }
        break;
    case MapNotify:
        // Mapping puts the follower on top of the stack, so it is restacked at once; a mapping of
        // the window or its frame can change the on-screen state.
        if (own != 0 && event.xmap.window == own) follower->Restack();
        else if (event.xmap.window == window || event.xmap.window == follower->m_frame) follower->Update();
        break;
    case UnmapNotify:
        if (event.xunmap.window == window || event.xunmap.window == follower->m_frame) follower->Update();
        break;
    case ConfigureNotify:
        // "above" is the sibling right below the window told of: the frame moved away from
        // the follower, or another window came between them.
        if (own != 0 && (event.xconfigure.window == follower->m_frame
                             ? event.xconfigure.above != own
                             : event.xconfigure.above == own && event.xconfigure.window != own))
            follower->Restack();
        break;
    default: break;
    }
    return GDK_FILTER_CONTINUE;
}

void CFrameFollower::Update()
{
    const bool onScreen = IsOnScreen(m_window);
    // The callback runs only on a change of the on-screen state.
    if (onScreen != m_windowOnScreen) {
        m_windowOnScreen = onScreen;
        if (m_onScreenChanged) m_onScreenChanged();
    }
    // Restack runs even when the state is unchanged, since a map or reparent can also change the
    // stacking.
    Restack();
}

void CFrameFollower::Restack()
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
