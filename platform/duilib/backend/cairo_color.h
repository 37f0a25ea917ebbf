// The skins' ARGB colours as Cairo sources.
#pragma once

#include <cairo.h>

#include <cstdint>

namespace DuiLib {

inline void SetSourceArgb(cairo_t* cr, std::uint32_t argb)
{
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                          ((argb >> 24) & 0xFF) / 255.0);
}

}  // namespace DuiLib
