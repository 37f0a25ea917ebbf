// Ceilings of the HEIC converter, so a hostile file cannot take all memory.
#pragma once

#include <cstdint>

// Decoded pixels of one picture, grid canvases included (a 12-megapixel photo uses 12.4).
inline constexpr uint64_t kMaxHeicPicturePixels = 200'000'000;
// An "Exif" item read for its orientation and its JPEG copy; phones write a few KiB, cameras
// with a maker note and a thumbnail a few hundred, and a JPEG carries 64 (export/exif_reduction.h).
inline constexpr uint64_t kMaxHeicExifItemBytes = 1 << 20;
