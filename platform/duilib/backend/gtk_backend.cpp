/*
 * Connects the core window library to GTK. A backend object keeps one GTK host per core window
 * handle and forwards each window event to that host: show, geometry, icon, title, grab and
 * repaint. The free functions below look hosts up by handle for native helpers and tests.
 * InitDisplayBackend opens the display once, builds the backend, painter and GLib pump together in
 * one state object, installs them in the core and sets the DPI and monitor work areas. Every
 * lookup goes through g_state, so before a successful init they all answer null or false.
 */
#include "platform/duilib/backend/gtk_backend.h"

#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/duilib/backend/cairo_painter.h"
#include "platform/duilib/backend/event_source.h"
#include "platform/duilib/backend/gtk_tracking_tooltip.h"
#include "platform/duilib/backend/gtk_window_host.h"
#include "platform/duilib/backend/pango_text.h"
#include "platform/duilib/backend/skin_images.h"
#include "platform/duilib/controls/control.h"
#include "platform/duilib/core/display_backend.h"
#include "platform/duilib/core/message_loop.h"

namespace DuiLib {

namespace {

// Hosts are kept by window handle. An event for a handle that has no host here is ignored by every
// handler below.
class CGtkBackend : public IDisplayBackend {
public:
    void OnWindowCreated(CWindowWnd* window) override
    {
        // Assigning under a handle that already has a host destroys the old host.
        m_hosts[window->GetHWND()] = std::make_unique<CGtkWindowHost>(window);
    }

    void OnWindowShown(CWindowWnd* window, bool show) override
    {
        CGtkWindowHost* host = Find(window->GetHWND());
        if (host == nullptr) return;
        // The owner's GTK window goes to Show only when the owner has a host; otherwise Show gets
        // null.
        CGtkWindowHost* owner = Find(window->GetOwner());
        host->Show(show, owner != nullptr ? owner->GetGtkWindow() : nullptr);
        // Menus, drop-down lists and panels that drop from a control of their owner.
        const bool dropsDown = (window->GetStyle() & WS_POPUP) != 0 && (window->GetExStyle() & WS_EX_TOOLWINDOW) != 0;
        // Only pop-ups that also have the tool-window style are reported to their owner's host,
        // and only when that owner has a host.
        if (owner != nullptr && dropsDown) owner->PopupShown(window->GetHWND(), show);
    }

    void OnWindowGeometry(CWindowWnd* window) override
    {
        if (CGtkWindowHost* host = Find(window->GetHWND())) host->SyncGeometry();
    }

    void OnWindowDestroyed(HWND hwnd) override
    {
        // Erasing destroys the host. Then each remaining host is told the handle is no longer
        // shown, whether or not it owned that pop-up, so no owner keeps a record of a window that
        // is gone.
        m_hosts.erase(hwnd);
        for (auto& [handle, host] : m_hosts) host->PopupShown(hwnd, false);
    }

    void OnTrackingToolTip(const CTrackingToolTip* tip, bool destroyed) override
    {
        // The tooltip set forgets a destroyed tip; any other change refreshes its pop-up.
        if (destroyed) m_tips.Remove(tip);
        else m_tips.Update(tip);
    }

    GtkWidget* ToolTipWindow(const CTrackingToolTip* tip) const { return m_tips.WindowOf(tip); }

    void OnWindowIconic(CWindowWnd* window) override
    {
        if (CGtkWindowHost* host = Find(window->GetHWND())) host->SyncIconic();
    }

    void OnWindowIcon(CWindowWnd* window) override
    {
        CGtkWindowHost* host = Find(window->GetHWND());
        if (host == nullptr || host->GetManager() == nullptr) return;
        // An empty icon string gives no image, so SetIcon receives null. The pixbuf copies the
        // whole surface, and this function drops its own reference right after SetIcon.
        cairo_surface_t* image = window->GetIconImage().empty()
                                     ? nullptr
                                     : m_icons.GetForWindow(*host->GetManager(), ParseImageString(window->GetIconImage()));
        GdkPixbuf* icon = image != nullptr ? gdk_pixbuf_get_from_surface(image, 0, 0, cairo_image_surface_get_width(image),
                                                                          cairo_image_surface_get_height(image))
                                           : nullptr;
        host->SetIcon(icon);
        if (icon != nullptr) g_object_unref(icon);
    }

