/*
 * Answers container questions about one HEIF file: Open parses it once into m_file, and the const
 * getters only read from it afterwards. Opening from a path keeps the bytes in m_ownedBytes, so
 * the spans in m_file point into the reader's own buffer; opening from memory points them into the
 * caller's buffer. Each public getter first checks m_open, which is true only after a successful
 * parse, then finds items through HeifFile::FindItem, scans the flat reference list, or walks an
 * item's 1-based property indexes. Item bytes are copied out through ReadItemData, which checks
 * the total against a limit before copying anything.
 */
#include "platform/heif/heif_reader.h"

#include <algorithm>
#include <unordered_set>

#include "platform/files/regular_file.h"
#include "platform/heif/heif_limits.h"
#include "platform/heif/heif_properties.h"

namespace {

// Only these item types count as shown pictures; metadata items such as "Exif" or "mime" never
// become master images.
bool IsPictureType(FourCC type) {
  return type == MakeFourCC("hvc1") || type == MakeFourCC("avc1") || type == MakeFourCC("grid");
}

}  // namespace

HeifError CHeifReader::Open(const std::string& path) {
  // Reset first so that a failed reopen leaves the reader closed, and its getters answer
  // kCannotOpen instead of answering for the previous file.
  m_open = false;
  m_ownedBytes.clear();
  // The program's one opener of outside files: a FIFO or a link in place of the picture is
  // refused without waiting.
  const FileResult read = ReadWholeFile(path, kMaxHeifFileBytes, m_ownedBytes);
  // A file above kMaxHeifFileBytes is reported as a limit, kept apart from one that could not be
  // read.
  if (read.code == FileError::kTooLarge) return HeifError::kLimitExceeded;
  if (!read.ok()) return HeifError::kCannotOpen;
  // Parses the owned copy, so the spans in m_file stay valid until the next Open or the reader's
  // end.
  HeifError error = ParseHeifFile(m_ownedBytes, m_file);
  m_open = error == HeifError::kOk;
  return error;
}

HeifError CHeifReader::Open(std::span<const uint8_t> bytes) {
  // The owned copy is dropped; m_file now refers to the caller's bytes, which must outlive the
  // reader.
  m_ownedBytes.clear();
  HeifError error = ParseHeifFile(bytes, m_file);
  m_open = error == HeifError::kOk;
  return error;
}

HeifError CHeifReader::GetFileInformation(HeifFileInformation& information) const {
  if (!m_open) return HeifError::kCannotOpen;
  std::vector<uint32_t> masters;
  // The number of master images picks the single-image or collection bit, and zero masters sets
  // neither: one master gives 8 | 1 = 9, three give 8 | 2 = 10.
  GetMasterImages(masters);
  information.fileFeatures = kHeifFileHasRootMeta;
  if (masters.size() == 1) information.fileFeatures |= kHeifFileHasSingleImage;
  if (masters.size() >= 2) information.fileFeatures |= kHeifFileHasImageCollection;
  const bool hasThumbnails =
      std::any_of(m_file.references.begin(), m_file.references.end(),
                  [](const HeifReference& reference) { return reference.type == MakeFourCC("thmb"); });
  // Any "thmb" reference in the file sets the bit, whatever item it points at.
  information.rootMetaFeatures = hasThumbnails ? kHeifMetaHasThumbnails : 0;
  return HeifError::kOk;
}

HeifError CHeifReader::GetItemsOfType(FourCC type, std::vector<uint32_t>& ids) const {
  ids.clear();
  if (!m_open) return HeifError::kCannotOpen;
  for (const HeifItem& item : m_file.items) {
    if (item.type == type) ids.push_back(item.id);
  }
  return HeifError::kOk;
}

HeifError CHeifReader::GetReferencingItems(uint32_t id, FourCC referenceType,
                                           std::vector<uint32_t>& ids) const {
  ids.clear();
  if (!m_open) return HeifError::kCannotOpen;
  for (const HeifReference& reference : m_file.references) {
    if (reference.type != referenceType) continue;
    // One reference that lists id several times adds its from-item once; a from-item with two
    // references of the type is added twice.
    if (std::find(reference.toIds.begin(), reference.toIds.end(), id) != reference.toIds.end()) {
      ids.push_back(reference.fromId);
    }
  }
  return HeifError::kOk;
}

HeifError CHeifReader::GetPrimaryItem(uint32_t& id) const {
  if (!m_open) return HeifError::kCannotOpen;
  // A primary id that names no item counts as no primary.
  if (!m_file.hasPrimary || m_file.FindItem(m_file.primaryId) == nullptr) {
    return HeifError::kNoSuchItem;
  }
  id = m_file.primaryId;
  return HeifError::kOk;
}

