// What the box parser keeps of a HEIF file: the root "meta" box's items, their locations,
// references and associated properties. Byte ranges point into the file's buffer, which
// must outlive the model.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/heif/heif_error.h"

using FourCC = uint32_t;

constexpr FourCC MakeFourCC(const char (&code)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(code[3]));
}

struct HeifExtent {
  uint64_t offset = 0;
  uint64_t length = 0;  // 0: up to the end of the data it points into
};

// Where "iloc" says an item's bytes are.
enum class HeifConstruction : uint8_t { kFileOffset = 0, kIdatOffset = 1 };

struct HeifItem {
  uint32_t id = 0;
  FourCC type = 0;
  bool hidden = false;
  bool located = false;
  std::string contentType;      // "mime" items: the MIME type of their data
  std::string contentEncoding;  // "mime" items: empty, or how their data is compressed
  HeifConstruction construction = HeifConstruction::kFileOffset;
  uint64_t baseOffset = 0;
  std::vector<HeifExtent> extents;
  std::vector<uint16_t> propertyIndexes;  // 1-based into HeifFile::properties, in order
};

struct HeifReference {
  FourCC type = 0;
  uint32_t fromId = 0;
  std::vector<uint32_t> toIds;
};

struct HeifProperty {
  FourCC type = 0;
  std::span<const uint8_t> body;  // the box content after its header
};

struct HeifFile {
  std::span<const uint8_t> bytes;  // the whole file
  bool hasPrimary = false;
  uint32_t primaryId = 0;
  std::vector<HeifItem> items;  // in "iinf" order
  std::unordered_map<uint32_t, std::size_t> itemIndex;  // id -> position in items
  std::vector<HeifReference> references;
  std::vector<HeifProperty> properties;
  std::span<const uint8_t> idat;

  const HeifItem* FindItem(uint32_t id) const;
  HeifItem* FindItem(uint32_t id);
  // The byte ranges of an item's extents, in order; kDamaged when one lies outside the
  // file (or outside "idat").
  HeifError ItemExtents(const HeifItem& item, std::vector<std::span<const uint8_t>>& parts) const;
};

// Parses the file's "ftyp" and root "meta" boxes. Every item's extents must lie inside the
// file, as a file cut short fails here rather than when one of its items is read.
HeifError ParseHeifFile(std::span<const uint8_t> bytes, HeifFile& file);
