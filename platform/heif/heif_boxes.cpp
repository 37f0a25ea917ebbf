// Box parser for the parts of ISO/IEC 23008-12 the converter needs.
#include <algorithm>
#include <string_view>

#include "platform/binary/byte_reader.h"
#include "platform/heif/heif_file.h"
#include "platform/heif/heif_limits.h"

namespace {

// A box's type and a reader over its body alone, so a parser of the body cannot read into the next
// box.
struct BoxHeader {
  FourCC type = 0;
  ByteReader body;
};

// Reads the next box of a container. False at the end of the container or when the header
// is broken (then the container reader is marked failed).
bool NextBox(ByteReader& container, BoxHeader& box) {
  if (container.AtEnd() || !container.ok()) return false;
  const std::size_t start = container.Position();
  // The 32-bit size counts the header too; 1 means a 64-bit size follows the type.
  uint64_t size = container.U32();
  box.type = container.U32();
  if (size == 1) size = container.U64();
  // A "uuid" box carries a 16-byte extended type, which is counted as header.
  if (box.type == MakeFourCC("uuid")) container.Skip(16);
  const uint64_t headerSize = container.Position() - start;
  if (!container.ok()) return false;
  // Size 0 means the box runs to the end of its container.
  if (size == 0) size = headerSize + container.Remaining();
  // Rejects a size smaller than its own header, such as 4 with an 8-byte header, and a body longer
  // than what the container still holds.
  if (size < headerSize || size - headerSize > container.Remaining()) {
    container.Fail();
    return false;
  }
  // Sub moves the container past the body, so the next call starts at the next box.
  box.body = container.Sub(size - headerSize);
  return true;
}

// Version and flags of a full box.
struct FullBoxHeader {
  uint8_t version = 0;
  uint32_t flags = 0;
};

FullBoxHeader ReadFullBoxHeader(ByteReader& body) {
  uint32_t word = body.U32();
  // The high byte is the version and the low 24 bits are the flags: 0x01000001 gives version 1,
  // flags 1.
  return {static_cast<uint8_t>(word >> 24), word & 0xffffffu};
}

// Folds a reader's state into a result, for parsers that read all their fields first and check
// once.
HeifError Outcome(const ByteReader& body) {
  return body.ok() ? HeifError::kOk : HeifError::kDamaged;
}

// Brands are not checked: files from phones and tools list them loosely, and the "meta"
// box's handler says whether the file holds pictures.
HeifError ParseFtyp(ByteReader body) {
  // The compatible brands after these 8 bytes are left unread.
  body.Skip(8);  // major brand and minor version
  return Outcome(body);
}

HeifError ParseHdlr(ByteReader body) {
  ReadFullBoxHeader(body);
  body.Skip(4);  // pre_defined
  const FourCC handler = body.U32();
  if (!body.ok()) return HeifError::kDamaged;
  // Only a "pict" handler marks an image file; any other handler makes the file kNotHeif.
  return handler == MakeFourCC("pict") ? HeifError::kOk : HeifError::kNotHeif;
}

HeifError ParsePitm(ByteReader body, HeifFile& file) {
  const FullBoxHeader header = ReadFullBoxHeader(body);
  // Version 0 stores the primary item's id in 16 bits, later versions in 32.
  file.primaryId = header.version == 0 ? body.U16() : body.U32();
  file.hasPrimary = body.ok();
  return Outcome(body);
}

// A null-terminated string of a box; one the box's end cuts short ends there.
std::string_view ReadCString(ByteReader& body) {
  // A copy searches ahead, so body itself advances only by the text and its terminator: for
  // "ab\0c" the length is 2 and body ends just past the NUL.
  ByteReader probe = body;
  const bool terminated = probe.SkipPast(std::string_view("\0", 1));
  const std::size_t length = terminated ? probe.Position() - body.Position() - 1 : body.Remaining();
  const std::span<const uint8_t> text = body.Bytes(length);
  if (terminated) body.Skip(1);
  return {reinterpret_cast<const char*>(text.data()), text.size()};
}

HeifError ParseInfe(ByteReader body, HeifFile& file) {
  const FullBoxHeader header = ReadFullBoxHeader(body);
  // Versions 0 and 1 carry no item type, so such entries add no item and are not an error.
  if (header.version < 2) return HeifError::kOk;  // no item type: never a picture
  HeifItem item;
  item.id = header.version == 2 ? body.U16() : body.U32();
  body.Skip(2);  // protection index
  item.type = body.U32();
  // Bit 0 of the flags marks the item hidden.
  item.hidden = (header.flags & 1) != 0;
  if (!body.ok()) return HeifError::kDamaged;
  // Only "mime" items have the name, content type and optional encoding strings; the encoding is
  // read only when bytes remain.
  if (item.type == MakeFourCC("mime")) {
    ReadCString(body);  // item name
    item.contentType = ReadCString(body);
    if (!body.AtEnd()) item.contentEncoding = ReadCString(body);
  }
  // A duplicate item id makes the file damaged; itemIndex maps each id to its position in items,
  // which the push below fills.
  if (!file.itemIndex.emplace(item.id, file.items.size()).second) return HeifError::kDamaged;
  file.items.push_back(std::move(item));
  return HeifError::kOk;
}

HeifError ParseIinf(ByteReader body, HeifFile& file) {
  const FullBoxHeader header = ReadFullBoxHeader(body);
  // Version 0 counts entries in 16 bits, later versions in 32, and the count is capped before any
  // box is read.
  const uint32_t count = header.version == 0 ? body.U16() : body.U32();
  if (!body.ok()) return HeifError::kDamaged;
  if (count > kMaxHeifItems) return HeifError::kLimitExceeded;
  BoxHeader box;
  for (uint32_t i = 0; i < count; ++i) {
    if (!NextBox(body, box)) return HeifError::kDamaged;
    // Boxes other than "infe" still use up one of the counted entries.
    if (box.type != MakeFourCC("infe")) continue;
    if (HeifError error = ParseInfe(box.body, file); error != HeifError::kOk) return error;
  }
  return Outcome(body);
}

// Widths of the "iloc" fields; the format has 0, 4 and 8, and 1 and 2 are read as well.
bool IsIlocFieldWidth(unsigned bytes) {
  // A width comes from a 4-bit field holding 0 to 15, so 3, 5 to 7 and 9 to 15 are rejected.
  return bytes == 0 || bytes == 1 || bytes == 2 || bytes == 4 || bytes == 8;
}

HeifError ParseIloc(ByteReader body, HeifFile& file) {
  const FullBoxHeader header = ReadFullBoxHeader(body);
  if (header.version > 2) return HeifError::kUnsupported;
  // Two bytes of 4-bit widths: a first byte of 0x44 gives 4-byte offsets and 4-byte lengths, and
  // the high half of the second byte gives the base-offset width.
  const uint8_t sizes = body.U8();
  const uint8_t moreSizes = body.U8();
  const unsigned offsetSize = sizes >> 4;
  const unsigned lengthSize = sizes & 0xf;
  const unsigned baseOffsetSize = moreSizes >> 4;
  // Version 0 has no extent index, so the low half of the second byte is ignored there.
  const unsigned indexSize = header.version == 0 ? 0 : (moreSizes & 0xf);
  const uint32_t count = header.version < 2 ? body.U16() : body.U32();
  if (!body.ok() || !IsIlocFieldWidth(offsetSize) || !IsIlocFieldWidth(lengthSize) ||
      !IsIlocFieldWidth(baseOffsetSize) || !IsIlocFieldWidth(indexSize)) {
    return HeifError::kDamaged;
  }
  if (count > kMaxHeifItems) return HeifError::kLimitExceeded;
  for (uint32_t i = 0; i < count && body.ok(); ++i) {
    const uint32_t id = header.version < 2 ? body.U16() : body.U32();
    uint8_t construction = 0;
    // Versions 1 and 2 keep the construction method in the low 4 bits of a 16-bit field.
    if (header.version >= 1) construction = body.U16() & 0xf;
    body.Skip(2);  // data reference index: 0 means this file
    const uint64_t baseOffset = body.UIntOfSize(baseOffsetSize);
    const uint16_t extentCount = body.U16();
    // The cap is checked before any extent is read, which bounds the growth of the vector.
    if (extentCount > kMaxHeifExtentsPerItem) return HeifError::kLimitExceeded;
    std::vector<HeifExtent> extents;
    for (uint16_t e = 0; e < extentCount && body.ok(); ++e) {
      // The extent index is read only to move past it.
      body.UIntOfSize(indexSize);
      HeifExtent extent;
      extent.offset = body.UIntOfSize(offsetSize);
      extent.length = body.UIntOfSize(lengthSize);
      extents.push_back(extent);
    }
    if (!body.ok()) return HeifError::kDamaged;
    HeifItem* item = file.FindItem(id);
    if (item == nullptr) continue;  // location of an item without a type
    // A second location for the same item makes the file damaged, and only construction methods 0
    // and 1 are taken.
    if (item->located) return HeifError::kDamaged;
    if (construction > 1) return HeifError::kUnsupported;
    item->located = true;
    item->construction = static_cast<HeifConstruction>(construction);
    item->baseOffset = baseOffset;
    item->extents = std::move(extents);
  }
  return Outcome(body);
}

HeifError ParseIref(ByteReader body, HeifFile& file) {
  const FullBoxHeader header = ReadFullBoxHeader(body);
  BoxHeader box;
  while (NextBox(body, box)) {
    HeifReference reference;
    reference.type = box.type;
    // Each child box is one reference whose type is the box type; ids are 16 bits in version 0 and
    // 32 bits after it.
    reference.fromId = header.version == 0 ? box.body.U16() : box.body.U32();
    const uint16_t count = box.body.U16();
    for (uint16_t i = 0; i < count && box.body.ok(); ++i) {
      reference.toIds.push_back(header.version == 0 ? box.body.U16() : box.body.U32());
    }
    if (!box.body.ok()) return HeifError::kDamaged;
    // Bytes left in a child box after its listed ids are ignored.
    file.references.push_back(std::move(reference));
  }
  return Outcome(body);
}

HeifError ParseIpco(ByteReader body, HeifFile& file) {
  BoxHeader box;
  while (NextBox(body, box)) {
    // The cap is checked before each push, so at most kMaxHeifProperties are stored.
    if (file.properties.size() >= kMaxHeifProperties) return HeifError::kLimitExceeded;
    // Only each property's type and raw body are kept; the body points into the file's bytes.
    file.properties.push_back({box.type, box.body.Bytes(box.body.Remaining())});
  }
  return Outcome(body);
}

HeifError ParseIpma(ByteReader body, HeifFile& file) {
  const FullBoxHeader header = ReadFullBoxHeader(body);
  const uint32_t count = body.U32();
  if (!body.ok()) return HeifError::kDamaged;
  if (count > kMaxHeifItems) return HeifError::kLimitExceeded;
  for (uint32_t i = 0; i < count && body.ok(); ++i) {
    const uint32_t id = header.version < 1 ? body.U16() : body.U32();
    const uint8_t associations = body.U8();
    std::vector<uint16_t> indexes;
    for (uint8_t a = 0; a < associations && body.ok(); ++a) {
      // Flag bit 0 selects 15-bit indexes, otherwise 7-bit; the top bit is masked off, so the byte
      // 0x83 gives index 3.
      const uint16_t index = (header.flags & 1) ? (body.U16() & 0x7fff) : (body.U8() & 0x7f);
      if (index == 0) continue;  // no property
      // Indexes count properties from 1, so the highest valid index equals properties.size(). An
      // "ipma" read before its "ipco" finds no properties and fails here for any nonzero index.
      if (index > file.properties.size()) return HeifError::kDamaged;
      indexes.push_back(index);
    }
    if (!body.ok()) return HeifError::kDamaged;
    HeifItem* item = file.FindItem(id);
    // The associations of an id with no item are read and dropped.
    if (item == nullptr) continue;
    item->propertyIndexes.insert(item->propertyIndexes.end(), indexes.begin(), indexes.end());
  }
  return Outcome(body);
}

HeifError ParseIprp(ByteReader body, HeifFile& file) {
  BoxHeader box;
  // "ipco" comes before the "ipma" boxes that point into it.
  while (NextBox(body, box)) {
    HeifError error = HeifError::kOk;
    // Other child boxes are skipped.
    if (box.type == MakeFourCC("ipco")) error = ParseIpco(box.body, file);
    if (box.type == MakeFourCC("ipma")) error = ParseIpma(box.body, file);
    if (error != HeifError::kOk) return error;
  }
  return Outcome(body);
}

HeifError ParseMeta(ByteReader body, HeifFile& file) {
  ReadFullBoxHeader(body);
  BoxHeader box;
  // Item boxes are parsed in dependency order: "iinf" makes the items the others refer to.
  std::vector<BoxHeader> children;
  bool sawHandler = false;
  // The handler is checked as soon as it is met, and every child, the handler included, is kept
  // for the ordered pass below.
  while (NextBox(body, box)) {
    if (box.type == MakeFourCC("hdlr")) {
      if (HeifError error = ParseHdlr(box.body); error != HeifError::kOk) return error;
      sawHandler = true;
    }
    children.push_back(box);
  }
  if (!body.ok()) return HeifError::kDamaged;
  if (!sawHandler) return HeifError::kNotHeif;
  // find_if takes the first box of each type, so a repeated box is never parsed.
  const FourCC order[] = {MakeFourCC("iinf"), MakeFourCC("pitm"), MakeFourCC("idat"),
                          MakeFourCC("iloc"), MakeFourCC("iref"), MakeFourCC("iprp")};
  for (FourCC type : order) {
    auto child = std::find_if(children.begin(), children.end(),
                              [type](const BoxHeader& candidate) { return candidate.type == type; });
    if (child == children.end()) continue;
    HeifError error = HeifError::kOk;
    switch (type) {
      case MakeFourCC("iinf"): error = ParseIinf(child->body, file); break;
      case MakeFourCC("pitm"): error = ParsePitm(child->body, file); break;
      case MakeFourCC("iloc"): error = ParseIloc(child->body, file); break;
      case MakeFourCC("iref"): error = ParseIref(child->body, file); break;
      case MakeFourCC("iprp"): error = ParseIprp(child->body, file); break;
      // "idat" is the only type in the order list left for the default case, and its whole body
      // becomes the item data area.
      default: file.idat = child->body.Bytes(child->body.Remaining()); break;
    }
    if (error != HeifError::kOk) return error;
  }
  // Checks the extents of every located item up front, so an extent outside the file or "idat"
  // fails the parse instead of a later read.
  std::vector<std::span<const uint8_t>> parts;
  for (const HeifItem& item : file.items) {
    if (!item.located) continue;
    if (HeifError error = file.ItemExtents(item, parts); error != HeifError::kOk) return error;
  }
  return HeifError::kOk;
}

// The bytes [offset, offset + length) of a range, length 0 meaning "to its end"; false when
// they do not lie inside it.
bool SliceOf(std::span<const uint8_t> range, uint64_t offset, uint64_t length,
             std::span<const uint8_t>& slice) {
  // offset may equal the size, which leaves an empty rest: with a 100-byte range and offset 90,
  // length 0 gives 10 bytes and length 20 gives false.
  if (offset > range.size()) return false;
  const uint64_t available = range.size() - offset;
  if (length == 0) length = available;
  if (length > available) return false;
  slice = range.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
  return true;
}

}  // namespace