    void OnWindowTitle(CWindowWnd* window) override
    {
        if (CGtkWindowHost* host = Find(window->GetHWND())) host->SyncTitle();
    }

    void OnWindowRaise(CWindowWnd* window) override
    {
        if (CGtkWindowHost* host = Find(window->GetHWND())) host->Raise();
    }

    void OnWindowGrab(CWindowWnd* window, bool grab) override
    {
        if (CGtkWindowHost* host = Find(window->GetHWND())) host->SetGrab(grab);
    }

    void Beep() override { gdk_display_beep(gdk_display_get_default()); }

    void OnPaintManager(HWND hwnd, CPaintManagerUI* manager) override
    {
        CGtkWindowHost* host = Find(hwnd);
        if (host == nullptr) return;
        // One Pango measurer serves every manager. A null manager only detaches the host.
        if (manager != nullptr) manager->SetTextMeasurer(&m_measurer);
        host->SetManager(manager);
    }

    void OnRepaint(HWND hwnd) override
    {
        if (CGtkWindowHost* host = Find(hwnd)) host->Repaint();
    }

    CGtkWindowHost* Find(HWND hwnd) const
    {
        auto it = m_hosts.find(hwnd);
        return it == m_hosts.end() ? nullptr : it->second.get();
    }

private:
    std::unordered_map<HWND, std::unique_ptr<CGtkWindowHost>> m_hosts;
    CGtkTrackingToolTips m_tips;
    CPangoTextMeasurer m_measurer;
    CSkinImageCache m_icons;
};

// The pump's constructor attaches its source to the default main context, so this state is created
// only after gtk_init_check has succeeded.
struct BackendState {
    CGtkBackend backend;
    CCairoPainter painter;
    CGlibEventPump pump;
};

// Created once on the UI thread and kept for the life of the process, like the queue.
BackendState* g_state = nullptr;

// The display's resolution in logical pixels. GTK already draws every logical pixel with
// the monitor's integer scale factor (GDK_SCALE), and reports the resolution divided by
// it, so the library's own scale comes from this value alone and never doubles GTK's.
int DisplayDpi()
{
    GdkScreen* screen = gdk_screen_get_default();
    double dpi = screen != nullptr ? gdk_screen_get_resolution(screen) : -1;
    // A resolution of 96.4 gives 96. With no screen, or an unset resolution (negative), the value
    // falls back to 96.
    return dpi > 0 ? static_cast<int>(std::lround(dpi)) : 96;
}

// The work areas of the monitors, the main one first.
void SetWorkAreasFromMonitors()
{
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    std::vector<RECT> areas;
    auto add = [&areas](GdkMonitor* monitor) {
        GdkRectangle area{};
        gdk_monitor_get_workarea(monitor, &area);
        areas.push_back(RECT{area.x, area.y, area.x + area.width, area.y + area.height});
    };
    // Without a primary monitor the list simply follows the display's order. Comparing against the
    // primary keeps it from appearing twice.
    if (primary != nullptr) add(primary);
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        if (monitor != primary) add(monitor);
    }
    CWindowWnd::SetWorkAreas(areas);
}

}  // namespace

bool InitDisplayBackend()
{
    // A function-local static runs this lambda once. A failed init is cached as well, so a later
    // call never retries even if a display has appeared.
    static const bool ready = [] {
        if (!gtk_init_check(nullptr, nullptr)) return false;
        // The queue is bound to this thread before the pump is created and handed to it.
        CUiMessageLoop::Get().BindUiThread();
        g_state = new BackendState();
        SetDisplayBackend(&g_state->backend);
        SetControlPainter(&g_state->painter);
        SetRenderEngine(&g_state->painter);
        CUiMessageLoop::Get().SetEventPump(&g_state->pump);
        CDPI::SetMainMonitorDPI(DisplayDpi());
        // The scale is a percentage: 144 dpi gives 144*100/96 = 150, and 120 dpi gives 125.
        CPaintManagerUI::SetAllDPI(CDPI::GetMainMonitorDPI() * 100 / 96);
        SetWorkAreasFromMonitors();
        return true;
    }();
    return ready;
}

