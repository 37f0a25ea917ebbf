#include "platform/duilib/backend/gtk_window_host.h"

#include "platform/duilib/core/wait_cursor.h"

#include <algorithm>

#include "platform/text/utf.h"
#include "platform/duilib/backend/cairo_handles.h"
#include "platform/duilib/backend/cairo_painter.h"
#include "platform/duilib/backend/gtk_backend.h"
#include "platform/duilib/backend/overlay_child.h"
#include "platform/duilib/controls/control.h"
#include "platform/duilib/core/message_loop.h"
#include "platform/duilib/core/wait_cursor.h"

namespace DuiLib {

namespace {

constexpr WPARAM VK_SPACE = 0x20;
constexpr int kWheelDelta = 120;

LPARAM PointOf(double x, double y) { return MakePointLParam(static_cast<int>(x), static_cast<int>(y)); }

// The virtual key of a GDK key, or 0 for keys the controls do not use.
WPARAM VirtualKey(guint keyval)
{
    switch (keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter: return VK_RETURN;
    case GDK_KEY_Escape: return VK_ESCAPE;
    case GDK_KEY_BackSpace: return VK_BACK;
    case GDK_KEY_Up: return VK_UP;
    case GDK_KEY_Down: return VK_DOWN;
    case GDK_KEY_space: return VK_SPACE;
    default: return 0;
    }
}

bool IsInteractive(CControlUI* control)
{
    return control != nullptr && (control->GetInterface(L"Button") != nullptr || control->GetInterface(L"Edit") != nullptr ||
                                  control->GetInterface(L"Combo") != nullptr);
}

}  // namespace

CGtkWindowHost::CGtkWindowHost(CWindowWnd* window)
    : m_hwnd(window->GetHWND()),
      m_window(gtk_window_new((window->GetExStyle() & WS_EX_NOACTIVATE) != 0 ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL)),
      m_overlay(gtk_overlay_new()),
      m_area(gtk_drawing_area_new()),
      m_focusWatch(m_window, [hwnd = m_hwnd] { CUiMessageLoop::Get().Post(hwnd, WM_KILLFOCUS, 0, 0); })
{
    // The skins draw their own frame.
    gtk_window_set_decorated(GTK_WINDOW(m_window), FALSE);
    SyncTitle();
    if ((window->GetExStyle() & WS_EX_TOOLWINDOW) != 0) gtk_window_set_skip_taskbar_hint(GTK_WINDOW(m_window), TRUE);
    if ((window->GetExStyle() & WS_EX_TOPMOST) != 0) gtk_window_set_keep_above(GTK_WINDOW(m_window), TRUE);
    if ((window->GetExStyle() & WS_EX_NOACTIVATE) != 0)
        gtk_window_set_type_hint(GTK_WINDOW(m_window), GDK_WINDOW_TYPE_HINT_DROPDOWN_MENU);
    gtk_widget_set_can_focus(m_area, TRUE);
    gtk_widget_add_events(m_area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                      GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_KEY_PRESS_MASK |
                                      GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
    gtk_container_add(GTK_CONTAINER(m_overlay), m_area);
    gtk_container_add(GTK_CONTAINER(m_window), m_overlay);
    g_signal_connect(m_overlay, "get-child-position", G_CALLBACK(PositionOverlayChild), nullptr);
    g_signal_connect(m_area, "draw", G_CALLBACK(OnDraw), this);
    g_signal_connect(m_area, "button-press-event", G_CALLBACK(OnButton), this);
    g_signal_connect(m_area, "button-release-event", G_CALLBACK(OnButton), this);
    g_signal_connect(m_area, "motion-notify-event", G_CALLBACK(OnMotion), this);
    g_signal_connect(m_area, "enter-notify-event", G_CALLBACK(OnCrossing), this);
    g_signal_connect(m_area, "leave-notify-event", G_CALLBACK(OnCrossing), this);
    g_signal_connect(m_area, "scroll-event", G_CALLBACK(OnScroll), this);
    g_signal_connect(m_area, "key-press-event", G_CALLBACK(OnKey), this);
    g_signal_connect(m_window, "focus-in-event", G_CALLBACK(OnFocus), this);
    g_signal_connect(m_window, "focus-out-event", G_CALLBACK(OnFocus), this);
    g_signal_connect(m_window, "configure-event", G_CALLBACK(OnConfigure), this);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(OnDelete), this);
    g_signal_connect(m_window, "window-state-event", G_CALLBACK(OnWindowState), this);
    g_signal_connect(m_window, "map-event", G_CALLBACK(OnMap), this);
    g_signal_connect(m_area, "grab-broken-event", G_CALLBACK(OnGrabBroken), this);
    gtk_widget_show_all(m_overlay);
    SyncGeometry();
}

CGtkWindowHost::~CGtkWindowHost()
{
    ReleaseGrab();
    m_nativeEdit.reset();
    m_shadow.reset();
    ReleaseNativeChildren();
    g_signal_handlers_disconnect_by_data(m_area, this);
    g_signal_handlers_disconnect_by_data(m_window, this);
    GdkDisplay* display = gtk_widget_get_display(m_window);
    gtk_widget_destroy(m_window);
    // Off the screen now, as when hidden.
    gdk_display_flush(display);
}

void CGtkWindowHost::ReleaseNativeChildren()
{
    GList* children = gtk_container_get_children(GTK_CONTAINER(m_overlay));
    for (GList* it = children; it != nullptr; it = it->next) {
        if (it->data != m_area) gtk_container_remove(GTK_CONTAINER(m_overlay), GTK_WIDGET(it->data));
    }
    g_list_free(children);
}

void CGtkWindowHost::Show(bool show, GtkWindow* owner)
{
    if (!show) {
        m_hoverTip.Set(std::string(), POINT{});
        ReleaseGrab();
        gtk_widget_hide(m_window);
        if (m_shadow) m_shadow->Show(false);
        // Off the screen now, not at the next turn of the main loop: the program may go
        // on without one (a folder chooser's setup, a wait) while the window still shows.
        gdk_display_flush(gtk_widget_get_display(m_window));
        return;
    }
    CWindowWnd* window = WindowFromHandle(m_hwnd);
    if (owner != nullptr) {
        gtk_window_set_transient_for(GTK_WINDOW(m_window), owner);
        // ShowModal disables the owner before it shows the window.
        CWindowWnd* ownerWindow = window != nullptr ? WindowFromHandle(window->GetOwner()) : nullptr;
        gtk_window_set_modal(GTK_WINDOW(m_window), ownerWindow != nullptr && !ownerWindow->IsWindowEnabled());
    }
    SyncGeometry();
    // The shadow comes on the screen with the window, right below it.
    if (m_shadow) m_shadow->Show(true);
    gtk_widget_show(m_window);
    gtk_widget_grab_focus(m_area);
    if (m_grabWanted) TakeGrab();
}

void CGtkWindowHost::SetGrab(bool grab)
{
    m_grabWanted = grab;
    if (!grab) ReleaseGrab();
    else if (gtk_widget_get_visible(m_window)) TakeGrab();
}

void CGtkWindowHost::TakeGrab()
{
    GdkWindow* window = gtk_widget_get_window(m_area);
    if (m_grabbed || window == nullptr || !gdk_window_is_viewable(window)) return;
    // Every event is reported to the drawing area, presses elsewhere at points outside it.
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
    m_grabbed = gdk_seat_grab(seat, window, GDK_SEAT_CAPABILITY_ALL, FALSE, nullptr, nullptr, nullptr, nullptr) ==
                GDK_GRAB_SUCCESS;
}

void CGtkWindowHost::ReleaseGrab()
{
    if (!m_grabbed) return;
    m_grabbed = false;
    GdkDisplay* display = gtk_widget_get_display(m_area);
    gdk_seat_ungrab(gdk_display_get_default_seat(display));
    // Given back now: the press that closed the pop-up is still held, and its release goes
    // to the window under the pointer.
    gdk_display_flush(display);
}

gboolean CGtkWindowHost::OnMap(GtkWidget*, GdkEvent*, gpointer self)
{
    // A grab asked for before the window was viewable.
    auto* host = static_cast<CGtkWindowHost*>(self);
    if (host->m_grabWanted) host->TakeGrab();
    return FALSE;
}

gboolean CGtkWindowHost::OnGrabBroken(GtkWidget*, GdkEventGrabBroken*, gpointer self)
{
    // Another grab of the program, or the window gone from the screen behind the core's back:
    // the pop-up's mode ends.
    auto* host = static_cast<CGtkWindowHost*>(self);
    if (!host->m_grabbed) return FALSE;
    host->m_grabbed = false;
    host->Send(WM_CANCELMODE, 0, 0);
    return TRUE;
}

void CGtkWindowHost::SyncGeometry()
{
    CWindowWnd* window = WindowFromHandle(m_hwnd);
    if (window == nullptr || m_syncing) return;
    RECT rc = window->GetWindowRect();
    m_syncing = true;
    gtk_window_move(GTK_WINDOW(m_window), rc.left, rc.top);
    int width = std::max(1, rc.right - rc.left), height = std::max(1, rc.bottom - rc.top);
    gtk_widget_set_size_request(m_area, 1, 1);
    gtk_window_resize(GTK_WINDOW(m_window), width, height);
    gtk_window_set_default_size(GTK_WINDOW(m_window), width, height);
    m_syncing = false;
    SyncShadow();
}

void CGtkWindowHost::SyncShadow()
{
    CWindowWnd* window = WindowFromHandle(m_hwnd);
    bool wanted = window != nullptr && m_manager != nullptr && m_manager->GetShadow().IsEnabled();
    if (!wanted) {
        m_shadow.reset();
        return;
    }
    if (!m_shadow) {
        m_shadow = std::make_unique<CGtkShadowWindow>(*m_manager, m_window);
        if (gtk_widget_get_visible(m_window)) m_shadow->Show(true);
    }
    m_shadow->Follow(window->GetWindowRect());
}

void CGtkWindowHost::SetManager(CPaintManagerUI* manager)
{
    m_nativeEdit.reset();
    m_shadow.reset();
    m_manager = manager;
}

void CGtkWindowHost::Repaint()
{
    SyncNativeEdit();
    UpdateToolTip();
    gtk_widget_queue_draw(m_area);
}

void CGtkWindowHost::SyncNativeEdit()
{
    auto* edit = m_manager != nullptr ? dynamic_cast<CEditUI*>(m_manager->GetFocus()) : nullptr;
    if (edit == nullptr || !edit->IsVisible() || !edit->IsEnabled() || edit->IsReadOnly()) {
        if (m_nativeEdit) {
            m_nativeEdit.reset();
            gtk_widget_grab_focus(m_area);
            // The control draws its text again.
            gtk_widget_queue_draw(m_area);
        }
        return;
    }
    if (!m_nativeEdit || m_nativeEdit->Control() != edit) {
        m_nativeEdit = std::make_unique<CNativeEdit>(m_overlay, edit, m_manager);
        gtk_widget_queue_draw(m_area);
    } else {
        m_nativeEdit->Sync();
    }
}

void CGtkWindowHost::ApplyRoundCorners(int width, int height)
{
    if (m_manager == nullptr || width <= 0 || height <= 0) return;
    SIZE round = m_manager->GetDPIObj()->Scale(m_manager->GetRoundCorner());
    if (round.cx <= 0 || round.cy <= 0) return;
    // The window's shape: everything but what lies outside the rounded corners.
    CairoSurfacePtr mask(cairo_image_surface_create(CAIRO_FORMAT_A1, width, height));
    {
        CairoPtr cr(cairo_create(mask.get()));
        RoundedRectanglePath(cr.get(), 0, 0, width, height, round.cx / 2.0, round.cy / 2.0);
        cairo_fill(cr.get());
    }
    cairo_region_t* region = gdk_cairo_region_create_from_surface(mask.get());
    gtk_widget_shape_combine_region(m_window, region);
    cairo_region_destroy(region);
}

gboolean CGtkWindowHost::OnDraw(GtkWidget*, cairo_t* cr, gpointer self)
{
    auto* host = static_cast<CGtkWindowHost*>(self);
    if (host->m_manager != nullptr) PaintWindowTree(cr, *host->m_manager);
    return TRUE;
}

bool CGtkWindowHost::AcceptsInput() const
{
    CWindowWnd* window = WindowFromHandle(m_hwnd);
    return window != nullptr && window->IsWindowEnabled();
}

GtkWindow* CGtkWindowHost::BringModalWindowForward(guint32 time) const
{
    CWindowWnd* window = WindowFromHandle(m_hwnd);
    CWindowWnd* box = window != nullptr && !window->IsWindowEnabled() ? window->GetEnabledModalWindow() : nullptr;
    GtkWidget* area = box != nullptr ? GetWindowDrawingArea(box->GetHWND()) : nullptr;
    if (area == nullptr) return nullptr;
    GtkWindow* front = GTK_WINDOW(gtk_widget_get_toplevel(area));
    gtk_window_present_with_time(front, time);
    return front;
}

bool CGtkWindowHost::Send(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!AcceptsInput()) return false;
    HWND hwnd = m_hwnd;
    CUiMessageLoop::Get().Send(hwnd, msg, wParam, lParam);
    // A window that went away took this host with it.
    if (WindowFromHandle(hwnd) == nullptr) return false;
    // The input may have moved the focus.
    SyncNativeEdit();
    return true;
}

