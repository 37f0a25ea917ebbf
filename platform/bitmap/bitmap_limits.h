// Size limits of bitmaps and of the pictures decoded into them. Pictures come from device
// backups and are not trusted: their declared size is checked before anything is allocated.
#pragma once

#include <cstddef>
#include <cstdint>

// Longest side of any bitmap; keeps stride and size arithmetic far from overflow.
constexpr int kMaxBitmapSide = 32768;
// Most pixels a picture may declare (about 480 MB as BGRA); the largest phone photos have
// about a tenth of it.
constexpr std::int64_t kMaxPicturePixels = 120'000'000;
// Largest encoded picture decoded, or picture file read into memory.
constexpr std::size_t kMaxPictureBytes = 256u * 1024 * 1024;
