// The shadow's picture: darkest along the window, fading outwards, a clear hole where the
// window lies (round corners included), and opaque over a light backdrop when flattened.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/duilib/backend/shadow_painter.h"

namespace DuiLib {
namespace {

std::uint32_t PixelAt(cairo_surface_t* s, int x, int y)
{
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    return *reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(s) + x * 4);
}

unsigned Alpha(std::uint32_t p) { return p >> 24; }

class ShadowPainterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shadow.SetSize(10);
        shadow.SetSharpness(6);
        shadow.SetDarkness(100);
        shadow.SetPosition(0, 0);
        shadow.SetColor(0x204060);
        // A 40 x 30 window with corners of radius 5 in a 60 x 50 shadow.
        geometry.size = SIZE{60, 50};
        geometry.window = RECT{10, 10, 50, 40};
        geometry.radius = 5;
    }
    CWndShadow shadow;
    TShadowGeometry geometry;
};

TEST_F(ShadowPainterTest, DarkAlongTheWindowFadingOutwardsWithAHole)
{
    CairoSurfacePtr picture = RenderShadow(shadow, geometry, nullptr);
    ASSERT_EQ(cairo_image_surface_get_width(picture.get()), 60);
    // Left of the window's middle row, from its edge outwards.
    EXPECT_EQ(Alpha(PixelAt(picture.get(), 9, 25)), 100u);
    EXPECT_EQ(Alpha(PixelAt(picture.get(), 6, 25)), 100u);
    unsigned fading = Alpha(PixelAt(picture.get(), 2, 25));
    EXPECT_GT(fading, 0u);
    EXPECT_LT(fading, 100u);
    EXPECT_EQ(Alpha(PixelAt(picture.get(), 0, 0)), 0u);  // the far corner is beyond reach
    // Inside the window: nothing, but the cut-off corner shows the shadow.
    EXPECT_EQ(PixelAt(picture.get(), 30, 25), 0u);
    EXPECT_GT(Alpha(PixelAt(picture.get(), 10, 10)), 0u);
    // Premultiplied colour: the channels keep the colour's proportions.
    std::uint32_t p = PixelAt(picture.get(), 6, 25);
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 0x20 * 100 / 255, 1);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 0x60 * 100 / 255, 1);
}

TEST_F(ShadowPainterTest, AnOffsetShadowReachesFurtherOnItsSide)
{
    shadow.SetPosition(0, 4);
    CairoSurfacePtr picture = RenderShadow(shadow, geometry, nullptr);
    // Four pixels above the window is darker below it than above it.
    EXPECT_GT(Alpha(PixelAt(picture.get(), 30, 44)), Alpha(PixelAt(picture.get(), 30, 6)));
}

TEST_F(ShadowPainterTest, AnImageTakesThePlaceOfTheComputedShadow)
{
    CairoSurfacePtr image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4));
    {
        CairoPtr cr(cairo_create(image.get()));
        cairo_set_source_rgba(cr.get(), 1, 0, 0, 1);
        cairo_paint(cr.get());
    }
    shadow.SetImage(L"file='shadow.png' corner='1,1,1,1'");
    CairoSurfacePtr picture = RenderShadow(shadow, geometry, image.get());
    EXPECT_EQ(PixelAt(picture.get(), 0, 0), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(picture.get(), 30, 25), 0u);
}

TEST_F(ShadowPainterTest, FlattenedPixelsAreOpaqueAndClearOnesStayClear)
{
    CairoSurfacePtr picture = RenderShadow(shadow, geometry, nullptr);
    FlattenOntoBackdrop(picture.get());
    std::uint32_t edge = PixelAt(picture.get(), 9, 25), fading = PixelAt(picture.get(), 2, 25);
    EXPECT_EQ(Alpha(edge), 255u);
    // Darker near the window than further out, and never darker than the shadow colour.
    EXPECT_LT(edge & 0xFF, fading & 0xFF);
    EXPECT_GE(edge & 0xFF, 0x60u * 100 / 255);
    EXPECT_EQ(PixelAt(picture.get(), 30, 25), 0u);
    EXPECT_EQ(PixelAt(picture.get(), 0, 0), 0u);
}

}  // namespace
}  // namespace DuiLib
