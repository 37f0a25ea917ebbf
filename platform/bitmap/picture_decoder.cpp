#include "platform/bitmap/picture_decoder.h"

#include "platform/bitmap/bitmap_limits.h"
#include "platform/bitmap/picture_header.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <memory>

namespace {

// A matrix header over the bitmap's own pixels; writing to it writes the bitmap.
cv::Mat MatOf(Bitmap& bitmap)
{
    return cv::Mat(bitmap.Height(), bitmap.Width(), CV_8UC4, bitmap.Pixels(), static_cast<size_t>(bitmap.Stride()));
}

bool WithinLimits(const PictureHeader& header)
{
    return header.width > 0 && header.height > 0 && header.width <= kMaxBitmapSide &&
           header.height <= kMaxBitmapSide && header.width * header.height <= kMaxPicturePixels;
}

// Lays each pixel over white by its alpha and makes it opaque.
void CompositeOnWhite(const cv::Mat& bgra, Bitmap& out)
{
    for (int y = 0; y < bgra.rows; ++y) {
        const std::uint8_t* src = bgra.ptr<std::uint8_t>(y);
        std::uint8_t* dst = out.Pixels() + static_cast<size_t>(y) * out.Stride();
        for (int x = 0; x < bgra.cols * 4; x += 4) {
            const unsigned alpha = src[x + 3];
            for (int c = 0; c < 3; ++c)
                dst[x + c] = static_cast<std::uint8_t>((src[x + c] * alpha + 255 * (255 - alpha) + 127) / 255);
            dst[x + 3] = 255;
        }
    }
}

// Converts a decoded picture (8 or 16 bits, gray, BGR or BGRA) into an opaque bitmap.
Bitmap ToOpaqueBitmap(cv::Mat picture)
{
    if (picture.depth() == CV_16U)
        picture.convertTo(picture, CV_8U, 1.0 / 257.0);
    Bitmap out = Bitmap::Create(picture.cols, picture.rows);
    if (out.Empty() || picture.depth() != CV_8U)
        return {};
    cv::Mat target = MatOf(out);
    switch (picture.channels()) {
    case 1:
        cv::cvtColor(picture, target, cv::COLOR_GRAY2BGRA);
        break;
    case 3:
        cv::cvtColor(picture, target, cv::COLOR_BGR2BGRA);
        break;
    case 4:
        CompositeOnWhite(picture, out);
        return out;
    default:
        return {};
    }
    // cvtColor writes in place when the target already has the right size and type.
    return target.data == out.Pixels() ? std::move(out) : Bitmap();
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
    try {
        const cv::Mat encoded(1, static_cast<int>(bytes.size()), CV_8U, const_cast<std::uint8_t*>(bytes.data()));
        cv::Mat picture = cv::imdecode(encoded, cv::IMREAD_UNCHANGED);
        // The decoder must agree with the header that was checked.
        if (picture.empty() || picture.cols != header->width || picture.rows != header->height)
            return {};
        return ToOpaqueBitmap(std::move(picture));
    } catch (const cv::Exception&) {
        return {};
    }
}

Bitmap ScaleBitmap(const Bitmap& source, int width, int height)
{
    Bitmap scaled = Bitmap::Create(width, height);
    if (source.Empty() || scaled.Empty())
        return {};
    const cv::Mat from(source.Height(), source.Width(), CV_8UC4, const_cast<std::uint8_t*>(source.Pixels()),
                       static_cast<size_t>(source.Stride()));
    cv::Mat to = MatOf(scaled);
    try {
        cv::resize(from, to, to.size(), 0, 0, cv::INTER_AREA);
    } catch (const cv::Exception&) {
        return {};
    }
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
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        if (bytes.size() + got > kMaxPictureBytes) {
            bytes.clear();
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    const bool complete = std::ferror(file.get()) == 0;
    if (!complete)
        bytes.clear();
    return complete;
}
