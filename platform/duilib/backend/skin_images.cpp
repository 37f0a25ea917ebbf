/*
 * Loads skin images from a skin package as Cairo surfaces, caches them, and draws them as
 * nine-patches. CSkinImageCache::Get decodes a PNG from the package's bytes; for a non-zero
 * colour-key mask it instead derives a keyed copy of the cached plain image. Results, failures
 * included, are cached by package pointer, path and mask. GetForWindow chooses which paths to try:
 * the window's skin folder first, then the bare file name, each preceded by its "@2x" twin on
 * high-scale output. DrawSkinImage clamps the source, places the target, and splits both into nine
 * pieces that DrawPiece stretches or tiles.
 */
#include "platform/duilib/backend/skin_images.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/text/utf.h"
#include "platform/duilib/core/paint_manager.h"
#include "platform/duilib/core/window_impl_base.h"

namespace DuiLib {

namespace {

struct PngReader {
    std::string_view bytes;
    std::size_t offset = 0;
};

cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length)
{
    auto* reader = static_cast<PngReader*>(closure);
    // Checking the remaining length rather than offset + length cannot overflow; a short stream
    // fails the decode instead of reading past the bytes.
    if (reader->bytes.size() - reader->offset < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader->bytes.data() + reader->offset, length);
    reader->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

// Integer division truncates: 5 at 150% gives 7.
int Scaled(int value, int scalePercent) { return value * scalePercent / 100; }

struct Tiling {
    bool x = false;
    bool y = false;
    // A tiled axis keeps tiles at this scale; an untiled axis stretches the piece to fit.
    double scale = 1.0;  // of a tile along a tiled axis
};

// One piece of a nine-patch: the source rectangle stretched (or tiled) over the target.
void DrawPiece(cairo_t* cr, cairo_surface_t* image, const RECT& src, const RECT& dst, double alpha, const Tiling& tiling)
{
    int sw = src.right - src.left, sh = src.bottom - src.top;
    int dw = dst.right - dst.left, dh = dst.bottom - dst.top;
    // Pieces of zero or negative size, as when corners exceed the source, draw nothing.
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    cairo_save(cr);
    cairo_rectangle(cr, dst.left, dst.top, dw, dh);
    cairo_clip(cr);
    cairo_translate(cr, dst.left, dst.top);
    // Along a stretched axis a 10-pixel source over 30 pixels scales by 3.
    cairo_scale(cr, tiling.x ? tiling.scale : static_cast<double>(dw) / sw, tiling.y ? tiling.scale : static_cast<double>(dh) / sh);
    if (tiling.x || tiling.y) {
        // A repeating pattern needs the piece as a surface of its own (a view, no copy),
        // cut in the image's device pixels.
        double sx = 1, sy = 1;
        cairo_surface_get_device_scale(image, &sx, &sy);
        // The rectangle is given in device pixels, so on an image with device scale 2 a source
        // left of 4 becomes 8.
        CairoSurfacePtr piece(cairo_surface_create_for_rectangle(image, src.left * sx, src.top * sy, sw * sx, sh * sy));
        cairo_set_source_surface(cr, piece.get(), 0, 0);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_REPEAT);
    } else {
        // Offsetting by the source origin puts the piece at the target's corner. PAD makes samples
        // beyond the image border repeat its edge pixels rather than fade to transparent.
        cairo_set_source_surface(cr, image, -src.left, -src.top);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    }
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

// A copy of the image with the opaque pixels of the key's colour made transparent.
CairoSurfacePtr WithColorKey(cairo_surface_t* image, std::uint32_t mask)
{
    int width = cairo_image_surface_get_width(image), height = cairo_image_surface_get_height(image);
    CairoSurfacePtr copy(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    {
        CairoPtr cr(cairo_create(copy.get()));
        cairo_set_source_surface(cr.get(), image, 0, 0);
        // SOURCE copies every pixel exactly; an image without alpha becomes ARGB32 with opaque
        // pixels, so keying can match them.
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr.get());
    }
    cairo_surface_flush(copy.get());
    unsigned char* data = cairo_image_surface_get_data(copy.get());
    int stride = cairo_image_surface_get_stride(copy.get());
    // Only fully opaque pixels of exactly the mask's colour match; the mask's top byte is ignored,
    // so 0x00FF00FF keys 0xFFFF00FF.
    std::uint32_t key = 0xFF000000u | (mask & 0xFFFFFFu);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        std::replace(row, row + width, key, std::uint32_t{0});
    }
    cairo_surface_mark_dirty(copy.get());
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(image, &sx, &sy);
    // The copy keeps the original's device scale, so a keyed "@2x" image lays out at the same
    // size.
    cairo_surface_set_device_scale(copy.get(), sx, sy);
    return copy;
}

CDuiString SkinFolderOf(const CPaintManagerUI& pm)
{
    // A window without a skin folder of its own reads its images as the layouts of the
    // skin path are read.
    auto* window = dynamic_cast<WindowImplBase*>(WindowFromHandle(pm.GetPaintWindow()));
    CDuiString folder = window != nullptr ? window->GetSkinFolder() : CDuiString();
    // An empty folder, or a window that is not a WindowImplBase, falls back to the global skin
    // path.
    return folder.empty() ? CPaintManagerUI::GetSkinPath() : folder;
}

}  // namespace

