/*
 * Turns encoded bytes into an opaque BGRA bitmap, scales bitmaps and reads picture files.
 * DecodePicture checks the byte count and the size the header declares before handing the bytes to
 * the decoder for that format. It then lays PNG transparency over white. ScaleBitmap wraps both
 * bitmaps' pixels in OpenCV matrices and resizes straight into the target's memory.
 */
#include "platform/bitmap/picture_decoder.h"

#include "platform/bitmap/bitmap_limits.h"
#include "platform/bitmap/format_decoders.h"
#include "platform/bitmap/picture_header.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <memory>

namespace {

bool WithinLimits(const PictureHeader& header)
{
    // This runs before any decoder, so a declared size beyond the limits is refused before any
    // pixel memory is allocated.
    return header.width > 0 && header.height > 0 && header.width <= kMaxBitmapSide &&
           header.height <= kMaxBitmapSide && header.width * header.height <= kMaxPicturePixels;
}

// Lays each pixel over white by its alpha and makes it opaque.
void CompositeOnWhite(Bitmap& bitmap)
{
    std::uint8_t* p = bitmap.Pixels();
    for (std::size_t i = 0; i < bitmap.SizeBytes(); i += 4) {
        const unsigned alpha = p[i + 3];
        if (alpha == 255)
            continue;
        for (int c = 0; c < 3; ++c)
            p[i + c] = static_cast<std::uint8_t>((p[i + c] * alpha + 255 * (255 - alpha) + 127) / 255);
        p[i + 3] = 255;
    }
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

Bitmap DecodePicture(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() > kMaxPictureBytes)
        return {};
    const std::optional<PictureHeader> header = ReadPictureHeader(bytes);
    if (!header || !WithinLimits(*header))
        return {};
    switch (header->format) {
    case PictureFormat::Jpeg:
        return DecodeJpeg(bytes, *header);
    case PictureFormat::Bmp:
        return DecodeBmp(bytes, *header);
    case PictureFormat::Png: {
        Bitmap bitmap = DecodePng(bytes, *header);
        // Only the PNG path is composited here; JPEG and BMP results are returned as their
        // decoders give them.
        CompositeOnWhite(bitmap);
        return bitmap;
    }
    }
    return {};
}

Bitmap ScaleBitmap(const Bitmap& source, int width, int height)
{
    Bitmap scaled = Bitmap::Create(width, height);
    if (source.Empty() || scaled.Empty())
        return {};
    const cv::Mat from(source.Height(), source.Width(), CV_8UC4, const_cast<std::uint8_t*>(source.Pixels()),
                       static_cast<size_t>(source.Stride()));
    cv::Mat to(scaled.Height(), scaled.Width(), CV_8UC4, scaled.Pixels(), static_cast<size_t>(scaled.Stride()));
    try {
        cv::resize(from, to, to.size(), 0, 0, cv::INTER_AREA);
    } catch (const cv::Exception&) {
        return {};
    }
    // resize writes in place when the target already has the right size and type.
    return to.data == scaled.Pixels() ? std::move(scaled) : Bitmap();
}

bool ReadPictureFile(const std::string& path, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return false;
    std::uint8_t chunk[65536];
    size_t got;
    // The size is checked before each append, so the vector never holds more than
    // kMaxPictureBytes.
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        if (bytes.size() + got > kMaxPictureBytes) {
            bytes.clear();
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    // fread returns 0 both at end of file and on an error, so ferror tells the two apart; a read
    // error leaves the output empty.
    const bool complete = std::ferror(file.get()) == 0;
    if (!complete)
        bytes.clear();
    return complete;
}