bool CGtkWindowHost::BeginFrameDrag(const GdkEventButton* event)
{
    if (m_manager == nullptr) return false;
    RECT client{};
    if (!GetClientRect(m_hwnd, &client)) return false;
    const CDPI& dpi = *m_manager->GetDPIObj();
    POINT pt{static_cast<int>(event->x), static_cast<int>(event->y)};
    RECT box = dpi.Scale(m_manager->GetSizeBox());
    bool left = pt.x < box.left, right = pt.x >= client.right - box.right;
    bool top = pt.y < box.top, bottom = pt.y >= client.bottom - box.bottom;
    if (left || right || top || bottom) {
        GdkWindowEdge edge = top ? (left ? GDK_WINDOW_EDGE_NORTH_WEST : right ? GDK_WINDOW_EDGE_NORTH_EAST : GDK_WINDOW_EDGE_NORTH)
                             : bottom ? (left ? GDK_WINDOW_EDGE_SOUTH_WEST : right ? GDK_WINDOW_EDGE_SOUTH_EAST : GDK_WINDOW_EDGE_SOUTH)
                             : left   ? GDK_WINDOW_EDGE_WEST
                                      : GDK_WINDOW_EDGE_EAST;
        gtk_window_begin_resize_drag(GTK_WINDOW(m_window), edge, static_cast<gint>(event->button),
                                     static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
        return true;
    }
    // The caption: right and bottom 0 reach the far edge, as in the skins.
    RECT caption = dpi.Scale(m_manager->GetCaptionRect());
    bool inCaption = pt.x >= caption.left && pt.x < client.right - caption.right && pt.y >= caption.top &&
                     pt.y < caption.bottom;
    if (!inCaption || IsInteractive(m_manager->FindControl(pt))) return false;
    gtk_window_begin_move_drag(GTK_WINDOW(m_window), static_cast<gint>(event->button), static_cast<gint>(event->x_root),
                               static_cast<gint>(event->y_root), event->time);
    return true;
}

gboolean CGtkWindowHost::OnButton(GtkWidget*, GdkEventButton* event, gpointer self)
{
    auto* host = static_cast<CGtkWindowHost*>(self);
    if (!host->AcceptsInput()) {
        if (event->type == GDK_BUTTON_PRESS) host->BringModalWindowForward(event->time);
        return TRUE;
    }
    LPARAM pt = PointOf(event->x, event->y);
    if (event->type == GDK_BUTTON_PRESS) {
        host->m_hoverTip.Dismiss();
        gtk_widget_grab_focus(host->m_area);
        // A press elsewhere on the screen, given through the grab, never drags this window.
        const bool inside = event->x >= 0 && event->y >= 0 && event->x < gtk_widget_get_allocated_width(host->m_area) &&
                            event->y < gtk_widget_get_allocated_height(host->m_area);
        if (event->button == 1 && inside && host->BeginFrameDrag(event)) return TRUE;
        if (event->button == 1) host->Send(WM_LBUTTONDOWN, 0, pt);
        else if (event->button == 3) host->Send(WM_RBUTTONDOWN, 0, pt);
    } else if (event->type == GDK_BUTTON_RELEASE && event->button == 1) {
        host->Send(WM_LBUTTONUP, 0, pt);
    }
    return TRUE;
}

void CGtkWindowHost::UpdateToolTip()
{
    CControlUI* control =
        m_pointer && m_manager != nullptr && m_popups.empty() ? m_manager->FindControl(*m_pointer) : nullptr;
    CWindowWnd* window = WindowFromHandle(m_hwnd);
    if (control == nullptr || window == nullptr) {
        m_hoverTip.Set(std::string(), POINT{});
        return;
    }
    const RECT rc = window->GetWindowRect();
    m_hoverTip.Set(WideToUtf8(control->GetToolTip()), POINT{rc.left + m_pointer->x, rc.top + m_pointer->y});
}

void CGtkWindowHost::PopupShown(HWND popup, bool shown)
{
    const bool changed = shown ? m_popups.insert(popup).second : m_popups.erase(popup) > 0;
    if (changed) UpdateToolTip();
}

gboolean CGtkWindowHost::OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self)
{
    auto* host = static_cast<CGtkWindowHost*>(self);
    if (host->Send(WM_MOUSEMOVE, 0, PointOf(event->x, event->y))) {
        host->m_pointer = POINT{static_cast<int>(event->x), static_cast<int>(event->y)};
        host->UpdateToolTip();
        host->UpdateCursor();
    }
    return TRUE;
}

