/*
 * Fits decoded pictures into a box: FitPictureSize picks the size, CreateHBitmapFromMemory
 * decodes, and LoadImageAsBitmap decodes, scales only when the size changed and writes its outputs
 * last, so any failure leaves them alone. LoadImageFileAsBitmap reads the whole file and takes the
 * same path.
 */
#include "foundation/system/image_loader.h"

#include "platform/text/utf.h"
#include "platform/bitmap/picture_decoder.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace {

// The side that follows when its partner goes from partnerSide to partnerLimit, in single
// precision and truncated, but never below one pixel.
int FollowingSide(int side, int partnerSide, int partnerLimit)
{
    // Divides first, in float: a width of 4000 following a height going from 3000 to 100 gives
    // 4000/3000*100 = 133.33, truncated to 133.
    const float scaled = static_cast<float>(side) / static_cast<float>(partnerSide) * static_cast<float>(partnerLimit);
    return std::max(1, static_cast<int>(scaled));
}

}  // namespace

PictureSize FitPictureSize(int width, int height, int maxWidth, int maxHeight)
{
    // Smaller pictures are never enlarged.
    if (width <= maxWidth && height <= maxHeight)
        return {width, height};
    // The side that overshoots its limit by the larger factor sets the scale.
    const bool widthBinds =
        static_cast<std::int64_t>(width) * maxHeight >= static_cast<std::int64_t>(height) * maxWidth;
    // Cross-multiplying in 64 bits keeps large sides from overflowing int, and ties go to the
    // width. For 300x100 in 400x50, 15000 < 40000, so the height binds and the width becomes 150.
    if (widthBinds)
        return {maxWidth, FollowingSide(height, width, maxWidth)};
    return {FollowingSide(width, height, maxHeight), maxHeight};
}

Bitmap CreateHBitmapFromMemory(const void* bytes, std::size_t count)
{
    if (bytes == nullptr)
        return {};
    return DecodePicture(std::span(static_cast<const std::uint8_t*>(bytes), count));
}

bool LoadImageAsBitmap(const void* bytes, std::size_t count, int maxWidth, int maxHeight, Bitmap* bitmap,
                       int* width, int* height)
{
    // A box side of zero or below is refused before any decoding.
    if (bitmap == nullptr || maxWidth <= 0 || maxHeight <= 0)
        return false;
    Bitmap picture = CreateHBitmapFromMemory(bytes, count);
    if (picture.Empty())
        return false;
    const PictureSize size = FitPictureSize(picture.Width(), picture.Height(), maxWidth, maxHeight);
    if (size.width != picture.Width() || size.height != picture.Height()) {
        picture = ScaleBitmap(picture, size.width, size.height);
        if (picture.Empty())
            return false;
    }
    *bitmap = std::move(picture);
    if (width != nullptr)
        *width = size.width;
    if (height != nullptr)
        *height = size.height;
    return true;
}

bool LoadImageFileAsBitmap(const std::wstring& path, int maxWidth, int maxHeight, Bitmap* bitmap, int* width,
                           int* height)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadPictureFile(WideToUtf8(path), bytes))
        return false;
    return LoadImageAsBitmap(bytes.data(), bytes.size(), maxWidth, maxHeight, bitmap, width, height);
}
