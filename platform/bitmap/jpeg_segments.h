// The marker segments that carry a JPEG's metadata after its JFIF header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/bitmap/jpeg_encoder.h"

// APP1 "Exif", APP1 XMP and the APP2 "ICC_PROFILE" chunks, in that order; a part that does
// not fit is left out.
std::vector<std::uint8_t> JpegMetadataSegments(const JpegMetadata& metadata);
// Bytes of the SOI marker and, when one follows it, the JFIF APP0 segment: where the
// metadata segments go. 0 when the data does not start with SOI.
std::size_t JpegHeaderBytes(std::span<const std::uint8_t> jpeg);
