/*
 * Renders a window's drop shadow into a new ARGB32 Cairo surface, either by drawing a given
 * nine-patch image over it or by computing each pixel's alpha from its distance to the offset,
 * round-cornered window shape. Either way the window's own rounded rectangle is cleared
 * afterwards, so the shadow appears only around it. FlattenOntoBackdrop is a separate, later step
 * that composites such a premultiplied surface over a fixed light grey.
 */
#include "platform/duilib/backend/shadow_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/duilib/backend/cairo_painter.h"

namespace DuiLib {

namespace {

// The light grey that flattened shadows are blended onto.
constexpr unsigned kBackdropLevel = 0xF0;

// Distance from a point to a rectangle with round corners (negative inside).
double DistanceToRoundedRect(double x, double y, const RECT& rc, double radius)
{
    // The radius is capped at half the width and height so the corner arcs never overlap; radius 5
    // in a 40 x 30 rectangle stays 5, radius 20 would become 15.
    double r = std::min({radius, (rc.right - rc.left) / 2.0, (rc.bottom - rc.top) / 2.0});
    // dx and dy measure how far the point lies outside the rectangle shrunk by r. Outside it, the
    // distance is to a corner arc or a straight edge. For rc {10,10,50,40}, r 5 and point (2.5,
    // 25.5): dx 12.5, dy 0, result 7.5.
    double dx = std::max({rc.left + r - x, x - (rc.right - r), 0.0});
    double dy = std::max({rc.top + r - y, y - (rc.bottom - r), 0.0});
    if (dx > 0 || dy > 0) return std::hypot(dx, dy) - r;
    // Inside the inner rectangle: the nearest edge, negative.
    return -std::min({x - rc.left, rc.right - x, y - rc.top, rc.bottom - y});
}

void FillComputedShadow(cairo_surface_t* surface, const CWndShadow& shadow, const TShadowGeometry& g)
{
    CDPI dpi;
    dpi.SetScale(g.scalePercent);
    RECT caster = g.window;
    // The shadow's offset is converted with the geometry's scale so it is in window pixels, like
    // the rectangle it shifts.
    int dx = dpi.Scale(shadow.GetPosition().x), dy = dpi.Scale(shadow.GetPosition().y);
    caster = RECT{caster.left + dx, caster.top + dy, caster.right + dx, caster.bottom + dy};
    std::uint32_t rgb = shadow.GetColor();
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < g.size.cy; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < g.size.cx; ++x) {
            // Each pixel is sampled at its centre.
            unsigned alpha = static_cast<unsigned>(shadow.AlphaAt(DistanceToRoundedRect(x + 0.5, y + 0.5, caster, g.radius), dpi));
            // Premultiplied ARGB, as Cairo keeps it.
            auto channel = [alpha](std::uint32_t c) { return (c * alpha + 127) / 255; };
            row[x] = (alpha << 24) | (channel((rgb >> 16) & 0xFF) << 16) | (channel((rgb >> 8) & 0xFF) << 8) | channel(rgb & 0xFF);
        }
    }
    // Pixels were written directly, so Cairo must be told before cr draws the hole on top.
    cairo_surface_mark_dirty(surface);
}

}  // namespace

CairoSurfacePtr RenderShadow(const CWndShadow& shadow, const TShadowGeometry& g, cairo_surface_t* image)
{
    // Each side is at least one pixel.
    CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, g.size.cx), std::max(1, g.size.cy)));
    // A failed surface is returned as it is; the caller can check its status.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return surface;
    CairoPtr cr(cairo_create(surface.get()));
    if (image != nullptr) {
        DrawSkinImage(cr.get(), image, ParseImageString(shadow.GetImage()), RECT{0, 0, g.size.cx, g.size.cy}, g.scalePercent);
    } else {
        // Cairo requires a flush before its pixel memory is written directly.
        cairo_surface_flush(surface.get());
        FillComputedShadow(surface.get(), shadow, g);
    }
    // The window covers its own shape: the shadow never shows through it.
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_CLEAR);
    // The hole uses the unshifted window rectangle, so it stays where the window lies even when
    // the shadow is offset.
    RoundedRectanglePath(cr.get(), g.window.left, g.window.top, g.window.right - g.window.left,
                         g.window.bottom - g.window.top, g.radius, g.radius);
    cairo_fill(cr.get());
    // Pending drawing reaches memory before callers read or rewrite the pixels.
    cairo_surface_flush(surface.get());
    return surface;
}

void FlattenOntoBackdrop(cairo_surface_t* surface)
{
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            std::uint32_t p = row[x];
            std::uint32_t alpha = p >> 24;
            // Clear pixels, the hole included, stay transparent instead of taking the backdrop.
            if (alpha == 0) continue;
            // Premultiplied source over the backdrop.
            auto over = [alpha](std::uint32_t c) { return c + (kBackdropLevel * (255 - alpha) + 127) / 255; };
            row[x] = 0xFF000000u | (over((p >> 16) & 0xFF) << 16) | (over((p >> 8) & 0xFF) << 8) | over(p & 0xFF);
        }
    }
    cairo_surface_mark_dirty(surface);
}

}  // namespace DuiLib
