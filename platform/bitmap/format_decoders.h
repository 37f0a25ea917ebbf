// The decoders behind DecodePicture, one per format. Each is handed bytes whose header was
// read and found within the limits, and gives a bitmap of exactly the size that header
// declares, or an empty one when the data is corrupt, disagrees with the header, or is of a
// kind the decoder does not read. Alpha is left as the picture has it.
#pragma once

#include "platform/bitmap/bitmap.h"
#include "platform/bitmap/picture_header.h"

#include <cstdint>
#include <span>

Bitmap DecodeJpeg(std::span<const std::uint8_t> bytes, const PictureHeader& header);
Bitmap DecodePng(std::span<const std::uint8_t> bytes, const PictureHeader& header);
// Always opaque.
Bitmap DecodeBmp(std::span<const std::uint8_t> bytes, const PictureHeader& header);