cairo_surface_t* CSkinImageCache::Get(const std::shared_ptr<CSkinPackage>& package, const std::wstring& path, std::uint32_t mask)
{
    // A null package yields nullptr and is not cached.
    if (!package) return nullptr;
    auto key = std::make_tuple(package.get(), path, mask);
    auto it = m_images.find(key);
    if (it != m_images.end()) return it->second.get();
    // The package's shared pointer is kept beside the raw pointer that the keys use.
    m_packages.emplace(package.get(), package);
    CairoSurfacePtr surface;
    if (mask != 0) {
        // The plain image is fetched through the cache, so it is decoded once and shared by every
        // mask.
        if (cairo_surface_t* plain = Get(package, path, 0)) surface = WithColorKey(plain, mask);
    } else if (std::optional<std::string> bytes = package->ReadFile(path)) {
        PngReader reader{*bytes};
        surface.reset(cairo_image_surface_create_from_png_stream(ReadPng, &reader));
        // A failed decode is stored as null, so a missing or broken file is not read again.
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) surface.reset();
    }
    cairo_surface_t* result = surface.get();
    m_images.emplace(key, std::move(surface));
    return result;
}

cairo_surface_t* CSkinImageCache::GetForWindow(const CPaintManagerUI& pm, const TImageString& how, double outputScale)
{
    if (how.file.empty()) return nullptr;
    std::vector<std::wstring> paths;
    CDuiString folder = SkinFolderOf(pm);
    if (!folder.empty()) {
        // A folder path that fails to normalise is skipped, leaving only the bare file name.
        if (std::optional<std::string> path = NormalizeSkinPath(folder + L"/" + how.file)) paths.push_back(Utf8ToWide(*path));
    }
    paths.push_back(how.file);
    for (const std::wstring& path : paths) {
        // The "@2x" twin is tried before each plain path only on output scaled above 1.
        if (outputScale > 1.0) {
            if (cairo_surface_t* twin = GetDoubleResolution(pm.GetPackage(), path, how.mask)) return twin;
        }
        if (cairo_surface_t* image = Get(pm.GetPackage(), path, how.mask)) return image;
    }
    return nullptr;
}

cairo_surface_t* CSkinImageCache::GetDoubleResolution(const std::shared_ptr<CSkinPackage>& package,
                                                      const std::wstring& path, std::uint32_t mask)
{
    std::wstring twinPath = DoubleResolutionName(path);
    if (twinPath.empty()) return nullptr;
    cairo_surface_t* twin = Get(package, twinPath, mask);
    // Device scale 2 makes SkinImageSize report half the pixel size, so the twin lays out like the
    // plain image.
    if (twin != nullptr) cairo_surface_set_device_scale(twin, 2, 2);
    return twin;
}

SIZE SkinImageSize(cairo_surface_t* image)
{
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(image, &sx, &sy);
    return SIZE{static_cast<int>(cairo_image_surface_get_width(image) / sx),
                static_cast<int>(cairo_image_surface_get_height(image) / sy)};
}

std::wstring DoubleResolutionName(const std::wstring& path)
{
    std::size_t dot = path.rfind(L'.');
    std::size_t slash = path.rfind(L'/');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return std::wstring();
    return path.substr(0, dot) + L"@2x" + path.substr(dot);
}

void DrawSkinImage(cairo_t* cr, cairo_surface_t* image, const TImageString& how, const RECT& rc, int scalePercent)
{
    // A fade of zero or less draws nothing; above 255 it is capped below.
    if (image == nullptr || how.fade <= 0) return;
    SIZE size = SkinImageSize(image);
    int width = size.cx, height = size.cy;
    RECT src = how.hasSource ? how.source : RECT{0, 0, width, height};
    // The source is clamped into the image with right not left of left, so a source of
    // {0,0,100,20} on a 64-wide image ends at 64.
    src.left = std::clamp(src.left, 0, width);
    src.right = std::clamp(src.right, src.left, width);
    src.top = std::clamp(src.top, 0, height);
    src.bottom = std::clamp(src.bottom, src.top, height);
    RECT dst = rc;
    if (how.hasDest) {
        // The target is offset from rc in scaled units and clipped only at the right and bottom.
        dst = RECT{rc.left + Scaled(how.dest.left, scalePercent), rc.top + Scaled(how.dest.top, scalePercent),
                   rc.left + Scaled(how.dest.right, scalePercent), rc.top + Scaled(how.dest.bottom, scalePercent)};
        dst.right = std::min(dst.right, rc.right);
        dst.bottom = std::min(dst.bottom, rc.bottom);
    }
    double alpha = std::min(how.fade, 255) / 255.0;
    Tiling tiling{how.xtiled, how.ytiled, scalePercent / 100.0};
    // Corners keep their size; edges stretch one way, the centre both ways.
    const RECT& c = how.corner;
    // Source corners are in image units and target corners are scaled. With corner 1,1,1,1, a 4 x
    // 4 image over 60 x 50 at 100% splits at 0,1,3,4 and 0,1,59,60 across.
    int sx[4] = {src.left, src.left + c.left, src.right - c.right, src.right};
    int sy[4] = {src.top, src.top + c.top, src.bottom - c.bottom, src.bottom};
    int dx[4] = {dst.left, dst.left + Scaled(c.left, scalePercent), dst.right - Scaled(c.right, scalePercent), dst.right};
    int dy[4] = {dst.top, dst.top + Scaled(c.top, scalePercent), dst.bottom - Scaled(c.bottom, scalePercent), dst.bottom};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // A hole leaves the centre piece undrawn.
            if (how.hole && row == 1 && col == 1) continue;
            DrawPiece(cr, image, RECT{sx[col], sy[row], sx[col + 1], sy[row + 1]},
                      RECT{dx[col], dy[row], dx[col + 1], dy[row + 1]}, alpha, tiling);
        }
    }
}

}  // namespace DuiLib
