// Skin images drawn as image strings say: tiled along "xtiled"/"ytiled" axes at the image's
// own (scaled) size instead of stretched, and a "mask" colour drawn transparent.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/duilib/backend/skin_images.h"
#include "platform/duilib/core/paint_manager.h"
#include "platform/duilib/core/test_support.h"
#include "platform/testing/scoped_temp_folder.h"

namespace DuiLib {
namespace {

// Pixels in Cairo's premultiplied ARGB32 form; all three are fully opaque, so their premultiplied
// and plain values are equal and canvas pixels can be compared with them directly.
constexpr std::uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kMagenta = 0xFFFF00FF;

// A package folder holding PNGs made from rows of ARGB pixels.
class ImageFolder {
public:
    // rows[0] sets the width, so rows must not be empty and every row must be at least as long as
    // the first.
    void WritePng(const std::string& name, const std::vector<std::vector<std::uint32_t>>& rows) const
    {
        int height = static_cast<int>(rows.size()), width = static_cast<int>(rows[0].size());
        CairoSurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
        // Flush before writing the pixel memory directly and mark it dirty afterwards, as Cairo
        // requires for direct access.
        cairo_surface_flush(s.get());
        for (int y = 0; y < height; ++y) {
            // Rows lie stride bytes apart, which can be more than width times four, so each row's
            // start comes from the stride.
            auto* row = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s.get()) +
                                                         y * cairo_image_surface_get_stride(s.get()));
            for (int x = 0; x < width; ++x) row[x] = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
        }
        cairo_surface_mark_dirty(s.get());
        // Inside this helper a failed ASSERT only returns from the helper; the calling test goes
        // on.
        ASSERT_EQ(cairo_surface_write_to_png(s.get(), (m_path / name).c_str()), CAIRO_STATUS_SUCCESS);
    }
    std::shared_ptr<CSkinPackage> Package() const { return CSkinPackage::FromFolder(m_path.string()); }
    const std::filesystem::path& Root() const { return m_path; }

private:
    ScopedTempFolder m_temp;
    // Members are built in declaration order, so m_temp exists before its path is read here;
    // swapping the two would read an unconstructed folder.
    const std::filesystem::path m_path = m_temp.Path();
};

// Draws the image string onto a clear canvas of the size and returns its pixels.
class Canvas {
public:
    // A new image surface is fully transparent, so any pixel the drawing leaves untouched reads 0.
    Canvas(int width, int height) : m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)) {}
    void Draw(cairo_surface_t* image, const wchar_t* imageString, int scalePercent = 100)
    {
        CairoPtr cr(cairo_create(m_surface.get()));
        int width = cairo_image_surface_get_width(m_surface.get()), height = cairo_image_surface_get_height(m_surface.get());
        DrawSkinImage(cr.get(), image, ParseImageString(imageString), RECT{0, 0, width, height}, scalePercent);
        // Flush so that At reads what the drawing wrote.
        cairo_surface_flush(m_surface.get());
    }
    std::uint32_t At(int x, int y) const
    {
        // Reads the pixel at byte offset y times stride plus x times four; x and y must lie inside
        // the canvas.
        return *reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(m_surface.get()) +
                                                       y * cairo_image_surface_get_stride(m_surface.get()) + x * 4);
    }

private:
    CairoSurfacePtr m_surface;
};

class SkinImagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // stripe is red then blue across, column is red over blue, keyed is magenta then red; the
        // tests draw from these.
        folder.WritePng("stripe.png", {{kRed, kBlue}});
        folder.WritePng("column.png", {{kRed}, {kBlue}});
        folder.WritePng("keyed.png", {{kMagenta, kRed}});
        package = folder.Package();
    }
    ImageFolder folder;
    std::shared_ptr<CSkinPackage> package;
    CSkinImageCache cache;
};