HeifError HeifFile::ItemExtents(const HeifItem& item,
                                std::vector<std::span<const uint8_t>>& parts) const {
  parts.clear();
  if (!item.located) return HeifError::kDamaged;
  // Items built from "idat" offsets read from the "idat" body, and all others read from the whole
  // file.
  const std::span<const uint8_t> source =
      item.construction == HeifConstruction::kIdatOffset ? idat : bytes;
  for (const HeifExtent& extent : item.extents) {
    std::span<const uint8_t> slice;
    // Refuses a base offset plus an extent offset that would wrap past 64 bits, before any
    // slicing.
    if (extent.offset > UINT64_MAX - item.baseOffset ||
        !SliceOf(source, item.baseOffset + extent.offset, extent.length, slice)) {
      return HeifError::kDamaged;
    }
    parts.push_back(slice);
  }
  return HeifError::kOk;
}

const HeifItem* HeifFile::FindItem(uint32_t id) const {
  auto found = itemIndex.find(id);
  // itemIndex holds positions in items, so the pointer stays valid only while items is not
  // resized.
  return found == itemIndex.end() ? nullptr : &items[found->second];
}

HeifItem* HeifFile::FindItem(uint32_t id) {
  auto found = itemIndex.find(id);
  return found == itemIndex.end() ? nullptr : &items[found->second];
}

HeifError ParseHeifFile(std::span<const uint8_t> bytes, HeifFile& file) {
  // Starts from an empty HeifFile, so nothing from an earlier parse survives; the spans stored in
  // file point into bytes, which must outlive it.
  file = HeifFile{};
  file.bytes = bytes;
  ByteReader top(bytes);
  BoxHeader box;
  // The first box of the file must be "ftyp".
  if (!NextBox(top, box) || box.type != MakeFourCC("ftyp")) return HeifError::kNotHeif;
  if (HeifError error = ParseFtyp(box.body); error != HeifError::kOk) return error;
  // Boxes after "meta" (typically "mdat") may be cut short: item data is checked on reading.
  while (NextBox(top, box)) {
    // The first "meta" box decides the result, and boxes after it are never read.
    if (box.type == MakeFourCC("meta")) return ParseMeta(box.body, file);
  }
  // With no "meta" box, a clean end means the file is not an image file, while a broken header
  // means it is damaged.
  return top.ok() ? HeifError::kNotHeif : HeifError::kDamaged;
}
