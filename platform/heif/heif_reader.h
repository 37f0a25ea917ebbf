// A HEIF reader of our own: opens a file from a path or memory and answers what the HEIC
// converter asks of the container (file information, grid items, thumbnails, the primary
// item, grid layout, the transforms that show a picture upright, an item's coded data with
// its decoder configuration, and the metadata that describes a picture: EXIF, XMP and its
// colour profile). It decodes nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/heif/heif_file.h"

// File-level feature bits of HeifFileInformation::fileFeatures.
inline constexpr uint32_t kHeifFileHasSingleImage = 1;      // exactly one master image
inline constexpr uint32_t kHeifFileHasImageCollection = 2;  // two or more master images
inline constexpr uint32_t kHeifFileHasRootMeta = 8;
// Bits of HeifFileInformation::rootMetaFeatures.
inline constexpr uint32_t kHeifMetaHasThumbnails = 8;

struct HeifFileInformation {
  uint32_t fileFeatures = 0;
  uint32_t rootMetaFeatures = 0;
};

struct HeifGrid {
  uint32_t rows = 0;
  uint32_t columns = 0;
  uint32_t outputWidth = 0;
  uint32_t outputHeight = 0;
  std::vector<uint32_t> tileIds;  // row by row, rows x columns of them
};

// The "clap" fractions: the kept width and height and the offset of the kept centre from
// the picture's centre.
struct HeifCleanAperture {
  uint32_t widthN = 0, widthD = 0;
  uint32_t heightN = 0, heightD = 0;
  int32_t horizontalOffsetN = 0;
  uint32_t horizontalOffsetD = 0;
  int32_t verticalOffsetN = 0;
  uint32_t verticalOffsetD = 0;
};

enum class HeifTransformType { kCleanAperture, kRotation, kMirror };

// One transformative property, applied in association order to show the picture.
struct HeifTransform {
  HeifTransformType type = HeifTransformType::kRotation;
  int anticlockwiseDegrees = 0;  // kRotation: 0, 90, 180 or 270
  // kMirror: "imir" axis 1 swaps left and right, axis 0 top and bottom (as the reference
  // decoder and the phones read it).
  bool mirrorLeftRight = false;
  HeifCleanAperture aperture;    // kCleanAperture
};

class CHeifReader {
 public:
  // Reads the whole file (at most kMaxHeifFileBytes) at a UTF-8 path.
  HeifError Open(const std::string& path);
  // Reads from memory the caller keeps valid for the reader's life; nothing is copied.
  HeifError Open(std::span<const uint8_t> bytes);

  HeifError GetFileInformation(HeifFileInformation& information) const;
  // Ids of the items of a type, in item order.
  HeifError GetItemsOfType(FourCC type, std::vector<uint32_t>& ids) const;
  // Ids of the items that reference an item with a reference type ("thmb": its thumbnails).
  HeifError GetReferencingItems(uint32_t id, FourCC referenceType,
                                std::vector<uint32_t>& ids) const;
  HeifError GetPrimaryItem(uint32_t& id) const;
  // Shown pictures: "hvc1", "avc1" and "grid" items that are not hidden and are neither a
  // thumbnail nor an auxiliary image of another item, in item order.
  HeifError GetMasterImages(std::vector<uint32_t>& ids) const;
  HeifError GetItemType(uint32_t id, FourCC& type) const;
  // The item's "ispe" size.
  HeifError GetImageSize(uint32_t id, uint32_t& width, uint32_t& height) const;
  HeifError GetGrid(uint32_t id, HeifGrid& grid) const;
  HeifError GetTransforms(uint32_t id, std::vector<HeifTransform>& transforms) const;
  // An "hvc1" item as one stream with start codes: the "hvcC" parameter sets, then the
  // coded picture. At most kMaxHeifItemDataBytes.
  HeifError GetCodedData(uint32_t id, std::vector<uint8_t>& data) const;

  // Ids of the metadata items that describe an item (their "cdsc" reference names it) and
  // are of the type; of type "mime", only those of that content type stored uncompressed.
  // In reference order.
  HeifError GetMetadataItems(uint32_t id, FourCC type, std::string_view contentType,
                             std::vector<uint32_t>& ids) const;
  // An item's bytes, its extents joined; kLimitExceeded, before anything is copied, when
  // they are more than maxBytes.
  HeifError GetItemData(uint32_t id, uint64_t maxBytes, std::vector<uint8_t>& data) const;
  // The TIFF block (header and IFDs) of an "Exif" item of at most maxBytes, without the
  // offset field and the bytes it skips.
  HeifError GetExif(uint32_t id, uint64_t maxBytes, std::vector<uint8_t>& tiff) const;
  // The ICC profile of the item's "colr" property of colour type "prof" or "rICC", as a view
  // into the file; kNoSuchItem when it has none ("nclx" carries no profile).
  HeifError GetIccProfile(uint32_t id, std::span<const uint8_t>& profile) const;

 private:
  HeifError ReadItemData(const HeifItem& item, uint64_t maxBytes, std::vector<uint8_t>& data) const;
  const HeifProperty* FindProperty(const HeifItem& item, FourCC type) const;

  std::vector<uint8_t> m_ownedBytes;
  HeifFile m_file;
  bool m_open = false;
};
