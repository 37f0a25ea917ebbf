// Images of the skin packages as Cairo surfaces, decoded once per package, name and colour
// key, and drawn the way image strings describe them (source part, destination, nine-patch
// corners, fade, hole, tiling).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "platform/duilib/backend/cairo_handles.h"
#include "platform/duilib/controls/image_string.h"
#include "platform/duilib/core/skin_package.h"

namespace DuiLib {

class CPaintManagerUI;

class CSkinImageCache {
public:
    // The PNG at the package path (already normalised), or null when missing or unreadable.
    // A non-zero mask is a colour key: opaque pixels of its RGB become transparent.
    cairo_surface_t* Get(const std::shared_ptr<CSkinPackage>& package, const std::wstring& path, std::uint32_t mask = 0);
    // The image of an image string as a window sees it: named relative to the window's skin
    // folder, or else to the package root. Drawn larger than its own size (outputScale,
    // the window's DPI factor times the screen's), an image with a double-resolution twin
    // ("name@2x.png" beside "name.png") is taken from the twin: a surface with a device
    // scale of 2, so that it measures and is drawn in the plain image's pixels.
    cairo_surface_t* GetForWindow(const CPaintManagerUI& pm, const TImageString& how, double outputScale = 1.0);

private:
    // The "@2x" twin of the path with its device scale set, or null when there is none.
    cairo_surface_t* GetDoubleResolution(const std::shared_ptr<CSkinPackage>& package, const std::wstring& path,
                                         std::uint32_t mask);

    std::map<std::tuple<const CSkinPackage*, std::wstring, std::uint32_t>, CairoSurfacePtr> m_images;
    // Keeps every package of a cached image alive, so that its address stays unique.
    std::map<const CSkinPackage*, std::shared_ptr<CSkinPackage>> m_packages;
};

// The image's size in its own (1x) pixels, whatever its device scale.
SIZE SkinImageSize(cairo_surface_t* image);
// The name of an image's double-resolution twin ("a/b.png" gives "a/b@2x.png").
std::wstring DoubleResolutionName(const std::wstring& path);

// Draws the image into the control rectangle rc (window pixels); dest and corner are
// 96-dpi values scaled by scalePercent. Parts stretch, or repeat at the image's own size
// (scaled) along a tiled axis.
void DrawSkinImage(cairo_t* cr, cairo_surface_t* image, const TImageString& how, const RECT& rc, int scalePercent);

}  // namespace DuiLib
