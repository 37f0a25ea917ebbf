#include "export/exif_reduction.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "export/tests/camera_exif.h"
#include "platform/bitmap/jpeg_encoder.h"

namespace {

using namespace tiff_test;

// The reduced block is its own reduction: every offset it holds is one the rewriter reads
// back to the same place.
void ExpectSettled(const Bytes& reduced, std::size_t maxBytes, const std::string& what) {
  EXPECT_LE(reduced.size(), maxBytes) << what;
  EXPECT_EQ(ReduceExif(reduced, maxBytes), reduced) << what;
}

// Where the maker note of a block lies, as libexif finds it: its bytes.
Bytes MakerNoteOf(const ExifDataPointer& data) {
  const ExifEntry* entry = LibexifEntry(data, EXIF_IFD_EXIF, kMakerNoteTag);
  return entry ? Bytes(entry->data, entry->data + entry->size) : Bytes{};
}

// IFD1 goes first; the maker note only when the rest still does not fit, and when it stays
// it stays where it was (makers count offsets inside it from the TIFF header); then the
// largest other values. The dates, camera, exposure and GPS are always there.
TEST(ExifReduction, ThumbnailThenMakerNoteThenLargestValuesGo) {
  const struct {
    const char* what;
    CameraExif camera;
    bool keepsMakerNote, keepsUserComment;
  } cases[] = {
      {"the thumbnail alone goes", {20 * 1024, 150 * 1024, 0, 1, true}, true, false},
      {"the thumbnail alone goes, little-endian", {20 * 1024, 150 * 1024, 0, 8, false}, true, false},
      {"the maker note goes too", {128 * 1024, 64 * 1024, 0, 6, true}, false, false},
      {"a maker note that cannot stay where it is", {64 * 1024, 8 * 1024, 0, 3, false}, false, false},
      {"a large user comment goes after the maker note", {4 * 1024, 8 * 1024, 70 * 1024, 1, true}, false, false},
      {"a small user comment stays", {100 * 1024, 8 * 1024, 2 * 1024, 1, false}, false, true},
  };
  for (const auto& c : cases) {
    const Bytes original = CameraExifBlock(c.camera);
    ASSERT_GT(original.size(), kMaxJpegExifBytes) << c.what;
    const Bytes reduced = ReduceExif(original, kMaxJpegExifBytes);
    ASSERT_FALSE(reduced.empty()) << c.what;
    ExpectSettled(reduced, kMaxJpegExifBytes, c.what);
    const ExifDataPointer data = LibexifRead(reduced, true);
    ExpectCameraTags(data, c.what);
    // The caller resets it; the rewriter changes no value.
    EXPECT_EQ(LibexifShort(data, EXIF_IFD_0, 0x0112), c.camera.orientation) << c.what;
    const Bytes makerNote = MakerNoteOf(data);
    EXPECT_EQ(!makerNote.empty(), c.keepsMakerNote) << c.what;
    if (!makerNote.empty()) {
      const Bytes before = MakerNoteOf(LibexifRead(original, true));
      EXPECT_EQ(makerNote, before) << c.what;
      const auto at = std::search(original.begin(), original.end(), before.begin(), before.end());
      const auto offset = at - original.begin();
      ASSERT_LE(static_cast<std::size_t>(offset) + before.size(), reduced.size()) << c.what;
      EXPECT_TRUE(std::equal(before.begin(), before.end(), reduced.begin() + offset)) << c.what << ": it moved";
    }
    EXPECT_EQ(LibexifEntry(data, EXIF_IFD_EXIF, 0x9286) != nullptr, c.keepsUserComment) << c.what;
  }
}

// Crafted blocks: loops, pointers where none belong, values outside the block, counts whose
// byte size overflows 32 bits. Each gives nothing or a settled block; an entry that cannot
// be trusted is dropped and the rest kept.
TEST(ExifReduction, HostileBlocksGiveNothingOrASettledBlock) {
  const TiffBuilder b(true);
  const Field taken = b.Ascii(0x9003, kCameraTaken);
  const Field make = b.Ascii(0x010F, kCameraMake);
  Field overflowing = b.Rationals(0x9286, {{1, 2}});
  overflowing.count = 0x20000001;  // 8 x count is 8 in 32 bits
  Field outside = b.Undefined(0x9286, Bytes(16, 1));
  outside.offset = 0xFFFFFFF0;
  Field pastTheEnd = b.Undefined(0x9286, Bytes(16, 1));
  pastTheEnd.offset = 1000;  // the block is shorter
  Field unknownType = b.Undefined(0x9286, Bytes(16, 1));
  unknownType.type = 99;
  Field twoPointers = b.Pointer(0x8769, 1);
  twoPointers.count = 2;
  const struct {
    const char* what;
    std::vector<Ifd> ifds;
    bool empty, keepsMake, keepsTaken;
  } cases[] = {
      {"EXIF pointer back to IFD0", {{{make, b.Pointer(0x8769, 0)}}}, false, true, false},
      {"GPS pointer to the EXIF IFD", {{{make, b.Pointer(0x8769, 1), b.Pointer(0x8825, 1)}}, {{taken}}},
       false, true, true},
      {"interoperability pointer back to the EXIF IFD",
       {{{make, b.Pointer(0x8769, 1)}}, {{taken, b.Pointer(0xA005, 1)}}}, false, true, true},
      {"EXIF pointer inside the EXIF IFD", {{{make, b.Pointer(0x8769, 1)}}, {{taken, b.Pointer(0x8769, 0)}}},
       false, true, true},
      {"IFD1 is IFD0 again", {{{make}, 0}}, false, true, false},
      {"pointer with two values", {{{make, twoPointers}}, {{taken}}}, false, true, false},
      {"byte size that overflows 32 bits", {{{make, b.Pointer(0x8769, 1)}}, {{taken, overflowing}}}, false, true,
       true},
      {"offset near 4 GiB", {{{make, b.Pointer(0x8769, 1)}}, {{taken, outside}}}, false, true, true},
      {"value past the end", {{{make, b.Pointer(0x8769, 1)}}, {{taken, pastTheEnd}}}, false, true, true},
      {"unknown type", {{{make, b.Pointer(0x8769, 1)}}, {{taken, unknownType}}}, false, true, true},
      {"strips of a picture the block does not carry", {{{make, b.Long(0x0111, 8), b.Long(0x0117, 100)}}},
       false, true, false},
      {"sub-IFDs", {{{make, b.Pointer(0x014A, 1)}}, {{taken}}}, false, true, false},
  };
  for (const auto& c : cases) {
    const Bytes reduced = ReduceExif(b.Build(c.ifds), kMaxJpegExifBytes);
    ASSERT_EQ(reduced.empty(), c.empty) << c.what;
    if (reduced.empty()) continue;
    ExpectSettled(reduced, kMaxJpegExifBytes, c.what);
    const ExifDataPointer data = LibexifRead(reduced, true);
    EXPECT_EQ(LibexifText(data, EXIF_IFD_0, 0x010F) == kCameraMake, c.keepsMake) << c.what;
    EXPECT_EQ(LibexifText(data, EXIF_IFD_EXIF, 0x9003) == kCameraTaken, c.keepsTaken) << c.what;
    EXPECT_EQ(LibexifEntry(data, EXIF_IFD_0, 0x0111), nullptr) << c.what;
    EXPECT_EQ(LibexifEntry(data, EXIF_IFD_EXIF, 0x9286), nullptr) << c.what;
  }

  const Bytes sound = b.Build({{{make, b.Pointer(0x8769, 1)}}, {{taken}}});
  auto changed = [&](std::size_t at, uint8_t value) {
    Bytes tiff = sound;
    tiff.at(at) = value;
    return tiff;
  };
  const struct {
    const char* what;
    Bytes tiff;
    std::size_t maxBytes;
  } empty[] = {
      {"no TIFF header", changed(0, 'X'), kMaxJpegExifBytes},
      {"not 42", changed(3, 43), kMaxJpegExifBytes},
      {"IFD0 past the end", changed(4, 0xFF), kMaxJpegExifBytes},
      {"IFD0 inside the header", changed(7, 2), kMaxJpegExifBytes},
      {"IFD0's entry count past the end", changed(8, 0x40), kMaxJpegExifBytes},
      {"shorter than a header", Bytes(sound.begin(), sound.begin() + 6), kMaxJpegExifBytes},
      {"the kept tags alone do not fit", sound, 40},
  };
  for (const auto& c : empty) EXPECT_TRUE(ReduceExif(c.tiff, c.maxBytes).empty()) << c.what;
}

// Bytes changed anywhere in a camera's block, its IFDs densely: never a read outside it
// (sanitizer build), and what comes out is settled and fits.
TEST(ExifReduction, ChangedBytesGiveNothingOrASettledBlock) {
  constexpr std::size_t kMaxBytes = 800;  // the maker note and the user comment go
  for (bool bigEndian : {true, false}) {
    const Bytes whole = CameraExifBlock({600, 400, 300, 6, bigEndian});
    const ExifDataPointer unchanged = LibexifRead(ReduceExif(whole, kMaxBytes), true);
    ExpectCameraTags(unchanged, "unchanged");
    EXPECT_EQ(MakerNoteOf(unchanged), Bytes{});
    EXPECT_EQ(LibexifEntry(unchanged, EXIF_IFD_EXIF, 0x9286), nullptr);
    for (std::size_t at = 0; at < whole.size(); at += at < 700 ? 1 : 61) {
      for (uint8_t flip : {0x01, 0x80, 0xFF}) {
        Bytes tiff = whole;
        tiff[at] ^= flip;
        const Bytes reduced = ReduceExif(tiff, kMaxBytes);
        if (!reduced.empty()) ExpectSettled(reduced, kMaxBytes, std::to_string(at) + " ^ " + std::to_string(flip));
      }
    }
  }
}

}  // namespace
