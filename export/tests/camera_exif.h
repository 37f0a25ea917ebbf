// The EXIF block of a camera (not a phone), larger than a JPEG's one segment, and what a
// standard reader must still find in its reduced copy.
#pragma once

#include <gtest/gtest.h>

#include "export/tests/libexif_reader.h"
#include "export/tests/tiff_builder.h"

namespace tiff_test {

// IFD0 with the camera, orientation and date; the EXIF IFD with exposure, dates and a maker
// note (and a user comment when asked); the GPS IFD; IFD1 with a JPEG thumbnail.
struct CameraExif {
  // 128 KiB of maker note alone is more than one JPEG segment can hold.
  std::size_t makerNoteBytes = 128 * 1024;
  std::size_t thumbnailBytes = 64 * 1024;
  std::size_t userCommentBytes = 0;  // 0: none
  // Written to tag 0x0112 in IFD0; tests may set other values.
  uint16_t orientation = 6;
  // Chooses the byte order of the whole block, so both orders can be tested.
  bool bigEndian = true;
};

// ExpectCameraTags checks these values back, so the builder and the checks share them.
inline constexpr const char* kCameraMake = "Fennick Optical";
inline constexpr const char* kCameraModel = "FX-200";
inline constexpr const char* kCameraTaken = "2021:06:12 09:41:27";
inline constexpr const char* kCameraDigitized = "2021:06:12 09:41:28";
inline constexpr const char* kCameraChanged = "2021:06:14 18:02:55";
inline constexpr uint16_t kMakerNoteTag = 0x927C;

// Build gets the IFDs in the enum's order, and Pointer and the IFD0 link refer to them by that
// index.
inline Bytes CameraExifBlock(const CameraExif& camera) {
  const TiffBuilder b(camera.bigEndian);
  enum { kIfd0, kExifIfd, kGpsIfd, kIfd1 };
  Bytes thumbnail = Filler(camera.thumbnailBytes, 7);
  // The filler gets a JPEG start marker at its head and an end marker at its tail.
  thumbnail[0] = 0xFF, thumbnail[1] = 0xD8, thumbnail[thumbnail.size() - 2] = 0xFF, thumbnail.back() = 0xD9;
  // kIfd1 makes IFD1 the IFD that follows IFD0.
  Ifd ifd0{{b.Ascii(0x010F, kCameraMake), b.Ascii(0x0110, kCameraModel), b.Short(0x0112, camera.orientation),
            b.Rationals(0x011A, {{300, 1}}), b.Rationals(0x011B, {{300, 1}}), b.Short(0x0128, 2),
            b.Ascii(0x0131, "FX firmware 1.04"), b.Ascii(0x0132, kCameraChanged), b.Pointer(0x8769, kExifIfd),
            b.Pointer(0x8825, kGpsIfd)},
           kIfd1};
  Ifd exif{{b.Rationals(0x829A, {{1, 250}}), b.Rationals(0x829D, {{56, 10}}), b.Short(0x8827, 200),
            b.Undefined(0x9000, {'0', '2', '3', '1'}), b.Ascii(0x9003, kCameraTaken),
            b.Ascii(0x9004, kCameraDigitized), b.Ascii(0x9011, "+02:00"), b.Rationals(0x920A, {{35, 1}}),
            b.Undefined(kMakerNoteTag, Filler(camera.makerNoteBytes, 3))}};
  // The user comment goes in before the lens model, so tags in the EXIF IFD stay in ascending
  // order.
  if (camera.userCommentBytes != 0) exif.fields.push_back(b.Undefined(0x9286, Filler(camera.userCommentBytes, 5)));
  exif.fields.push_back(b.Ascii(0xA434, "FX 35mm F1.8"));
  // The first and sixth GPS fields are raw BYTE entries with no builder helper.
  Ifd gps{{{0x0000, kByte, 4, {2, 3, 0, 0}}, b.Ascii(0x0001, "N"),
           b.Rationals(0x0002, {{48, 1}, {51, 1}, {2400, 100}}), b.Ascii(0x0003, "E"),
           b.Rationals(0x0004, {{2, 1}, {21, 1}, {900, 100}}), {0x0005, kByte, 1, {0}},
           b.Rationals(0x0006, {{35, 1}})}};
  // TailOffset points at the thumbnail, which Build appends after the IFDs; the length field gives
  // its byte count.
  Ifd ifd1{{b.Short(0x0103, 6), b.TailOffset(0x0201), b.Long(0x0202, static_cast<uint32_t>(thumbnail.size()))}};
  return b.Build({ifd0, exif, gps, ifd1}, thumbnail);
}

// The dates, camera, exposure and GPS of CameraExifBlock as libexif reads them, and no
// thumbnail.
inline void ExpectCameraTags(const ExifDataPointer& data, const std::string& what) {
  // A null result stops the check here, so none of the lookups below run.
  ASSERT_TRUE(data) << what;
  EXPECT_EQ(LibexifText(data, EXIF_IFD_0, 0x010F), kCameraMake) << what;
  EXPECT_EQ(LibexifText(data, EXIF_IFD_0, 0x0110), kCameraModel) << what;
  EXPECT_EQ(LibexifText(data, EXIF_IFD_0, 0x0132), kCameraChanged) << what;
  EXPECT_EQ(LibexifText(data, EXIF_IFD_EXIF, 0x9003), kCameraTaken) << what;
  EXPECT_EQ(LibexifText(data, EXIF_IFD_EXIF, 0x9004), kCameraDigitized) << what;
  EXPECT_EQ(LibexifText(data, EXIF_IFD_EXIF, 0x9011), "+02:00") << what;
  using Fractions = std::vector<std::pair<uint32_t, uint32_t>>;
  EXPECT_EQ(LibexifRationals(data, EXIF_IFD_EXIF, 0x829A), (Fractions{{1, 250}})) << what;
  EXPECT_EQ(LibexifRationals(data, EXIF_IFD_EXIF, 0x829D), (Fractions{{56, 10}})) << what;
  EXPECT_EQ(LibexifShort(data, EXIF_IFD_EXIF, 0x8827), 200) << what;
  EXPECT_EQ(LibexifText(data, EXIF_IFD_EXIF, 0xA434), "FX 35mm F1.8") << what;
  EXPECT_EQ(LibexifText(data, EXIF_IFD_GPS, 0x0001), "N") << what;
  EXPECT_EQ(LibexifRationals(data, EXIF_IFD_GPS, 0x0002), (Fractions{{48, 1}, {51, 1}, {2400, 100}})) << what;
  EXPECT_EQ(LibexifText(data, EXIF_IFD_GPS, 0x0003), "E") << what;
  EXPECT_EQ(LibexifRationals(data, EXIF_IFD_GPS, 0x0004), (Fractions{{2, 1}, {21, 1}, {900, 100}})) << what;
  EXPECT_EQ(LibexifRationals(data, EXIF_IFD_GPS, 0x0006), (Fractions{{35, 1}})) << what;
  // A reduced copy must drop IFD1 and the thumbnail, whose size libexif keeps in data->size; the
  // maker note is not checked.
  EXPECT_EQ(data->ifd[EXIF_IFD_1]->count, 0u) << what;
  EXPECT_EQ(data->size, 0u) << what << ": a thumbnail";
}

}  // namespace tiff_test