bool IsDisplayBackendActive() { return g_state != nullptr; }

namespace {

// Before init, or after it failed, g_state is null, so every helper below answers null or false.
CGtkWindowHost* FindHost(HWND hwnd) { return g_state != nullptr ? g_state->backend.Find(hwnd) : nullptr; }

}  // namespace

GtkWidget* GetWindowDrawingArea(HWND hwnd)
{
    CGtkWindowHost* host = FindHost(hwnd);
    return host != nullptr ? host->GetDrawingArea() : nullptr;
}

GtkWidget* GetWindowOverlay(HWND hwnd)
{
    CGtkWindowHost* host = FindHost(hwnd);
    return host != nullptr ? host->GetOverlay() : nullptr;
}

GtkWidget* GetWindowNativeEntry(HWND hwnd)
{
    CGtkWindowHost* host = FindHost(hwnd);
    return host != nullptr ? host->GetNativeEntry() : nullptr;
}

bool IsEditedNatively(const CControlUI* edit)
{
    CPaintManagerUI* pm = edit != nullptr ? edit->GetManager() : nullptr;
    // True only when the edit's window has a host and that host's native edit is this very
    // control.
    CGtkWindowHost* host = pm != nullptr ? FindHost(pm->GetPaintWindow()) : nullptr;
    return host != nullptr && host->GetNativeEditControl() == edit;
}

GtkWidget* GetToolTipWindow(const CTrackingToolTip* tip)
{
    return g_state != nullptr ? g_state->backend.ToolTipWindow(tip) : nullptr;
}

std::string GetHoverToolTipText(HWND hwnd)
{
    CGtkWindowHost* host = FindHost(hwnd);
    return host != nullptr ? host->GetHoverToolTip().Text() : std::string();
}

GtkWidget* GetHoverToolTipWindow(HWND hwnd)
{
    CGtkWindowHost* host = FindHost(hwnd);
    return host != nullptr ? host->GetHoverToolTip().Window() : nullptr;
}

bool HasDisplayGrab(HWND hwnd)
{
    CGtkWindowHost* host = FindHost(hwnd);
    return host != nullptr && host->HasGrab();
}

GtkWidget* GetWindowShadow(HWND hwnd)
{
    CGtkWindowHost* host = FindHost(hwnd);
    return host != nullptr ? host->GetShadowWindow() : nullptr;
}

bool RenderWindowToPng(HWND hwnd, const std::string& path)
{
    CGtkWindowHost* host = FindHost(hwnd);
    RECT client{};
    // Fails when the window has no host, no manager or no client rectangle.
    if (host == nullptr || host->GetManager() == nullptr || !GetClientRect(hwnd, &client)) return false;
    // A window with no width or no height gives no picture.
    if (client.right <= 0 || client.bottom <= 0) return false;
    CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, client.right, client.bottom));
    {
        CairoPtr cr(cairo_create(surface.get()));
        // Outside the rounded corners the picture stays transparent, as the window's shape.
        CPaintManagerUI& pm = *host->GetManager();
        // The corner size is scaled by DPI and halved into radii. An 8x8 corner at 150% becomes
        // 12x12, so each radius is 6.
        SIZE round = pm.GetDPIObj()->Scale(pm.GetRoundCorner());
        RoundedRectanglePath(cr.get(), 0, 0, client.right, client.bottom, round.cx / 2.0, round.cy / 2.0);
        cairo_clip(cr.get());
        PaintWindowTree(cr.get(), pm);
        // The entry over the focused edit, as the screen shows it.
        GtkWidget* entry = host->GetNativeEntry();
        if (entry != nullptr && host->GetNativeEditControl() != nullptr && gtk_widget_get_visible(entry)) {
            const RECT at = host->GetNativeEditControl()->GetTextRect();
            // The entry draws at its own origin, so the context is moved to the edit's text
            // rectangle, where the entry lies on screen.
            cairo_translate(cr.get(), at.left, at.top);
            gtk_widget_draw(entry, cr.get());
        }
    }
    // Pending drawing is flushed into the surface before the PNG is written.
    cairo_surface_flush(surface.get());
    return cairo_surface_write_to_png(surface.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace DuiLib
