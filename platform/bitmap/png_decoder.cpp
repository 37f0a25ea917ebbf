#include "platform/bitmap/format_decoders.h"

#include <png.h>

namespace {

// Frees what libpng holds for the picture, whichever way the decode ends.
class PngImage {
public:
    PngImage() { m_image.version = PNG_IMAGE_VERSION; }
    ~PngImage() { png_image_free(&m_image); }
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
    png_image* operator->() { return &m_image; }
    png_image* get() { return &m_image; }

private:
    png_image m_image{};
};

}  // namespace

Bitmap DecodePng(std::span<const std::uint8_t> bytes, const PictureHeader& header)
{
    PngImage image;
    if (!png_image_begin_read_from_memory(image.get(), bytes.data(), bytes.size()) ||
        image->width != header.width || image->height != header.height)
        return {};
    Bitmap bitmap = Bitmap::Create(static_cast<int>(image->width), static_cast<int>(image->height));
    if (bitmap.Empty())
        return {};
    image->format = PNG_FORMAT_BGRA;
    // 16-bit samples without a gamma of their own are taken as the sRGB they almost always
    // are, not as linear light, so they come out as their 8-bit counterparts.
    image->flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    if (!png_image_finish_read(image.get(), nullptr, bitmap.Pixels(), bitmap.Stride(), nullptr))
        return {};
    return bitmap;
}
