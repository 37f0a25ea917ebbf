/*
 * Implements the bounds-checked reads of CByteReader: every read first asks Take whether enough
 * bytes remain. A refused read returns 0 or an empty span without moving the position, and the
 * failure flag then refuses every later read. Wider integers are built from narrower reads.
 */
#include "platform/heif/byte_reader.h"

bool CByteReader::Take(std::size_t count) {
  // Take only checks; the caller advances m_pos after reading.
  if (m_failed || count > Remaining()) {
    m_failed = true;
    return false;
  }
  return true;
}

uint8_t CByteReader::U8() {
  if (!Take(1)) return 0;
  return m_bytes[m_pos++];
}

uint16_t CByteReader::U16() {
  if (!Take(2)) return 0;
  // Big-endian: the bytes 0x12 0x34 give 0x1234.
  uint16_t value = static_cast<uint16_t>((m_bytes[m_pos] << 8) | m_bytes[m_pos + 1]);
  m_pos += 2;
  return value;
}

uint32_t CByteReader::U32() {
  // If the first half fails, the second fails too, because the flag is already set.
  uint32_t high = U16();
  return (high << 16) | U16();
}

uint64_t CByteReader::U64() {
  uint64_t high = U32();
  return (high << 32) | U32();
}

uint64_t CByteReader::UIntOfSize(unsigned bytes) {
  switch (bytes) {
    case 0: return 0;
    case 1: return U8();
    case 2: return U16();
    case 4: return U32();
    case 8: return U64();
    // Any other width, such as 3, fails the reader.
    default: m_failed = true; return 0;
  }
}

std::span<const uint8_t> CByteReader::Bytes(uint64_t count) {
  if (count > Remaining() || !Take(static_cast<std::size_t>(count))) {
    m_failed = true;
    return {};
  }
  std::span<const uint8_t> part = m_bytes.subspan(m_pos, static_cast<std::size_t>(count));
  m_pos += static_cast<std::size_t>(count);
  return part;
}
