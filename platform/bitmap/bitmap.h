// A 32-bit bitmap in memory: rows of blue, green, red, alpha bytes, top row first. It owns
// its pixels and moves but does not copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class Bitmap {
public:
    static constexpr int kBytesPerPixel = 4;

    // A bitmap with every byte 0; empty when a side is not positive or above kMaxBitmapSide.
    static Bitmap Create(int width, int height);

    Bitmap() = default;
    Bitmap(Bitmap&&) noexcept = default;
    Bitmap& operator=(Bitmap&&) noexcept = default;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    bool Empty() const { return !m_pixels; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Bytes from one row to the next.
    int Stride() const { return m_width * kBytesPerPixel; }
    std::size_t SizeBytes() const { return static_cast<std::size_t>(Stride()) * m_height; }
    std::uint8_t* Pixels() { return m_pixels.get(); }
    const std::uint8_t* Pixels() const { return m_pixels.get(); }

private:
    std::unique_ptr<std::uint8_t[]> m_pixels;
    int m_width = 0;
    int m_height = 0;
};
