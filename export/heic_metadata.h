// The metadata of a HEIC photo that its JPEG carries: EXIF, XMP and the colour profile,
// and the EXIF orientation, which turns a picture that has no rotation boxes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/bitmap/jpeg_encoder.h"
#include "platform/heif/heif_reader.h"

struct HeicMetadata {
  std::vector<uint8_t> exif;      // TIFF block, orientation reset to 1, reduced to fit the JPEG;
                                  // empty when none or damaged
  int exifOrientation = 1;        // as the photo's EXIF gave it, 1 to 8
  std::vector<uint8_t> xmp;       // XMP packet; empty when none or too large
  std::span<const uint8_t> icc;   // ICC profile, a view into the reader's file

  JpegMetadata ForJpeg() const { return {exif, xmp, icc}; }
};

// The metadata describing the picture item id (for a thumbnail, pass its photo's id). What
// is missing, damaged or too large is left out.
HeicMetadata ReadHeicMetadata(const CHeifReader& reader, uint32_t id);
