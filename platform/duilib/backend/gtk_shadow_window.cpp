/*
 * A borderless pop-up follows a window through m_follower and draws a pre-rendered shadow picture.
 * Follow derives the shadow rectangle from the window rectangle, re-renders only when the window
 * size changed or no picture exists yet, then sizes and moves the pop-up. Without a compositor,
 * the pop-up is shaped to the picture's visible pixels and the picture is flattened. The pop-up
 * takes no focus and no input, and is shown only while both wanted and following a window on
 * screen.
 */
#include "platform/duilib/backend/gtk_shadow_window.h"

#include <algorithm>
#include <cstdint>

#include "platform/duilib/backend/shadow_painter.h"

namespace DuiLib {

namespace {

struct RegionFree {
    void operator()(cairo_region_t* r) const { cairo_region_destroy(r); }
};
using RegionPtr = std::unique_ptr<cairo_region_t, RegionFree>;

// Every pixel with any opacity, as runs of rows.
RegionPtr VisiblePixels(cairo_surface_t* surface)
{
    RegionPtr region(cairo_region_create());
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    for (int y = 0; y < height; ++y) {
        // Rows are addressed by stride, which may exceed width*4. Each ARGB32 pixel is one native
        // 32-bit word with alpha in the top byte.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width;) {
            // Fully transparent pixels are skipped.
            if ((row[x] >> 24) == 0) {
                ++x;
                continue;
            }
            int start = x;
            while (x < width && (row[x] >> 24) != 0) ++x;
            // For example, visible pixels at x=2..5 on row 3 add the rectangle {2, 3, 4, 1}.
            cairo_rectangle_int_t run{start, y, x - start, 1};
            cairo_region_union_rectangle(region.get(), &run);
        }
    }
    return region;
}

}  // namespace

CGtkShadowWindow::CGtkShadowWindow(CPaintManagerUI& manager, GtkWidget* window)
    : m_manager(manager),
      m_window(gtk_window_new(GTK_WINDOW_POPUP)),
      m_follower(m_window, window, [this] { SyncVisibility(); })
{
    GdkScreen* screen = gtk_widget_get_screen(m_window);
    GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
    // Blending needs both an RGBA visual and a running compositor; otherwise the window is shaped
    // instead.
    m_blended = rgba != nullptr && gdk_screen_is_composited(screen);
    if (m_blended) gtk_widget_set_visual(m_window, rgba);
    gtk_widget_set_app_paintable(m_window, TRUE);
    gtk_window_set_accept_focus(GTK_WINDOW(m_window), FALSE);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(m_window), TRUE);
    RegionPtr none(cairo_region_create());
    // An empty input region lets every click pass through to whatever lies below.
    gtk_widget_input_shape_combine_region(m_window, none.get());
    g_signal_connect(m_window, "draw", G_CALLBACK(OnDraw), this);
}

CGtkShadowWindow::~CGtkShadowWindow()
{
    g_signal_handlers_disconnect_by_data(m_window, this);
    gtk_widget_destroy(m_window);
}

void CGtkShadowWindow::Follow(const RECT& window)
{
    const CDPI& dpi = *m_manager.GetDPIObj();
    RECT rc = m_manager.GetShadow().GetShadowRect(window, dpi);
    SIZE windowSize{window.right - window.left, window.bottom - window.top};
    // A move alone does not re-render; only a size change, or a missing picture, does.
    if (windowSize.cx != m_windowSize.cx || windowSize.cy != m_windowSize.cy || !m_picture) Render(windowSize);
    // The size is kept to at least 1x1.
    int width = std::max(1, rc.right - rc.left), height = std::max(1, rc.bottom - rc.top);
    gtk_widget_set_size_request(m_window, width, height);
    gtk_window_resize(GTK_WINDOW(m_window), width, height);
    gtk_window_move(GTK_WINDOW(m_window), rc.left, rc.top);
}

void CGtkShadowWindow::Show(bool show)
{
    m_wanted = show;
    SyncVisibility();
}

void CGtkShadowWindow::SyncVisibility()
{
    // Showing requires both the caller's wish and the followed window being on screen.
    if (m_wanted && m_follower.IsWindowOnScreen()) gtk_widget_show(m_window);
    else gtk_widget_hide(m_window);
}

void CGtkShadowWindow::Render(SIZE windowSize)
{
    m_windowSize = windowSize;
    const CWndShadow& shadow = m_manager.GetShadow();
    const CDPI& dpi = *m_manager.GetDPIObj();
    // The shadow rectangle of a window placed at the origin. If the shadow reaches 10 to the left
    // and 12 above, whole.left is -10 and whole.top is -12, so the window sits at (10, 12) inside
    // the picture.
    RECT whole = shadow.GetShadowRect(RECT{0, 0, windowSize.cx, windowSize.cy}, dpi);
    TShadowGeometry geometry;
    geometry.size = SIZE{whole.right - whole.left, whole.bottom - whole.top};
    geometry.window = RECT{-whole.left, -whole.top, -whole.left + windowSize.cx, -whole.top + windowSize.cy};
    SIZE round = dpi.Scale(m_manager.GetRoundCorner());
    // The radius is half of the smaller scaled corner dimension.
    geometry.radius = std::min(round.cx, round.cy) / 2.0;
    geometry.scalePercent = dpi.GetScale();
    cairo_surface_t* image = shadow.GetImage().empty() ? nullptr : m_images.GetForWindow(m_manager, ParseImageString(shadow.GetImage()));
    m_picture = RenderShadow(shadow, geometry, image);
    if (!m_blended) {
        // The shape is taken from the picture before it is flattened.
        RegionPtr visible = VisiblePixels(m_picture.get());
        gtk_widget_shape_combine_region(m_window, visible.get());
        FlattenOntoBackdrop(m_picture.get());
    }
    gtk_widget_queue_draw(m_window);
}

gboolean CGtkShadowWindow::OnDraw(GtkWidget*, cairo_t* cr, gpointer self)
{
    auto* shadow = static_cast<CGtkShadowWindow*>(self);
    // SOURCE replaces the window's pixels, alpha included, instead of blending over them; with no
    // picture yet, the window is cleared to transparent.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (shadow->m_picture) cairo_set_source_surface(cr, shadow->m_picture.get(), 0, 0);
    else cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    return TRUE;
}

}  // namespace DuiLib
