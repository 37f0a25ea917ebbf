#include "export/heic_metadata.h"

#include "export/exif_orientation.h"
#include "export/exif_reduction.h"
#include "export/heic_limits.h"

HeicMetadata ReadHeicMetadata(const CHeifReader& reader, uint32_t id) {
  HeicMetadata metadata;
  std::vector<uint32_t> items;
  std::vector<uint8_t> tiff;
  // A block too large for the JPEG's one segment (a camera's maker note and thumbnail) is
  // carried reduced, its orientation already reset.
  if (reader.GetMetadataItems(id, MakeFourCC("Exif"), "", items) == HeifError::kOk && !items.empty() &&
      reader.GetExif(items.front(), kMaxHeicExifItemBytes, tiff) == HeifError::kOk &&
      TakeExifOrientation(tiff, metadata.exifOrientation)) {
    metadata.exif = tiff.size() <= kMaxJpegExifBytes ? std::move(tiff) : ReduceExif(tiff, kMaxJpegExifBytes);
  }
  if (reader.GetMetadataItems(id, MakeFourCC("mime"), "application/rdf+xml", items) == HeifError::kOk &&
      !items.empty()) {
    reader.GetItemData(items.front(), kMaxJpegXmpBytes, metadata.xmp);
  }
  reader.GetIccProfile(id, metadata.icc);
  return metadata;
}
