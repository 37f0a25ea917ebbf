#include "platform/bitmap/format_decoders.h"
#include "platform/bitmap/turbojpeg_handle.h"

namespace {

// Adobe's CMYK JPEGs store the inks inverted (255: no ink), which is what every CMYK JPEG
// in the wild follows; each colour is its inverted ink scaled by the inverted black.
void CmykToBgra(Bitmap& bitmap)
{
    std::uint8_t* p = bitmap.Pixels();
    for (std::size_t i = 0; i < bitmap.SizeBytes(); i += 4) {
        const unsigned c = p[i], m = p[i + 1], y = p[i + 2], k = p[i + 3];
        p[i] = static_cast<std::uint8_t>((y * k + 127) / 255);
        p[i + 1] = static_cast<std::uint8_t>((m * k + 127) / 255);
        p[i + 2] = static_cast<std::uint8_t>((c * k + 127) / 255);
        p[i + 3] = 255;
    }
}

}  // namespace

Bitmap DecodeJpeg(std::span<const std::uint8_t> bytes, const PictureHeader& header)
{
    TurboJpegHandle decoder(tjInitDecompress());
    if (!decoder)
        return {};
    int width = 0, height = 0, subsampling = 0, colourSpace = 0;
    if (tjDecompressHeader3(decoder.get(), bytes.data(), bytes.size(), &width, &height, &subsampling,
                            &colourSpace) != 0 ||
        width != header.width || height != header.height)
        return {};
    Bitmap bitmap = Bitmap::Create(width, height);
    if (bitmap.Empty())
        return {};
    const bool cmyk = colourSpace == TJCS_CMYK || colourSpace == TJCS_YCCK;
    // The scan limit guards against progressive files made of endless tiny scans.
    // A warning (say, data cut short) still leaves a whole picture, filled where data was
    // missing: it is shown like that.
    if (tjDecompress2(decoder.get(), bytes.data(), bytes.size(), bitmap.Pixels(), width, bitmap.Stride(), height,
                      cmyk ? TJPF_CMYK : TJPF_BGRA, TJFLAG_ACCURATEDCT | TJFLAG_LIMITSCANS) != 0 &&
        tjGetErrorCode(decoder.get()) != TJERR_WARNING)
        return {};
    if (cmyk)
        CmykToBgra(bitmap);
    return bitmap;
}
