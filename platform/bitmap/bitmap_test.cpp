/*
 * Checks Bitmap::Create on sides inside and just outside 1..kMaxBitmapSide. A made bitmap must
 * have a stride of width × 4, a size of width × height × 4 and only zero bytes. A refused bitmap
 * must have no pixels and a size of 0. Moving in either direction must hand over the same pixel
 * block.
 */
#include "platform/bitmap/bitmap.h"

#include "platform/bitmap/bitmap_limits.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(BitmapTest, CreateGivesZeroedPixelsOrNothing)
{
    const struct {
        int width, height;
        bool made;
    } cases[] = {
        {1, 1, true},   {3, 2, true},  {kMaxBitmapSide, 1, true}, {0, 5, false},
        {5, 0, false},  {-1, 5, false}, {kMaxBitmapSide + 1, 1, false}, {1, kMaxBitmapSide + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const Bitmap bitmap = Bitmap::Create(c.width, c.height);
        ASSERT_EQ(!bitmap.Empty(), c.made);
        if (!c.made) {
            EXPECT_EQ(bitmap.Pixels(), nullptr);
            EXPECT_EQ(bitmap.SizeBytes(), 0u);
            continue;
        }
        EXPECT_EQ(bitmap.Stride(), c.width * 4);
        EXPECT_EQ(bitmap.SizeBytes(), static_cast<size_t>(c.width) * c.height * 4);
        EXPECT_TRUE(std::all_of(bitmap.Pixels(), bitmap.Pixels() + bitmap.SizeBytes(), [](auto b) { return b == 0; }));
    }
}

TEST(BitmapTest, MoveHandsOverThePixels)
{
    Bitmap first = Bitmap::Create(2, 2);
    std::uint8_t* pixels = first.Pixels();
    Bitmap second = std::move(first);
    // The moved-from bitmap is empty because its unique_ptr is left null; its sides are not
    // checked.
    EXPECT_TRUE(first.Empty());
    EXPECT_EQ(second.Pixels(), pixels);
    EXPECT_EQ(second.Width(), 2);
    first = std::move(second);
    EXPECT_EQ(first.Pixels(), pixels);
}

}  // namespace
