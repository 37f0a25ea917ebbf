// Writes TIFF blocks (EXIF) for the converter's tests the way cameras lay them out: the
// header, then each IFD followed by its values, IFD0 first and IFD1 last, then the data
// that IFD1's thumbnail offset names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tiff_test {

using Bytes = std::vector<uint8_t>;

inline constexpr uint16_t kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kUndefined = 7;

struct Field {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  Bytes value;       // in the block's byte order
  int child = -1;    // a pointer: the index of the IFD it names
  bool tail = false; // a LONG offset of the data after the last IFD
  int64_t offset = -1;  // when set, written as the value's offset instead of where it lies
};

struct Ifd {
  std::vector<Field> fields;  // in tag order
  int next = -1;              // the index of the next IFD (IFD0's: IFD1)
};

class TiffBuilder {
 public:
  explicit TiffBuilder(bool bigEndian) : m_bigEndian(bigEndian) {}

  Bytes Number(uint64_t value, int bytes) const {
    Bytes out;
    for (int i = 0; i < bytes; ++i) {
      out.push_back(static_cast<uint8_t>(value >> (8 * (m_bigEndian ? bytes - 1 - i : i))));
    }
    return out;
  }
  Field Ascii(uint16_t tag, const std::string& text) const {
    Bytes value(text.begin(), text.end());
    value.push_back(0);
    return {tag, kAscii, static_cast<uint32_t>(value.size()), value};
  }
  Field Short(uint16_t tag, uint16_t number) const { return {tag, kShort, 1, Number(number, 2)}; }
  Field Long(uint16_t tag, uint32_t number) const { return {tag, kLong, 1, Number(number, 4)}; }
  Field Rationals(uint16_t tag, const std::vector<std::pair<uint32_t, uint32_t>>& fractions) const {
    Bytes value;
    for (const auto& [numerator, denominator] : fractions) {
      Append(value, Number(numerator, 4));
      Append(value, Number(denominator, 4));
    }
    return {tag, kRational, static_cast<uint32_t>(fractions.size()), value};
  }
  Field Undefined(uint16_t tag, const Bytes& value) const {
    return {tag, kUndefined, static_cast<uint32_t>(value.size()), value};
  }
  Field Pointer(uint16_t tag, int child) const { return {tag, kLong, 1, {}, child}; }
  Field TailOffset(uint16_t tag) const { return {tag, kLong, 1, {}, -1, true}; }

  // The block: IFD 0 of ifds is IFD0.
  Bytes Build(const std::vector<Ifd>& ifds, const Bytes& tail = {}) const {
    std::vector<uint64_t> ifdAt(ifds.size());
    uint64_t at = 8;
    for (std::size_t i = 0; i < ifds.size(); ++i) {
      ifdAt[i] = at;
      at += 2 + 12 * ifds[i].fields.size() + 4;
      for (const Field& field : ifds[i].fields) {
        if (Outside(field)) at += field.value.size() + (field.value.size() & 1);
      }
    }
    const uint64_t tailAt = at;
    Bytes out{static_cast<uint8_t>(m_bigEndian ? 'M' : 'I'), static_cast<uint8_t>(m_bigEndian ? 'M' : 'I')};
    Append(out, Number(42, 2));
    Append(out, Number(8, 4));
    for (std::size_t i = 0; i < ifds.size(); ++i) {
      Append(out, Number(ifds[i].fields.size(), 2));
      uint64_t valueAt = ifdAt[i] + 2 + 12 * ifds[i].fields.size() + 4;
      Bytes values;
      for (const Field& field : ifds[i].fields) {
        Append(out, Number(field.tag, 2));
        Append(out, Number(field.type, 2));
        Append(out, Number(field.count, 4));
        if (field.child >= 0) {
          Append(out, Number(ifdAt[static_cast<std::size_t>(field.child)], 4));
        } else if (field.tail) {
          Append(out, Number(tailAt, 4));
        } else if (Outside(field)) {
          Append(out, Number(field.offset >= 0 ? static_cast<uint64_t>(field.offset) : valueAt, 4));
          Append(values, field.value);
          if (field.value.size() & 1) values.push_back(0);
          valueAt += field.value.size() + (field.value.size() & 1);
        } else {
          Bytes inline4 = field.value;
          inline4.resize(4, 0);
          Append(out, inline4);
        }
      }
      Append(out, Number(ifds[i].next < 0 ? 0 : ifdAt[static_cast<std::size_t>(ifds[i].next)], 4));
      Append(out, values);
    }
    Append(out, tail);
    return out;
  }

 private:
  static bool Outside(const Field& field) { return field.child < 0 && !field.tail && field.value.size() > 4; }
  static void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

  bool m_bigEndian;
};

// Bytes that look like nothing in particular, the same on every run.
inline Bytes Filler(std::size_t size, uint8_t seed) {
  Bytes out(size);
  uint32_t state = 0x9E3779B9u ^ seed;
  for (uint8_t& byte : out) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(state >> 24);
  }
  return out;
}

}  // namespace tiff_test