TEST_F(SkinImagesTest, TiledAxesRepeatTheImageAtItsOwnSize)
{
    cairo_surface_t* stripe = cache.Get(package, L"stripe.png");
    ASSERT_NE(stripe, nullptr);
    Canvas tiled(6, 1), stretched(6, 1);
    // A two-pixel image on a six-pixel canvas: tiling repeats red, blue three times, while
    // stretching spreads the two pixels over six, so pixel 2 is still red or a blend, never pure
    // blue.
    tiled.Draw(stripe, L"file='stripe.png' xtiled='true'");
    stretched.Draw(stripe, L"file='stripe.png'");
    const std::uint32_t repeated[] = {kRed, kBlue, kRed, kBlue, kRed, kBlue};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(tiled.At(x, 0), repeated[x]) << x;
    EXPECT_EQ(stretched.At(0, 0), kRed);
    EXPECT_EQ(stretched.At(5, 0), kBlue);
    EXPECT_NE(stretched.At(2, 0), kBlue);

    cairo_surface_t* column = cache.Get(package, L"column.png");
    Canvas down(3, 4);
    // Tiled along y only, the one-pixel-wide column is stretched across all three columns and
    // repeats every two rows.
    down.Draw(column, L"file='column.png' ytiled='true'");
    const std::uint32_t rows[] = {kRed, kBlue, kRed, kBlue};
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(down.At(0, y), rows[y]) << y;
        EXPECT_EQ(down.At(2, y), rows[y]) << y;  // stretched across
    }
}

TEST_F(SkinImagesTest, TilesGrowWithTheScale)
{
    Canvas tiled(8, 1);
    // At 200 percent each tile is four pixels wide, two red then two blue, so the eight-pixel
    // canvas holds two tiles.
    tiled.Draw(cache.Get(package, L"stripe.png"), L"file='stripe.png' xtiled='true'", 200);
    // Two pixels per image pixel: red red blue blue red red ... (edges blend a little).
    auto redder = [](std::uint32_t p) { return ((p >> 16) & 0xFF) > (p & 0xFF); };
    const bool red[] = {true, true, false, false, true, true, false, false};
    for (int x = 0; x < 8; ++x) EXPECT_EQ(redder(tiled.At(x, 0)), red[x]) << x;
}

TEST_F(SkinImagesTest, TheMaskColourBecomesTransparent)
{
    // The mask is parsed from an image string, as a window would supply it; the magenta pixel
    // should come out transparent.
    cairo_surface_t* keyed = cache.Get(package, L"keyed.png", ParseImageString(L"file='keyed.png' mask='#FF00FF'").mask);
    ASSERT_NE(keyed, nullptr);
    Canvas masked(2, 1), plain(2, 1);
    masked.Draw(keyed, L"file='keyed.png'");
    // The cache key includes the mask, so the unmasked image is a separate surface with magenta
    // intact.
    plain.Draw(cache.Get(package, L"keyed.png"), L"file='keyed.png'");
    EXPECT_EQ(masked.At(0, 0), 0u);
    EXPECT_EQ(masked.At(1, 0), kRed);
    EXPECT_EQ(plain.At(0, 0), kMagenta);  // the plain image is cached apart
    // A missing file yields null with a mask as well.
    EXPECT_EQ(cache.Get(package, L"missing.png", kMagenta), nullptr);
}

TEST_F(SkinImagesTest, AWindowWithoutASkinFolderReadsImagesFromTheSkinPath)
{
    std::filesystem::create_directories(folder.Root() / "default");
    folder.WritePng("default/row.png", {{kBlue}});
    test::XmlWindow w(LR"(<Window size="10,10"><Control/></Window>)");
    w.Open();
    w.m_pm.SetPackage(package);
    CPaintManagerUI::SetSkinPath(L"default");
    // With the skin path set to default, both the bare name and a path that leaves and re-enters
    // that folder find the image.
    EXPECT_NE(cache.GetForWindow(w.m_pm, ParseImageString(L"file='../default/row.png'")), nullptr);
    EXPECT_NE(cache.GetForWindow(w.m_pm, ParseImageString(L"row.png")), nullptr);
    CPaintManagerUI::SetSkinPath(L"");
    // Once the skin path is cleared, the path that re-enters the default folder no longer finds
    // the image.
    EXPECT_EQ(cache.GetForWindow(w.m_pm, ParseImageString(L"file='../default/row.png'")), nullptr);
    w.DestroyWindow();
}

}  // namespace
}  // namespace DuiLib
