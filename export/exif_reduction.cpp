#include "export/exif_reduction.h"

#include <algorithm>
#include <optional>
#include <set>

#include "export/tiff_numbers.h"

namespace {

enum class IfdKind { kZero, kExif, kGps, kInteroperability };

constexpr std::uint16_t kExifIfdTag = 0x8769;
constexpr std::uint16_t kGpsIfdTag = 0x8825;
constexpr std::uint16_t kInteroperabilityIfdTag = 0xA005;
constexpr std::uint16_t kSubIfdsTag = 0x014A;
constexpr std::uint16_t kMakerNoteTag = 0x927C;
constexpr std::uint16_t kLongType = 4;
constexpr std::uint16_t kIfdType = 13;
constexpr std::size_t kInlineBytes = 4;

// Bytes of one value of a TIFF field type; 0 for a type this rewriter does not know.
std::uint64_t TypeBytes(std::uint16_t type) {
  static constexpr std::uint8_t kBytes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
  return type < std::size(kBytes) ? kBytes[type] : 0;
}

// Offsets into the pictures of a TIFF file (strips, tiles, the JPEG thumbnail) and their
// sizes: an EXIF block rewritten without those pictures carries none of them.
bool PointsToPictureData(std::uint16_t tag) {
  switch (tag) {
    case 0x0111: case 0x0117: case 0x0144: case 0x0145: case 0x0201: case 0x0202: return true;
    default: return false;
  }
}

// The IFD a pointer tag leads to from an IFD; nullopt for a tag that is no pointer there.
std::optional<IfdKind> ChildKind(IfdKind parent, std::uint16_t tag) {
  if (parent == IfdKind::kZero && tag == kExifIfdTag) return IfdKind::kExif;
  if (parent == IfdKind::kZero && tag == kGpsIfdTag) return IfdKind::kGps;
  if (parent == IfdKind::kExif && tag == kInteroperabilityIfdTag) return IfdKind::kInteroperability;
  return std::nullopt;
}

bool IsPointerTag(std::uint16_t tag) {
  return tag == kExifIfdTag || tag == kGpsIfdTag || tag == kInteroperabilityIfdTag || tag == kSubIfdsTag;
}

// What a photo is kept for: its dates, camera, orientation and exposure (GPS is kept whole).
bool IsKeptTag(IfdKind ifd, std::uint16_t tag) {
  switch (ifd) {
    case IfdKind::kZero:
      return tag == 0x010F || tag == 0x0110 || tag == 0x0112 || tag == 0x0132;
    case IfdKind::kExif:
      switch (tag) {
        case 0x829A: case 0x829D: case 0x8822: case 0x8827: case 0x8830: case 0x8832:  // exposure, ISO
        case 0x9003: case 0x9004: case 0x9010: case 0x9011: case 0x9012:              // dates, time zones
        case 0x9201: case 0x9202: case 0x9204: case 0x9209: case 0x920A:              // exposure, flash, lens
        case 0x9290: case 0x9291: case 0x9292:                                        // subseconds
        case 0xA402: case 0xA403: case 0xA405: case 0xA433: case 0xA434:              // modes, lens
          return true;
        default:
          return false;
      }
    case IfdKind::kGps: return true;
    case IfdKind::kInteroperability: return false;
  }
  return false;
}

std::uint64_t Even(std::uint64_t bytes) { return bytes + (bytes & 1); }

struct Entry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::span<const std::uint8_t> value;  // its bytes, in the entry itself when 4 or fewer
  std::uint32_t valueOffset = 0;        // where a value of more than 4 bytes lay
  std::optional<std::size_t> child;     // a pointer entry: the IFD it points to
  bool dropped = false;

  bool Outside() const { return value.size() > kInlineBytes; }
};

struct Ifd {
  IfdKind kind;
  std::vector<Entry> entries;
};

// IFD0 and the IFDs it leads to, in the order they were read (a parent before its child).
class ExifModel {
 public:
  explicit ExifModel(const TiffNumbers& numbers) : m_numbers(numbers) {}

  bool Read() { return ReadIfd(m_numbers.Read(4, 4), IfdKind::kZero).has_value(); }
  std::vector<Ifd>& Ifds() { return m_ifds; }
  const std::vector<Ifd>& Ifds() const { return m_ifds; }

