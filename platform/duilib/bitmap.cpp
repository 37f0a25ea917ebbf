/*
 * Builds CBitmap values: Create checks each side against 1..kMaxBitmapSide, then allocates
 * width*height*4 zeroed bytes, else returns an empty bitmap.
 */
#include "platform/duilib/bitmap.h"

namespace DuiLib {

CBitmap CBitmap::Create(int width, int height)
{
    CBitmap bitmap;
    if (width < 1 || height < 1 || width > kMaxBitmapSide || height > kMaxBitmapSide) return bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    return bitmap;
}

}  // namespace DuiLib
