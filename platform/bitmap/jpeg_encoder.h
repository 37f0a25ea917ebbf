// JPEG encoding through libjpeg-turbo: baseline, quality 95, chroma halved both ways
// (4:2:0), accurate DCT, a JFIF header and nothing else (no EXIF, so no viewer turns the
// picture again).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

struct MallocFree {
    void operator()(std::uint8_t* bytes) const { std::free(bytes); }
};

// Encoded bytes in a malloc block, which release() hands to a caller that frees it.
struct JpegBytes {
    std::unique_ptr<std::uint8_t, MallocFree> data;
    std::size_t size = 0;
};

// Encodes width x height 8-bit blue, green, red pixels whose rows lie stride bytes apart.
// Empty data on failure (a side not positive, a stride shorter than a row, no memory).
JpegBytes EncodeBgrJpeg(const std::uint8_t* pixels, int width, int height, std::size_t stride);