 private:
  std::optional<std::size_t> ReadIfd(std::uint32_t offset, IfdKind kind) {
    // An IFD read twice would be written twice; a pointer back to one read is a loop.
    if (offset < kTiffHeaderBytes || !m_read.insert(offset).second || !m_numbers.Fits(offset, 2)) {
      return std::nullopt;
    }
    const std::uint32_t count = m_numbers.Read(offset, 2);
    if (!m_numbers.Fits(offset + 2ull, std::uint64_t{count} * kTiffEntryBytes)) return std::nullopt;
    const std::size_t index = m_ifds.size();
    m_ifds.push_back({kind, {}});
    for (std::uint32_t i = 0; i < count; ++i) {
      if (std::optional<Entry> entry = ReadEntry(offset + 2 + i * kTiffEntryBytes, kind)) {
        m_ifds[index].entries.push_back(*entry);
      }
    }
    return index;
  }

  std::optional<Entry> ReadEntry(std::size_t at, IfdKind kind) {
    Entry entry;
    entry.tag = static_cast<std::uint16_t>(m_numbers.Read(at, 2));
    entry.type = static_cast<std::uint16_t>(m_numbers.Read(at + 2, 2));
    entry.count = m_numbers.Read(at + 4, 4);
    const std::uint64_t bytes = TypeBytes(entry.type) * entry.count;  // at most 8 x (2^32 - 1)
    if (TypeBytes(entry.type) == 0 || PointsToPictureData(entry.tag)) return std::nullopt;
    if (bytes <= kInlineBytes) {
      entry.value = m_numbers.Bytes().subspan(at + 8, bytes);
    } else {
      entry.valueOffset = m_numbers.Read(at + 8, 4);
      if (!m_numbers.Fits(entry.valueOffset, bytes)) return std::nullopt;
      entry.value = m_numbers.Bytes().subspan(entry.valueOffset, bytes);
    }
    if (!IsPointerTag(entry.tag)) return entry;
    const std::optional<IfdKind> child = ChildKind(kind, entry.tag);
    if (!child || (entry.type != kLongType && entry.type != kIfdType) || entry.count != 1) return std::nullopt;
    entry.child = ReadIfd(m_numbers.Read(at + 8, 4), *child);
    if (!entry.child) return std::nullopt;
    return entry;
  }

  const TiffNumbers& m_numbers;
  std::vector<Ifd> m_ifds;
  std::set<std::uint32_t> m_read;
};

std::uint32_t KeptEntries(const Ifd& ifd) {
  return static_cast<std::uint32_t>(
      std::count_if(ifd.entries.begin(), ifd.entries.end(), [](const Entry& e) { return !e.dropped; }));
}

// The entry count, the entries and the next IFD's offset.
std::uint64_t IfdBytes(const Ifd& ifd) { return 2 + kTiffEntryBytes * std::uint64_t{KeptEntries(ifd)} + 4; }

// Where a maker note kept in place lies, or none.
struct FixedValue {
  const Entry* entry = nullptr;
  std::uint64_t Start() const { return entry ? entry->valueOffset : 0; }
  std::uint64_t End() const { return entry ? entry->valueOffset + entry->value.size() : 0; }
};

// The IFDs and the values outside their entries, written one after the other (the fixed
// maker note apart): their bytes.
std::uint64_t RunBytes(const ExifModel& model, const FixedValue& fixed) {
  std::uint64_t bytes = 0;
  for (const Ifd& ifd : model.Ifds()) {
    bytes += IfdBytes(ifd);
    for (const Entry& entry : ifd.entries) {
      if (!entry.dropped && entry.Outside() && &entry != fixed.entry) bytes += Even(entry.value.size());
    }
  }
  return bytes;
}

// Where the run of IFDs and values starts: right after the header, or after the fixed maker
// note when it does not fit before it; nullopt when the block would be larger than maxBytes.
std::optional<std::uint64_t> RunStart(const ExifModel& model, const FixedValue& fixed, std::size_t maxBytes) {
  const std::uint64_t run = RunBytes(model, fixed);
  if (!fixed.entry) {
    return kTiffHeaderBytes + run <= maxBytes ? std::optional<std::uint64_t>(kTiffHeaderBytes) : std::nullopt;
  }
  if (fixed.Start() < kTiffHeaderBytes || fixed.End() > maxBytes) return std::nullopt;
  if (kTiffHeaderBytes + run <= fixed.Start()) return kTiffHeaderBytes;
  const std::uint64_t after = Even(fixed.End());
  return after + run <= maxBytes ? std::optional<std::uint64_t>(after) : std::nullopt;
}

