#include "export/exif_orientation.h"

namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;
constexpr std::size_t kHeaderBytes = 8;
constexpr std::size_t kEntryBytes = 12;

// Numbers of the block in its own byte order, every read checked against its end.
class TiffNumbers {
 public:
  TiffNumbers(std::span<std::uint8_t> tiff, bool bigEndian) : m_tiff(tiff), m_bigEndian(bigEndian) {}

  bool Fits(std::uint64_t offset, std::uint64_t count) const {
    return offset <= m_tiff.size() && count <= m_tiff.size() - offset;
  }
  std::uint32_t Read(std::size_t offset, int bytes) const {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
      const std::uint8_t byte = m_tiff[offset + static_cast<std::size_t>(m_bigEndian ? i : bytes - 1 - i)];
      value = value << 8 | byte;
    }
    return value;
  }
  void Write16(std::size_t offset, std::uint16_t value) {
    m_tiff[offset + (m_bigEndian ? 0 : 1)] = static_cast<std::uint8_t>(value >> 8);
    m_tiff[offset + (m_bigEndian ? 1 : 0)] = static_cast<std::uint8_t>(value);
  }

 private:
  std::span<std::uint8_t> m_tiff;
  bool m_bigEndian;
};

}  // namespace

bool TakeExifOrientation(std::span<std::uint8_t> tiff, int& orientation) {
  orientation = 1;
  if (tiff.size() < kHeaderBytes) return false;
  const bool bigEndian = tiff[0] == 'M' && tiff[1] == 'M';
  if (!bigEndian && !(tiff[0] == 'I' && tiff[1] == 'I')) return false;
  TiffNumbers numbers(tiff, bigEndian);
  if (numbers.Read(2, 2) != 42) return false;
  const std::uint32_t ifd = numbers.Read(4, 4);
  if (ifd < kHeaderBytes || !numbers.Fits(ifd, 2)) return false;
  const std::uint32_t entries = numbers.Read(ifd, 2);
  if (!numbers.Fits(ifd + 2ull, std::uint64_t{entries} * kEntryBytes)) return false;
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::size_t entry = ifd + 2 + i * kEntryBytes;
    if (numbers.Read(entry, 2) != kOrientationTag) continue;
    // One SHORT, held in the entry itself.
    if (numbers.Read(entry + 2, 2) != kShortType || numbers.Read(entry + 4, 4) != 1) return false;
    const std::uint32_t value = numbers.Read(entry + 8, 2);
    orientation = value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    numbers.Write16(entry + 8, 1);
    return true;
  }
  return true;
}
