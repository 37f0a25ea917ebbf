// The orientation tag of an EXIF block, read and reset in the copy the JPEG carries.
#pragma once

#include <cstdint>
#include <span>

// Reads the orientation (tag 0x0112 of IFD0) of a TIFF block in either byte order into
// orientation (1 to 8; 1 when there is none or its value is none of those) and writes 1 in
// its place, as the picture comes out turned already. False when the header, IFD0 or the
// tag's entry is damaged: then such a block is not to be trusted, and nothing is written.
bool TakeExifOrientation(std::span<std::uint8_t> tiff, int& orientation);
