#include "platform/bitmap/picture_header.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/binary/byte_reader.h"

namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::array<std::uint8_t, 4> kPngHeaderChunk = {'I', 'H', 'D', 'R'};
constexpr std::array<std::uint8_t, 2> kJpegStart = {0xFF, 0xD8};
constexpr std::array<std::uint8_t, 2> kBmpSignature = {'B', 'M'};
// Size of the oldest BMP info header, whose sides are 16-bit.
constexpr std::uint32_t kBmpCoreHeaderSize = 12;

std::optional<PictureHeader> Checked(ByteReader& r, PictureFormat format, std::int64_t width, std::int64_t height)
{
    if (!r.ok())
        return std::nullopt;
    return PictureHeader{format, width, height};
}

std::optional<PictureHeader> ReadPng(ByteReader& r)
{
    r.Skip(4);  // chunk length
    if (!r.Matches(kPngHeaderChunk))
        return std::nullopt;
    const std::uint32_t width = r.U32();
    const std::uint32_t height = r.U32();
    return Checked(r, PictureFormat::Png, width, height);
}

std::optional<PictureHeader> ReadBmp(ByteReader& r)
{
    r.Skip(12);  // rest of the file header
    const std::uint32_t infoSize = r.U32Le();
    if (infoSize == kBmpCoreHeaderSize) {
        const std::uint32_t width = r.U16Le();
        const std::uint32_t height = r.U16Le();
        return Checked(r, PictureFormat::Bmp, width, height);
    }
    const auto width = static_cast<std::int32_t>(r.U32Le());
    const auto height = static_cast<std::int32_t>(r.U32Le());  // negative: rows top-down
    return Checked(r, PictureFormat::Bmp, width, std::llabs(static_cast<long long>(height)));
}

bool IsFrameMarker(std::uint32_t marker)
{
    // SOF0..SOF15, except DHT (C4), JPG (C8) and DAC (CC), which share the range.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool IsStandaloneMarker(std::uint32_t marker)
{
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
}

std::optional<PictureHeader> ReadJpeg(ByteReader& r)
{
    // Walk the segments up to the frame header; each step consumes at least two bytes.
    while (r.ok() && !r.AtEnd()) {
        if (r.U8() != 0xFF)
            return std::nullopt;
        std::uint32_t marker = r.U8();
        while (marker == 0xFF && r.ok())  // fill bytes
            marker = r.U8();
        if (IsStandaloneMarker(marker))
            continue;
        if (marker == 0xD9 || marker == 0xDA)  // end of image or scan data before any frame
            return std::nullopt;
        const std::uint32_t length = r.U16();
        if (length < 2)
            return std::nullopt;
        if (IsFrameMarker(marker)) {
            r.Skip(1);  // sample precision
            const std::uint32_t height = r.U16();
            const std::uint32_t width = r.U16();
            return Checked(r, PictureFormat::Jpeg, width, height);
        }
        r.Skip(length - 2);
    }
    return std::nullopt;
}

}  // namespace

std::optional<PictureHeader> ReadPictureHeader(std::span<const std::uint8_t> bytes)
{
    ByteReader r(bytes);
    if (r.Matches(kPngSignature))
        return ReadPng(r);
    r = ByteReader(bytes);
    if (r.Matches(kJpegStart))
        return ReadJpeg(r);
    r = ByteReader(bytes);
    if (r.Matches(kBmpSignature))
        return ReadBmp(r);
    return std::nullopt;
}