gboolean CGtkWindowHost::OnCrossing(GtkWidget*, GdkEventCrossing* event, gpointer self)
{
    auto* host = static_cast<CGtkWindowHost*>(self);
    // Back from a menu or another window: what was under the pointer before may have changed.
    if (event->type == GDK_ENTER_NOTIFY) host->m_pointer = POINT{static_cast<int>(event->x), static_cast<int>(event->y)};
    else host->m_pointer.reset();
    host->UpdateToolTip();
    // The pointer went out of the area (not into a child of it, nor held inside by a grab):
    // the hot control is left. The window may go with the message: the host is not touched after.
    bool leftArea = event->type == GDK_LEAVE_NOTIFY && event->detail != GDK_NOTIFY_INFERIOR &&
                    (event->mode == GDK_CROSSING_NORMAL || event->mode == GDK_CROSSING_UNGRAB);
    if (leftArea) host->Send(WM_MOUSELEAVE, 0, 0);
    return FALSE;
}

void CGtkWindowHost::UpdateCursor()
{
    GdkWindow* window = gtk_widget_get_window(m_area);
    if (window == nullptr || m_manager == nullptr) return;
    const char* name = "default";
    if (CWaitCursor::IsShown()) name = "wait";
    else if (m_manager->GetCursor() == IDC_HAND) name = "pointer";
    if (name == m_cursorName) return;
    m_cursorName = name;
    GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(window), name);
    gdk_window_set_cursor(window, cursor);
    if (cursor != nullptr) g_object_unref(cursor);
}

