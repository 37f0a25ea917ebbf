// libexif, a standard EXIF reader, as the tests' judge of the EXIF blocks the converter
// writes: a JPEG's APP1 "Exif" segment or a bare TIFF block, read as it stands (no fixes).
#pragma once

#include <libexif/exif-data.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct ExifDataRelease {
  void operator()(ExifData* data) const { exif_data_unref(data); }
};
using ExifDataPointer = std::unique_ptr<ExifData, ExifDataRelease>;

// Reads a JPEG, or a TIFF block when `tiff` is set; null when libexif finds no EXIF.
inline ExifDataPointer LibexifRead(const std::vector<uint8_t>& bytes, bool tiff = false) {
  ExifDataPointer data(exif_data_new());
  exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_unset_option(data.get(), EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
  std::vector<uint8_t> input = bytes;
  if (tiff) input.insert(input.begin(), {'E', 'x', 'i', 'f', 0, 0});
  exif_data_load_data(data.get(), input.data(), static_cast<unsigned>(input.size()));
  bool any = false;
  for (ExifContent* content : data->ifd) any = any || content->count > 0;
  return any ? std::move(data) : nullptr;
}

inline ExifEntry* LibexifEntry(const ExifDataPointer& data, ExifIfd ifd, uint16_t tag) {
  return data ? exif_content_get_entry(data->ifd[ifd], static_cast<ExifTag>(tag)) : nullptr;
}

// An ASCII entry's text without its terminator; empty when there is none.
inline std::string LibexifText(const ExifDataPointer& data, ExifIfd ifd, uint16_t tag) {
  const ExifEntry* entry = LibexifEntry(data, ifd, tag);
  if (!entry || entry->format != EXIF_FORMAT_ASCII || entry->size == 0) return {};
  return std::string(reinterpret_cast<const char*>(entry->data), entry->size - 1);
}

inline std::vector<std::pair<uint32_t, uint32_t>> LibexifRationals(const ExifDataPointer& data, ExifIfd ifd,
                                                                   uint16_t tag) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  const ExifEntry* entry = LibexifEntry(data, ifd, tag);
  if (!entry || entry->format != EXIF_FORMAT_RATIONAL) return out;
  for (unsigned long i = 0; i < entry->components; ++i) {
    const ExifRational value = exif_get_rational(entry->data + 8 * i, exif_data_get_byte_order(data.get()));
    out.emplace_back(value.numerator, value.denominator);
  }
  return out;
}

// A SHORT entry's first value; -1 when there is none.
inline int LibexifShort(const ExifDataPointer& data, ExifIfd ifd, uint16_t tag) {
  const ExifEntry* entry = LibexifEntry(data, ifd, tag);
  if (!entry || entry->format != EXIF_FORMAT_SHORT || entry->components == 0) return -1;
  return exif_get_short(entry->data, exif_data_get_byte_order(data.get()));
}
