// CBitmap: a 32-bit BGRA picture in memory (premultiplied alpha, rows of width * 4 bytes),
// the form in which decoded pictures reach the UI library.
#pragma once

#include <cstdint>
#include <vector>

namespace DuiLib {

// Largest side of a bitmap the library accepts.
constexpr int kMaxBitmapSide = 16384;

struct CBitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    // An all-transparent bitmap; empty when a side is not in 1..kMaxBitmapSide.
    static CBitmap Create(int width, int height);
    bool IsEmpty() const { return width <= 0 || height <= 0; }
};

}  // namespace DuiLib
