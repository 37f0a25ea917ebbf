// The format and size a picture declares in its header, read before any decoding so that
// oversized pictures are refused before memory is spent on them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

enum class PictureFormat { Jpeg, Png, Bmp };

struct PictureHeader {
    PictureFormat format;
    std::int64_t width;
    std::int64_t height;
};

// The header of a JPEG, PNG or BMP picture; nothing for other or cut-off data.
std::optional<PictureHeader> ReadPictureHeader(std::span<const std::uint8_t> bytes);
