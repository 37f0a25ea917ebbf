// Images of the skin packages as Cairo surfaces, decoded once per package and name, and
// drawn the way image strings describe them (source part, destination, nine-patch corners,
// fade, hole).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/duilib/backend/cairo_handles.h"
#include "platform/duilib/image_string.h"
#include "platform/duilib/skin_package.h"

namespace DuiLib {

class CSkinImageCache {
public:
    // The PNG at the package path (already normalised), or null when missing or unreadable.
    cairo_surface_t* Get(const std::shared_ptr<CSkinPackage>& package, const std::wstring& path);

private:
    std::map<std::pair<const CSkinPackage*, std::wstring>, CairoSurfacePtr> m_images;
    // Keeps every package of a cached image alive, so that its address stays unique.
    std::map<const CSkinPackage*, std::shared_ptr<CSkinPackage>> m_packages;
};

// Draws the image into the control rectangle rc (window pixels); dest and corner are
// 96-dpi values scaled by scalePercent.
void DrawSkinImage(cairo_t* cr, cairo_surface_t* image, const TImageString& how, const RECT& rc, int scalePercent);

}  // namespace DuiLib