HeifError CHeifReader::GetMasterImages(std::vector<uint32_t>& ids) const {
  ids.clear();
  if (!m_open) return HeifError::kCannotOpen;
  // Thumbnails and auxiliary images are the items that reference another by those types.
  std::unordered_set<uint32_t> dependent;
  for (const HeifReference& reference : m_file.references) {
    // Only the from-side of "thmb" and "auxl" is excluded; the picture they point at stays a
    // master.
    if (reference.type == MakeFourCC("thmb") || reference.type == MakeFourCC("auxl")) {
      dependent.insert(reference.fromId);
    }
  }
  for (const HeifItem& item : m_file.items) {
    // Hidden items such as grid tiles are dropped too, so a grid's tiles never appear beside the
    // grid.
    if (IsPictureType(item.type) && !item.hidden && !dependent.contains(item.id)) {
      ids.push_back(item.id);
    }
  }
  return HeifError::kOk;
}

HeifError CHeifReader::GetItemType(uint32_t id, FourCC& type) const {
  if (!m_open) return HeifError::kCannotOpen;
  const HeifItem* item = m_file.FindItem(id);
  if (item == nullptr) return HeifError::kNoSuchItem;
  type = item->type;
  return HeifError::kOk;
}

HeifError CHeifReader::GetImageSize(uint32_t id, uint32_t& width, uint32_t& height) const {
  if (!m_open) return HeifError::kCannotOpen;
  const HeifItem* item = m_file.FindItem(id);
  if (item == nullptr) return HeifError::kNoSuchItem;
  const HeifProperty* ispe = FindProperty(*item, MakeFourCC("ispe"));
  // An item without "ispe" has no known size, reported as kNoSuchItem rather than damage.
  if (ispe == nullptr) return HeifError::kNoSuchItem;
  return ParseImageSize(ispe->body, width, height);
}

HeifError CHeifReader::GetGrid(uint32_t id, HeifGrid& grid) const {
  if (!m_open) return HeifError::kCannotOpen;
  const HeifItem* item = m_file.FindItem(id);
  if (item == nullptr || item->type != MakeFourCC("grid")) return HeifError::kNoSuchItem;
  std::vector<uint8_t> payload;
  // The payload is copied out under the item-data ceiling before its fields are parsed.
  if (HeifError error = ReadItemData(*item, kMaxHeifItemDataBytes, payload); error != HeifError::kOk) {
    return error;
  }
  if (HeifError error = ParseGridLayout(payload, grid); error != HeifError::kOk) return error;
  grid.tileIds.clear();
  // Only the first "dimg" reference from the grid supplies tiles; any later one is ignored.
  for (const HeifReference& reference : m_file.references) {
    if (reference.fromId == id && reference.type == MakeFourCC("dimg")) {
      grid.tileIds = reference.toIds;
      break;
    }
  }
  // The product is taken in size_t; a 2 × 2 grid that names three tiles is kDamaged.
  if (grid.tileIds.size() != static_cast<std::size_t>(grid.rows) * grid.columns) {
    return HeifError::kDamaged;
  }
  return HeifError::kOk;
}

HeifError CHeifReader::GetTransforms(uint32_t id, std::vector<HeifTransform>& transforms) const {
  transforms.clear();
  if (!m_open) return HeifError::kCannotOpen;
  const HeifItem* item = m_file.FindItem(id);
  if (item == nullptr) return HeifError::kNoSuchItem;
  // Properties come in association order, which is the order the transforms apply in; properties
  // that are not transforms come back as kNoSuchItem and are skipped.
  for (uint16_t index : item->propertyIndexes) {
    HeifTransform transform;
    HeifError error = ParseTransform(m_file.properties[index - 1u], transform);
    if (error == HeifError::kNoSuchItem) continue;
    // A damaged transform fails the whole call, and the transforms gathered before it stay in the
    // vector.
    if (error != HeifError::kOk) return error;
    transforms.push_back(transform);
  }
  return HeifError::kOk;
}

HeifError CHeifReader::GetCodedData(uint32_t id, std::vector<uint8_t>& data) const {
  data.clear();
  if (!m_open) return HeifError::kCannotOpen;
  const HeifItem* item = m_file.FindItem(id);
  if (item == nullptr) return HeifError::kNoSuchItem;
  // Only HEVC items are turned into a stream: "avc1" and "grid" items give kUnsupported.
  if (item->type != MakeFourCC("hvc1")) return HeifError::kUnsupported;
  const HeifProperty* hvcc = FindProperty(*item, MakeFourCC("hvcC"));
  // An "hvc1" item without "hvcC" cannot be decoded, so this counts as damage rather than absence.
  if (hvcc == nullptr) return HeifError::kDamaged;
  std::vector<uint8_t> units;
  if (HeifError error = ReadItemData(*item, kMaxHeifItemDataBytes, units); error != HeifError::kOk) {
    return error;
  }
  unsigned lengthSize = 0;
  // The parameter sets go first and also yield the unit-length width needed to split the item
  // data.
  if (HeifError error = AppendHvccParameterSets(hvcc->body, data, lengthSize);
      error != HeifError::kOk) {
    return error;
  }
  // AppendUnit's cap covers the parameter sets and the picture's units together, so the joined
  // stream never exceeds kMaxHeifItemDataBytes.
  return AppendLengthPrefixedUnits(units, lengthSize, data);
}