gboolean CGtkWindowHost::OnScroll(GtkWidget*, GdkEventScroll* event, gpointer self)
{
    static_cast<CGtkWindowHost*>(self)->m_hoverTip.Dismiss();
    int delta = 0;
    if (event->direction == GDK_SCROLL_UP) delta = kWheelDelta;
    else if (event->direction == GDK_SCROLL_DOWN) delta = -kWheelDelta;
    else if (event->direction == GDK_SCROLL_SMOOTH && event->delta_y != 0) delta = event->delta_y < 0 ? kWheelDelta : -kWheelDelta;
    if (delta == 0) return TRUE;
    auto wParam = static_cast<WPARAM>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(delta)) << 16);
    static_cast<CGtkWindowHost*>(self)->Send(WM_MOUSEWHEEL, wParam, PointOf(event->x, event->y));
    return TRUE;
}

gboolean CGtkWindowHost::OnKey(GtkWidget*, GdkEventKey* event, gpointer self)
{
    auto* host = static_cast<CGtkWindowHost*>(self);
    host->m_hoverTip.Dismiss();
    // A key that reaches a window under a box while the keyboard passes to the box is the
    // box's: typed right after a click on the window, it answers the box.
    if (GtkWindow* box = host->BringModalWindowForward(event->time)) {
        gtk_window_propagate_key_event(box, event);
        return TRUE;
    }
    WPARAM key = VirtualKey(event->keyval);
    if (key != 0 && !host->Send(WM_KEYDOWN, key, 0)) return TRUE;
    // Typed characters: a wide character holds any code point here.
    gunichar ch = gdk_keyval_to_unicode(event->keyval);
    bool control = (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) != 0;
    if (ch != 0 && !g_unichar_iscntrl(ch) && !control) host->Send(WM_CHAR, ch, 0);
    return TRUE;
}

