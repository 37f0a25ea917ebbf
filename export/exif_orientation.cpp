/*
 * Finds the orientation entry of IFD0 in a TIFF block, reports its value and overwrites it with 1
 * in place, using TiffNumbers for reads in the block's byte order and WriteTiffNumber for the
 * write.
 */
#include "export/exif_orientation.h"

#include "export/tiff_numbers.h"

namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;

}  // namespace

bool TakeExifOrientation(std::span<std::uint8_t> tiff, int& orientation) {
  orientation = 1;
  const std::optional<TiffNumbers> numbers = TiffNumbers::Open(tiff);
  if (!numbers) return false;
  const std::uint32_t ifd = numbers->Read(4, 4);
  if (ifd < kTiffHeaderBytes || !numbers->Fits(ifd, 2)) return false;
  const std::uint32_t entries = numbers->Read(ifd, 2);
  // The whole entry table must fit before any entry is read; the 64-bit sum and product cannot
  // wrap.
  if (!numbers->Fits(ifd + 2ull, std::uint64_t{entries} * kTiffEntryBytes)) return false;
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::size_t entry = ifd + 2 + i * kTiffEntryBytes;
    if (numbers->Read(entry, 2) != kOrientationTag) continue;
    // One SHORT, held in the entry itself.
    if (numbers->Read(entry + 2, 2) != kShortType || numbers->Read(entry + 4, 4) != 1) return false;
    const std::uint32_t value = numbers->Read(entry + 8, 2);
    // A value such as 9 reports 1 but is still overwritten below.
    orientation = value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    WriteTiffNumber(tiff, entry + 8, 1, 2, numbers->BigEndian());
    return true;
  }
  // No orientation tag: success, orientation stays 1 and nothing is written.
  return true;
}
