/*
 * Builds a bitmap only when both sides are in 1..kMaxBitmapSide. make_unique value-initialises the
 * buffer, so every byte starts at zero.
 */
#include "platform/bitmap/bitmap.h"

#include "platform/bitmap/bitmap_limits.h"

Bitmap Bitmap::Create(int width, int height)
{
    Bitmap bitmap;
    if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide)
        return bitmap;
    bitmap.m_width = width;
    bitmap.m_height = height;
    bitmap.m_pixels = std::make_unique<std::uint8_t[]>(bitmap.SizeBytes());
    return bitmap;
}
