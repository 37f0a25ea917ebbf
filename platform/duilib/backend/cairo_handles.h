// Owning pointers for the Cairo and Pango objects the backend creates.
#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <memory>

namespace DuiLib {

// Each deleter hands the pointer to the library's own release call, so reset or destruction of the
// owning pointer releases the object.
struct CairoSurfaceFree {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoFree {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
struct PangoFontDescriptionFree {
    void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
// One deleter serves both the Pango layout and the context, since both are released by
// g_object_unref.
struct GObjectFree {
    void operator()(void* object) const { g_object_unref(object); }
};

using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceFree>;
using CairoPtr = std::unique_ptr<cairo_t, CairoFree>;
using FontDescriptionPtr = std::unique_ptr<PangoFontDescription, PangoFontDescriptionFree>;
using PangoLayoutPtr = std::unique_ptr<PangoLayout, GObjectFree>;
using PangoContextPtr = std::unique_ptr<PangoContext, GObjectFree>;

}  // namespace DuiLib