std::vector<std::uint8_t> Write(const ExifModel& model, bool bigEndian, const FixedValue& fixed,
                                std::uint64_t runStart) {
  // Offsets first: a pointer entry needs the offset of an IFD written after it.
  const std::vector<Ifd>& ifds = model.Ifds();
  std::vector<std::uint64_t> ifdOffsets(ifds.size());
  std::vector<std::vector<std::uint64_t>> valueOffsets(ifds.size());
  std::uint64_t end = runStart;
  for (std::size_t i = 0; i < ifds.size(); ++i) {
    ifdOffsets[i] = end;
    end += IfdBytes(ifds[i]);
    for (const Entry& entry : ifds[i].entries) {
      std::uint64_t offset = 0;
      if (&entry == fixed.entry) {
        offset = fixed.Start();
      } else if (!entry.dropped && entry.Outside()) {
        offset = end;
        end += Even(entry.value.size());
      }
      valueOffsets[i].push_back(offset);
    }
  }
  std::vector<std::uint8_t> out(std::max(end, fixed.End()), 0);
  const auto put = [&](std::uint64_t at, std::uint32_t value, int bytes) {
    WriteTiffNumber(out, static_cast<std::size_t>(at), value, bytes, bigEndian);
  };
  out[0] = out[1] = bigEndian ? 'M' : 'I';
  put(2, 42, 2);
  put(4, static_cast<std::uint32_t>(ifdOffsets.front()), 4);
  for (std::size_t i = 0; i < ifds.size(); ++i) {
    std::uint64_t at = ifdOffsets[i];
    put(at, KeptEntries(ifds[i]), 2);
    at += 2;
    for (std::size_t e = 0; e < ifds[i].entries.size(); ++e) {
      const Entry& entry = ifds[i].entries[e];
      if (entry.dropped) continue;
      put(at, entry.tag, 2);
      put(at + 2, entry.type, 2);
      put(at + 4, entry.count, 4);
      if (entry.child) {
        put(at + 8, static_cast<std::uint32_t>(ifdOffsets[*entry.child]), 4);
      } else if (entry.Outside()) {
        put(at + 8, static_cast<std::uint32_t>(valueOffsets[i][e]), 4);
        const auto to = out.begin() + static_cast<std::ptrdiff_t>(valueOffsets[i][e]);
        std::copy(entry.value.begin(), entry.value.end(), to);
      } else {
        std::copy(entry.value.begin(), entry.value.end(), out.begin() + static_cast<std::ptrdiff_t>(at + 8));
      }
      at += kTiffEntryBytes;
    }
    // The next IFD's offset stays 0: IFD1 is never written.
  }
  return out;
}

Entry* FindMakerNote(ExifModel& model) {
  for (Ifd& ifd : model.Ifds()) {
    if (ifd.kind != IfdKind::kExif) continue;
    for (Entry& entry : ifd.entries) {
      if (entry.tag == kMakerNoteTag && entry.Outside()) return &entry;
    }
  }
  return nullptr;
}

// Drops the largest values outside their entries, kept tags and pointers apart, until the
// run fits after the header; false when it still does not.
bool DropLargestValues(ExifModel& model, std::size_t maxBytes) {
  std::vector<Entry*> candidates;
  for (Ifd& ifd : model.Ifds()) {
    for (Entry& entry : ifd.entries) {
      if (!entry.dropped && entry.Outside() && !entry.child && !IsKeptTag(ifd.kind, entry.tag)) {
        candidates.push_back(&entry);
      }
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Entry* a, const Entry* b) { return a->value.size() > b->value.size(); });
  std::uint64_t bytes = kTiffHeaderBytes + RunBytes(model, {});
  for (Entry* entry : candidates) {
    if (bytes <= maxBytes) break;
    entry->dropped = true;
    bytes -= kTiffEntryBytes + Even(entry->value.size());
  }
  return bytes <= maxBytes;
}

}  // namespace

std::vector<std::uint8_t> ReduceExif(std::span<const std::uint8_t> tiff, std::size_t maxBytes) {
  const std::optional<TiffNumbers> numbers = TiffNumbers::Open(tiff);
  if (!numbers) return {};
  ExifModel model(*numbers);
  if (!model.Read()) return {};
  if (Entry* makerNote = FindMakerNote(model)) {
    const FixedValue fixed{makerNote};
    if (const auto start = RunStart(model, fixed, maxBytes)) {
      return Write(model, numbers->BigEndian(), fixed, *start);
    }
    makerNote->dropped = true;
  }
  if (const auto start = RunStart(model, {}, maxBytes)) return Write(model, numbers->BigEndian(), {}, *start);
  if (!DropLargestValues(model, maxBytes)) return {};
  return Write(model, numbers->BigEndian(), {}, kTiffHeaderBytes);
}
