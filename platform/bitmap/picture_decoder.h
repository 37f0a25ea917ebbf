// Decoding pictures into bitmaps, and scaling bitmaps. Only JPEG, PNG and BMP are decoded:
// pictures come from device backups, and every further decoder is more untrusted code run.
#pragma once

#include "platform/bitmap/bitmap.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Decodes the picture into an opaque bitmap (alpha 255); transparent parts are laid on
// white. Empty on any failure: unknown format, more than kMaxPictureBytes, a declared size
// beyond the limits, corrupt data.
Bitmap DecodePicture(std::span<const std::uint8_t> bytes);

// A copy of the bitmap resized to width x height, averaging pixels when shrinking. Empty
// when the source is empty or the size is not one a bitmap can have.
Bitmap ScaleBitmap(const Bitmap& source, int width, int height);

// Reads the whole file at the UTF-8 path; false when it cannot be opened or read, or is
// larger than kMaxPictureBytes.
bool ReadPictureFile(const std::string& path, std::vector<std::uint8_t>& bytes);