gboolean CGtkWindowHost::OnFocus(GtkWidget* widget, GdkEventFocus* event, gpointer self)
{
    // GTK moves the focus to a grab and back as if it went to another window: the windows
    // keep theirs. A window that loses it to another program meanwhile hears of it through
    // the focus watch.
    if (CFocusLossWatch::IsKeyboardGrabbed(widget)) return FALSE;
    auto* host = static_cast<CGtkWindowHost*>(self);
    // A window under a box never keeps the keyboard (the window manager gives it on a click
    // or on a switch to the window): the box takes it, in front.
    if (event->in != 0) host->BringModalWindowForward(gtk_get_current_event_time());
    host->Send(event->in != 0 ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0);
    return FALSE;
}

gboolean CGtkWindowHost::OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self)
{
    auto* host = static_cast<CGtkWindowHost*>(self);
    CWindowWnd* window = WindowFromHandle(host->m_hwnd);
    if (window == nullptr || host->m_syncing) return FALSE;
    RECT rc = window->GetWindowRect();
    if (rc.right - rc.left == event->width && rc.bottom - rc.top == event->height && rc.left == event->x && rc.top == event->y) {
        host->ApplyRoundCorners(event->width, event->height);
        return FALSE;
    }
    host->m_syncing = true;
    window->SetWindowPos(event->x, event->y, event->width, event->height, SWP_NOZORDER);
    host->m_syncing = false;
    host->ApplyRoundCorners(event->width, event->height);
    host->SyncShadow();
    return FALSE;
}

