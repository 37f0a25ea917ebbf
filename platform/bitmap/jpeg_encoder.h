// JPEG encoding through libjpeg-turbo: baseline, quality 95, chroma halved both ways
// (4:2:0), accurate DCT, a JFIF header, then the metadata the caller gives (the encoder
// writes no EXIF of its own, so nothing turns the picture again).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

struct MallocFree {
    void operator()(std::uint8_t* bytes) const { std::free(bytes); }
};

// Encoded bytes in a malloc block, which release() hands to a caller that frees it.
struct JpegBytes {
    std::unique_ptr<std::uint8_t, MallocFree> data;
    std::size_t size = 0;
};

// What the JPEG carries after its JFIF header. Each part that does not fit its marker
// segments is left out: EXIF (a TIFF block) in APP1 "Exif", at most kMaxJpegExifBytes; an
// XMP packet in APP1, at most kMaxJpegXmpBytes; an ICC profile in up to 255 APP2 chunks.
struct JpegMetadata {
    std::span<const std::uint8_t> exif;
    std::span<const std::uint8_t> xmp;
    std::span<const std::uint8_t> icc;
};

inline constexpr std::size_t kMaxJpegExifBytes = 65527;  // a segment's 65533 less "Exif\0\0"
inline constexpr std::size_t kMaxJpegXmpBytes = 65502;   // Adobe's ceiling for a packet in one segment

// Encodes width x height 8-bit blue, green, red pixels whose rows lie stride bytes apart.
// Empty data on failure (a side not positive, a stride shorter than a row, no memory).
JpegBytes EncodeBgrJpeg(const std::uint8_t* pixels, int width, int height, std::size_t stride,
                        const JpegMetadata& metadata = {});
