// Pictures of drop shadows: the shadow of a window shape as an ARGB surface the size of the
// shadow's rectangle, with a transparent hole where the window itself lies.
#pragma once

#include "platform/duilib/backend/cairo_handles.h"
#include "platform/duilib/backend/skin_images.h"
#include "platform/duilib/core/wnd_shadow.h"

namespace DuiLib {

struct TShadowGeometry {
    SIZE size;            // the shadow's rectangle, window pixels
    RECT window;          // the window inside it
    double radius = 0;    // the window's corner radius, window pixels
    int scalePercent = 100;
};

// The computed shadow, or the shadow's nine-patch image when one is given.
CairoSurfacePtr RenderShadow(const CWndShadow& shadow, const TShadowGeometry& geometry, cairo_surface_t* image);

// For screens that cannot blend windows: every pixel made opaque over a light backdrop.
void FlattenOntoBackdrop(cairo_surface_t* surface);

}  // namespace DuiLib