void CGtkWindowHost::SyncIconic()
{
    CWindowWnd* window = WindowFromHandle(m_hwnd);
    if (window == nullptr) return;
    if (window->IsIconic()) {
        gtk_window_iconify(GTK_WINDOW(m_window));
        return;
    }
    gtk_window_deiconify(GTK_WINDOW(m_window));
    if (window->IsWindowVisible()) gtk_window_present(GTK_WINDOW(m_window));
}

void CGtkWindowHost::SyncTitle()
{
    if (CWindowWnd* window = WindowFromHandle(m_hwnd))
        gtk_window_set_title(GTK_WINDOW(m_window), WideToUtf8(window->GetTitle()).c_str());
}

void CGtkWindowHost::SetIcon(GdkPixbuf* icon) { gtk_window_set_icon(GTK_WINDOW(m_window), icon); }

void CGtkWindowHost::Raise()
{
    gtk_window_deiconify(GTK_WINDOW(m_window));
    gtk_window_present(GTK_WINDOW(m_window));
}

gboolean CGtkWindowHost::OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self)
{
    // The window manager minimised the window or brought it back: the core window hears it
    // as the same system command the skin's buttons send.
    if ((event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) == 0) return FALSE;
    auto* host = static_cast<CGtkWindowHost*>(self);
    CWindowWnd* window = WindowFromHandle(host->m_hwnd);
    bool iconified = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    if (window != nullptr && window->IsIconic() != iconified)
        host->Send(WM_SYSCOMMAND, iconified ? SC_MINIMIZE : SC_RESTORE, 0);
    return FALSE;
}

gboolean CGtkWindowHost::OnDelete(GtkWidget*, GdkEvent*, gpointer self)
{
    // The window manager's close button: the window decides, as for WM_CLOSE.
    auto* host = static_cast<CGtkWindowHost*>(self);
    if (host->AcceptsInput()) CUiMessageLoop::Get().Post(host->m_hwnd, WM_CLOSE, 0, 0);
    return TRUE;
}

}  // namespace DuiLib