HeifError CHeifReader::GetMetadataItems(uint32_t id, FourCC type, std::string_view contentType,
                                        std::vector<uint32_t>& ids) const {
  ids.clear();
  if (!m_open) return HeifError::kCannotOpen;
  for (const HeifReference& reference : m_file.references) {
    // The metadata item is the from-side of a "cdsc" reference whose targets include id.
    if (reference.type != MakeFourCC("cdsc") ||
        std::find(reference.toIds.begin(), reference.toIds.end(), id) == reference.toIds.end()) {
      continue;
    }
    const HeifItem* item = m_file.FindItem(reference.fromId);
    if (item == nullptr || item->type != type) continue;
    // Compressed data ("deflate") is not what the caller asked for.
    if (type == MakeFourCC("mime") &&
        (item->contentType != contentType || !item->contentEncoding.empty())) {
      continue;
    }
    ids.push_back(item->id);
  }
  return HeifError::kOk;
}

HeifError CHeifReader::GetItemData(uint32_t id, uint64_t maxBytes, std::vector<uint8_t>& data) const {
  data.clear();
  if (!m_open) return HeifError::kCannotOpen;
  const HeifItem* item = m_file.FindItem(id);
  if (item == nullptr) return HeifError::kNoSuchItem;
  // The caller's limit can lower the item-data ceiling but never raise it: asking for 1 GiB still
  // stops at 64 MiB.
  return ReadItemData(*item, std::min(maxBytes, kMaxHeifItemDataBytes), data);
}

HeifError CHeifReader::GetExif(uint32_t id, uint64_t maxBytes, std::vector<uint8_t>& tiff) const {
  tiff.clear();
  std::vector<uint8_t> payload;
  // GetItemData performs the open, lookup and size checks; on any failure tiff stays empty.
  if (HeifError error = GetItemData(id, maxBytes, payload); error != HeifError::kOk) return error;
  std::span<const uint8_t> block;
  if (HeifError error = ParseExifPayload(payload, block); error != HeifError::kOk) return error;
  // Copied because block points into payload, which is destroyed when this call returns.
  tiff.assign(block.begin(), block.end());
  return HeifError::kOk;
}

HeifError CHeifReader::GetIccProfile(uint32_t id, std::span<const uint8_t>& profile) const {
  profile = {};
  if (!m_open) return HeifError::kCannotOpen;
  const HeifItem* item = m_file.FindItem(id);
  if (item == nullptr) return HeifError::kNoSuchItem;
  // An item may carry an "nclx" and a "prof" box side by side.
  for (uint16_t index : item->propertyIndexes) {
    const HeifProperty& property = m_file.properties[index - 1u];
    if (property.type != MakeFourCC("colr")) continue;
    // The first "colr" that yields a profile wins, whatever its position among the item's
    // properties.
    if (ParseIccProfile(property.body, profile) == HeifError::kOk) return HeifError::kOk;
  }
  profile = {};
  // Phones may put the profile on the tiles only: a grid has its first tile's.
  HeifGrid grid;
  // A successful GetGrid guarantees rows × columns tiles, at least one, so front() has an element;
  // a first tile that is this grid again is never followed.
  if (item->type == MakeFourCC("grid") && GetGrid(id, grid) == HeifError::kOk &&
      grid.tileIds.front() != id) {
    const HeifItem* tile = m_file.FindItem(grid.tileIds.front());
    // A tile that is itself a grid is not followed, so the recursion goes at most one level deep.
    if (tile != nullptr && tile->type != MakeFourCC("grid")) return GetIccProfile(tile->id, profile);
  }
  return HeifError::kNoSuchItem;
}

HeifError CHeifReader::ReadItemData(const HeifItem& item, uint64_t maxBytes,
                                    std::vector<uint8_t>& data) const {
  data.clear();
  std::vector<std::span<const uint8_t>> parts;
  // The parts are views into the file or into "idat"; an extent that lies outside them is
  // kDamaged.
  if (HeifError error = m_file.ItemExtents(item, parts); error != HeifError::kOk) return error;
  uint64_t total = 0;
  // The total is compared before reserve, so an oversized item allocates and copies nothing.
  for (std::span<const uint8_t> part : parts) total += part.size();
  if (total > maxBytes) return HeifError::kLimitExceeded;
  data.reserve(static_cast<std::size_t>(total));
  for (std::span<const uint8_t> part : parts) data.insert(data.end(), part.begin(), part.end());
  return HeifError::kOk;
}

// Returns the first associated property of the type, in association order; the pointer into
// m_file.properties is valid until the next Open.
const HeifProperty* CHeifReader::FindProperty(const HeifItem& item, FourCC type) const {
  for (uint16_t index : item.propertyIndexes) {
    const HeifProperty& property = m_file.properties[index - 1u];
    if (property.type == type) return &property;
  }
  return nullptr;
}
