// Bounds-checked big-endian reader over a byte range, the only way box parsers read input.
//
// A read past the end returns 0 (or an empty range) and sets a failure flag that stays set,
// so a parser reads its fields and checks Failed() once at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

class CByteReader {
 public:
  CByteReader() = default;
  explicit CByteReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  uint64_t U64();
  // An unsigned field of 0, 1, 2, 4 or 8 bytes (the variable widths of "iloc"); 0 bytes
  // read as the value 0.
  uint64_t UIntOfSize(unsigned bytes);
  // The next count bytes as a range of their own; empty and failed when fewer remain.
  std::span<const uint8_t> Bytes(uint64_t count);
  // A reader over the next count bytes.
  CByteReader Sub(uint64_t count) { return CByteReader(Bytes(count)); }
  void Skip(uint64_t count) { Bytes(count); }

  std::size_t Remaining() const { return m_bytes.size() - m_pos; }
  std::size_t Position() const { return m_pos; }
  bool AtEnd() const { return Remaining() == 0; }
  bool Failed() const { return m_failed; }
  void Fail() { m_failed = true; }

 private:
  bool Take(std::size_t count);

  std::span<const uint8_t> m_bytes;
  std::size_t m_pos = 0;
  bool m_failed = false;
};
