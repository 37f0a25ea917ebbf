// Numbers of a TIFF block (an EXIF block) in its own byte order, every read checked against
// its end by the caller through Fits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

inline constexpr std::size_t kTiffHeaderBytes = 8;
inline constexpr std::size_t kTiffEntryBytes = 12;

class TiffNumbers {
 public:
  // The block's numbers when it starts with "II" or "MM" and 42; nullopt otherwise.
  static std::optional<TiffNumbers> Open(std::span<const std::uint8_t> tiff) {
    if (tiff.size() < kTiffHeaderBytes) return std::nullopt;
    const bool bigEndian = tiff[0] == 'M' && tiff[1] == 'M';
    if (!bigEndian && !(tiff[0] == 'I' && tiff[1] == 'I')) return std::nullopt;
    TiffNumbers numbers(tiff, bigEndian);
    if (numbers.Read(2, 2) != 42) return std::nullopt;
    return numbers;
  }

  bool BigEndian() const { return m_bigEndian; }
  std::span<const std::uint8_t> Bytes() const { return m_tiff; }
  // True when count bytes from offset lie inside the block; no sum can overflow.
  bool Fits(std::uint64_t offset, std::uint64_t count) const {
    return offset <= m_tiff.size() && count <= m_tiff.size() - offset;
  }
  // One to four bytes at an offset the caller checked with Fits.
  std::uint32_t Read(std::size_t offset, int bytes) const {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
      const std::size_t at = offset + static_cast<std::size_t>(m_bigEndian ? i : bytes - 1 - i);
      value = value << 8 | m_tiff[at];
    }
    return value;
  }

 private:
  TiffNumbers(std::span<const std::uint8_t> tiff, bool bigEndian) : m_tiff(tiff), m_bigEndian(bigEndian) {}

  std::span<const std::uint8_t> m_tiff;
  bool m_bigEndian;
};

// Writes the low `bytes` bytes of value at an offset inside the block, in its byte order.
inline void WriteTiffNumber(std::span<std::uint8_t> tiff, std::size_t offset, std::uint32_t value, int bytes,
                            bool bigEndian) {
  for (int i = 0; i < bytes; ++i) {
    const int shift = 8 * (bigEndian ? bytes - 1 - i : i);
    tiff[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> shift);
  }
}
