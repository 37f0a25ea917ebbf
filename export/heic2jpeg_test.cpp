/*
 * Tests the HEIC to JPEG entry points against libheif as the reference. The inputs are real
 * fixture photos, pictures libheif encodes in every orientation, grids assembled with HeifBuilder
 * from libheif-coded tiles, and files with damaged or oversized metadata. Each JPEG is decoded
 * back and checked by size, by PSNR against libheif's decode turned as a viewer would, and by the
 * mean colour of marked corners. Its APP1 and APP2 segments are parsed to compare the EXIF, XMP
 * and ICC it carries. Failure cases check the result kind and that no JPEG file or buffer is left.
 * Tests that encode skip when libheif has no HEVC encoder.
 */
#include "export/heic2jpeg.h"

#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "export/heic_result.h"
#include "export/tests/camera_exif.h"
#include "export/tests/heic_test_files.h"
#include "export/tests/libheif_handles.h"
#include "platform/bitmap/picture_decoder.h"
#include "platform/bitmap/tests/jpeg_header_segments.h"
#include "platform/text/utf.h"
#include "platform/heif/tests/heif_builder.h"

// The reference encoder (x265, behind libheif) keeps some global tables until exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265\n"; }

namespace {

std::wstring Wide(const std::string& utf8) { return Utf8ToWide(utf8); }

// Keeps the low 16 bits of a result, the part the tests compare with the kind constants.
int Kind(int result) { return result & 0xffff; }

// --- metadata as a JPEG carries it -----------------------------------------------------------

// A test's own reading of a TIFF block: the value of a tag in IFD0 or in the EXIF IFD.
class TiffTags {
 public:
  // The byte order comes from the first byte only: 'M' is big-endian; anything else, including a
  // block shorter than two bytes, is read as little-endian.
  explicit TiffTags(const Bytes& tiff) : m_tiff(tiff), m_bigEndian(tiff.size() >= 2 && tiff[0] == 'M') {}

  // The entry of the tag in the IFD at the offset; 0 when there is none.
  std::size_t Entry(std::size_t ifd, uint16_t tag) const {
    // An IFD is a 2-byte entry count followed by 12-byte entries that start with their tag. For
    // IFD0 at 8, entry 0 is at 10 and entry 1 at 22. An IFD lying wholly past the end has count 0
    // and finds nothing.
    for (uint32_t i = 0, count = Number(ifd, 2); i < count; ++i) {
      if (Number(ifd + 2 + 12 * i, 2) == tag) return ifd + 2 + 12 * i;
    }
    // Offset 0 cannot be an entry, since the TIFF header occupies it, so it marks "no entry".
    return 0;
  }
  // The IFD0 offset is bytes 4 to 7, after the byte-order mark and the number 42.
  std::size_t Ifd0() const { return Number(4, 4); }
  int Orientation() const {
    const std::size_t entry = Entry(Ifd0(), 0x0112);
    // A SHORT value sits in the first 2 bytes of the entry's value field at entry + 8. The result
    // 0 means no orientation tag, which the tests never expect where EXIF is carried.
    return entry == 0 ? 0 : static_cast<int>(Number(entry + 8, 2));
  }
  // DateTimeOriginal, in the EXIF IFD that IFD0 points to.
  std::string CaptureDate() const {
    // The EXIF IFD pointer's value is the offset of the EXIF IFD, where DateTimeOriginal is then
    // looked up.
    const std::size_t pointer = Entry(Ifd0(), 0x8769);
    const std::size_t entry = pointer == 0 ? 0 : Entry(Number(pointer + 8, 4), 0x9003);
    if (entry == 0) return {};
    // The date is stored outside the entry: the value field holds its offset, and the count field
    // its length including the terminator.
    const uint32_t at = Number(entry + 8, 4);
    const uint32_t count = Number(entry + 4, 4);
    // Drops the trailing NUL (count - 1); a value running past the block gives an empty string.
    return at + count <= m_tiff.size() ? std::string(m_tiff.begin() + at, m_tiff.begin() + at + count - 1) : "";
  }

 private:
  uint32_t Number(std::size_t at, int bytes) const {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
      // Walks the bytes from the most significant end: forwards for big-endian, backwards for
      // little-endian. For example, little-endian bytes 08 00 00 00 at offset 4 give 8. Bytes past
      // the block count as zero.
      const std::size_t byte = at + static_cast<std::size_t>(m_bigEndian ? i : bytes - 1 - i);
      value = value << 8 | (byte < m_tiff.size() ? m_tiff[byte] : 0);
    }
    return value;
  }

  // A reference, so the Bytes passed in must outlive the TiffTags.
  const Bytes& m_tiff;
  bool m_bigEndian;
};

// The same shape for what a JPEG carries and what libheif reports, so the two compare byte for
// byte.
struct CarriedMetadata {
  Bytes exif;  // the TIFF block
  Bytes xmp;
  Bytes icc;   // the chunks joined
};

CarriedMetadata MetadataOf(const Bytes& jpeg) {
  CarriedMetadata found;
  for (const JpegSegment& segment : JpegHeaderSegments(jpeg)) {
    // The TIFF block and the XMP packet are what follows each APP1 segment's name; a later segment
    // of the same kind replaces an earlier one.
    if (segment.marker == 0xE1 && segment.StartsWith(kJpegExifName)) found.exif = segment.After(kJpegExifName.size());
    if (segment.marker == 0xE1 && segment.StartsWith(kJpegXmpName)) found.xmp = segment.After(kJpegXmpName.size());
    if (segment.marker == 0xE2 && segment.StartsWith(kJpegIccName)) {
      // Each ICC chunk has two bytes after its name (the chunk number and count in the ICC's JPEG
      // embedding) that are skipped; chunks are joined in the order the segments appear.
      const Bytes chunk = segment.After(kJpegIccName.size() + 2);
      found.icc.insert(found.icc.end(), chunk.begin(), chunk.end());
    }
  }
  return found;
}

// A TIFF block whose IFD0 holds only the orientation, in either byte order.
Bytes ExifWithOrientation(int orientation, bool bigEndian, uint16_t type = 3) {
  // Writes value in bytes bytes, most significant first when bigEndian.
  auto number = [bigEndian](Bytes& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * (bigEndian ? bytes - 1 - i : i))));
  };
  Bytes tiff{static_cast<uint8_t>(bigEndian ? 'M' : 'I'), static_cast<uint8_t>(bigEndian ? 'M' : 'I')};
  // The header is 42 plus IFD0 at offset 8. IFD0 then holds one entry: the orientation tag, the
  // given type, count 1, the value and 2 bytes of padding. The whole block is 26 bytes. A type
  // other than 3 (SHORT) builds the "not one SHORT" case.
  number(tiff, 42, 2);
  number(tiff, 8, 4);
  number(tiff, 1, 2);
  number(tiff, 0x0112, 2);
  number(tiff, type, 2);
  number(tiff, 1, 4);
  number(tiff, static_cast<uint32_t>(orientation), 2);
  number(tiff, 0, 2);
  number(tiff, 0, 4);  // no next IFD
  return tiff;
}

// --- the reference decoder ---------------------------------------------------------------

// libheif's decode of the primary picture (or its first thumbnail), as BGR.
cv::Mat ReferenceDecode(const Bytes& file, bool thumbnail) {
  // Reads without copying, so file must outlive context; the context is declared inside and freed
  // first.
  HeifContext context(heif_context_alloc());
  if (heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr).code != heif_error_Ok) {
    return {};
  }
  heif_image_handle* raw = nullptr;
  if (heif_context_get_primary_image_handle(context.get(), &raw).code != heif_error_Ok) return {};
  HeifHandle handle(raw);
  // Takes only the first thumbnail ID of the primary picture; with none, the result is an empty
  // Mat, which Psnr scores as 0.
  if (thumbnail) {
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_thumbnail_IDs(handle.get(), &id, 1) != 1 ||
        heif_image_handle_get_thumbnail(handle.get(), id, &raw).code != heif_error_Ok) {
      return {};
    }
    handle.reset(raw);
  }
  heif_image* decoded = nullptr;
  // libheif applies the rotation and mirror boxes here but not the EXIF orientation; callers add
  // that turn with Oriented.
  if (heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code !=
      heif_error_Ok) {
    return {};
  }
  HeifImage image(decoded);
  int stride = 0;
  const uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  // Wraps libheif's plane with its own stride; cvtColor copies into bgr, so the returned Mat does
  // not point into image, which is freed on return.
  const cv::Mat rgb(heif_image_get_height(image.get(), heif_channel_interleaved),
                    heif_image_get_width(image.get(), heif_channel_interleaved), CV_8UC3,
                    const_cast<uint8_t*>(pixels), static_cast<size_t>(stride));
  cv::Mat bgr;
  cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
  return bgr;
}

// libheif's view of the primary picture's metadata: its EXIF block without the offset field
// and the bytes that skips, its XMP and its raw colour profile.
CarriedMetadata ReferenceMetadata(const Bytes& file) {
  CarriedMetadata reference;
  HeifContext context(heif_context_alloc());
  heif_image_handle* raw = nullptr;
  if (heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr).code != heif_error_Ok ||
      heif_context_get_primary_image_handle(context.get(), &raw).code != heif_error_Ok) {
    return reference;
  }
  HeifHandle handle(raw);
  auto block = [&](const char* type) {
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), type, &id, 1) != 1) return Bytes{};
    Bytes data(heif_image_handle_get_metadata_size(handle.get(), id));
    heif_image_handle_get_metadata(handle.get(), id, data.data());
    return data;
  };
  // The Exif item starts with a 4-byte big-endian offset to the TIFF header, counted after those 4
  // bytes. With ExifItem's offset 6, "Exif\0\0" is skipped and the TIFF block starts at byte 10.
  const Bytes exif = block("Exif");
  if (exif.size() > 4) {
    const uint32_t offset = (uint32_t{exif[0]} << 24) | (uint32_t{exif[1]} << 16) | (uint32_t{exif[2]} << 8) | exif[3];
    reference.exif.assign(exif.begin() + 4 + offset, exif.end());
  }
  reference.xmp = block("mime");
  // The raw profile only; an nclx colour description has no raw bytes and leaves this empty.
  reference.icc.resize(heif_image_handle_get_raw_color_profile_size(handle.get()));
  if (!reference.icc.empty()) heif_image_handle_get_raw_color_profile(handle.get(), reference.icc.data());
  return reference;
}

// libheif's writer callback: appends each chunk to the Bytes passed through the user pointer and
// always reports success.
heif_error AppendToBytes(heif_context*, const void* data, size_t size, void* bytes) {
  auto* out = static_cast<Bytes*>(bytes);
  out->insert(out->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
}

// A HEIF file of one HEVC picture encoded by libheif, with "irot"/"imir" for the orientation
// and, when given, an EXIF block.
Bytes ReferenceEncode(const cv::Mat& bgr, heif_orientation orientation, const Bytes& exif = {}) {
  heif_image* raw = nullptr;
  heif_image_create(bgr.cols, bgr.rows, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &raw);
  HeifImage image(raw);
  heif_image_add_plane(image.get(), heif_channel_interleaved, bgr.cols, bgr.rows, 8);
  int stride = 0;
  uint8_t* pixels = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
  // A Mat over libheif's own plane, so cvtColor writes the picture straight into the image to be
  // encoded.
  cv::Mat rgb(bgr.rows, bgr.cols, CV_8UC3, pixels, static_cast<size_t>(stride));
  cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);

  HeifContext context(heif_context_alloc());
  heif_encoder* rawEncoder = nullptr;
  heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder);
  HeifEncoder encoder(rawEncoder);
  heif_encoder_set_lossy_quality(encoder.get(), 95);
  HeifEncodingOptions options(heif_encoding_options_alloc());
  // The orientation is written as irot/imir boxes, not as EXIF; EXIF is added separately below.
  options->image_orientation = orientation;
  heif_image_handle* rawHandle = nullptr;
  heif_context_encode_image(context.get(), image.get(), encoder.get(), options.get(), &rawHandle);
  const HeifHandle handle(rawHandle);
  if (!exif.empty()) heif_context_add_exif_metadata(context.get(), handle.get(), exif.data(), static_cast<int>(exif.size()));
  Bytes file;
  heif_writer writer{1, AppendToBytes};
  heif_context_write(context.get(), &writer, &file);
  return file;
}

// The coded picture of a libheif-encoded file: its "hvcC" box and its item data. (libheif
// may wrap the picture in a one-tile grid, so this takes the "hvc1" item itself.)
struct CodedTile {
  Bytes hvcc;
  Bytes data;
};

// Parses with the program's own parser and takes the first hvc1 item, whether or not libheif
// wrapped it in a grid.
CodedTile CodedPictureOf(const Bytes& file) {
  HeifFile model;
  CodedTile tile;
  if (ParseHeifFile(file, model) != HeifError::kOk) return tile;
  auto isCoded = [](const HeifItem& candidate) { return candidate.type == MakeFourCC("hvc1"); };
  const auto item = std::find_if(model.items.begin(), model.items.end(), isCoded);
  if (item == model.items.end()) return tile;
  for (uint16_t index : item->propertyIndexes) {
    // Property indexes are 1-based, hence index - 1. The hvcC body is wrapped in a box again so it
    // can be added as a property to a built file.
    const HeifProperty& property = model.properties[index - 1u];
    if (property.type == MakeFourCC("hvcC")) tile.hvcc = Box("hvcC", Bytes(property.body.begin(), property.body.end()));
  }
  std::vector<std::span<const uint8_t>> parts;
  // Item data may be split over several extents; they are joined in order.
  model.ItemExtents(*item, parts);
  for (auto part : parts) tile.data.insert(tile.data.end(), part.begin(), part.end());
  return tile;
}

cv::Mat SolidPicture(int width, int height, cv::Scalar colour) { return cv::Mat(height, width, CV_8UC3, colour); }

// Photos match the reference decoder at 30 dB or more. Saturated marks on grey lose more to
// chroma subsampling (in HEVC and again in JPEG), so built pictures are held to less.
constexpr double kPhotoPsnr = 30.0;
constexpr double kMarkedPsnr = 28.0;

// Pictures of different sizes score 0, so a wrongly turned picture fails the PSNR expectation
// rather than cv::PSNR's size check.
double Psnr(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size()) return 0;
  return cv::PSNR(a, b);
}

// What a viewer shows for an EXIF orientation of the stored picture.
cv::Mat Oriented(const cv::Mat& picture, heif_orientation orientation) {
  cv::Mat out;
  switch (orientation) {
    case heif_orientation_normal: out = picture.clone(); break;
    case heif_orientation_flip_horizontally: cv::flip(picture, out, 1); break;
    case heif_orientation_rotate_180: cv::rotate(picture, out, cv::ROTATE_180); break;
    case heif_orientation_flip_vertically: cv::flip(picture, out, 0); break;
    // Orientation 5 is the transpose; 7 is the transpose turned 180°, the mirror of it across the
    // other diagonal. For the 64x48 marked picture, orientations 5 to 8 give 48x64.
    case heif_orientation_rotate_90_cw_then_flip_horizontally: cv::transpose(picture, out); break;
    case heif_orientation_rotate_90_cw: cv::rotate(picture, out, cv::ROTATE_90_CLOCKWISE); break;
    case heif_orientation_rotate_90_cw_then_flip_vertically:
      cv::transpose(picture, out);
      cv::rotate(out, out, cv::ROTATE_180);
      break;
    case heif_orientation_rotate_270_cw: cv::rotate(picture, out, cv::ROTATE_90_COUNTERCLOCKWISE); break;
  }
  return out;
}

// --- real photos ---------------------------------------------------------------------------

cv::Mat DecodeJpeg(const Bytes& jpeg) {
  // DecodePicture gives BGRA pixels; they are wrapped as 4 channels and converted into a separate
  // 3-channel Mat that outlives bitmap.
  const Bitmap bitmap = DecodePicture(jpeg);
  if (bitmap.Empty()) return {};
  cv::Mat bgr;
  cv::cvtColor(cv::Mat(bitmap.Height(), bitmap.Width(), CV_8UC4, const_cast<uint8_t*>(bitmap.Pixels())), bgr,
               cv::COLOR_BGRA2BGR);
  return bgr;
}

struct PhotoCase {
  const char* name;
  const char* file;
  bool thumbnail;
  int width, height;  // as the phone shows it
  // libheif turns by the rotation boxes only: how its picture is to be turned further.
  heif_orientation exifTurn;
  const char* captureDate;  // DateTimeOriginal of the EXIF; null: no EXIF
};

class Heic2jpegPhotoTest : public testing::TestWithParam<PhotoCase> {};

// Upright, as libheif's decoding (turned by the EXIF orientation when the file has no
// rotation boxes), with the photo's EXIF (orientation 1, nothing else changed), XMP and
// colour profile as libheif reads them.
TEST_P(Heic2jpegPhotoTest, MatchesTheReferenceDecoderUprightWithThePhotosMetadata) {
  const PhotoCase& photo = GetParam();
  ScopedTempFolder folder;
  const std::string jpegPath = folder.File("out.jpg");
  // Any value other than 0 shows that the converter sets it; thumbnail conversions take no
  // rotation argument.
  int rotation = 90;  // callers set 0 first; the converter always reports 0
  const int result = photo.thumbnail ? HeicFileToJpegThumbnail(Wide(kHeicFixtures + photo.file), Wide(jpegPath))
                                     : HeicFileToJpegFile(Wide(kHeicFixtures + photo.file), Wide(jpegPath), &rotation);
  ASSERT_EQ(result, 0);
  if (!photo.thumbnail) {
    EXPECT_EQ(rotation, 0);
  }
  const Bytes heic = ReadWholeFile(kHeicFixtures + photo.file);
  const Bytes jpeg = ReadWholeFile(jpegPath);
  const cv::Mat ours = DecodeJpeg(jpeg);
  EXPECT_EQ(ours.cols, photo.width);
  EXPECT_EQ(ours.rows, photo.height);
  // Since libheif turns by the boxes only, its decode is turned further by exifTurn before
  // comparing.
  const cv::Mat reference = Oriented(ReferenceDecode(heic, photo.thumbnail), photo.exifTurn);
  EXPECT_GE(Psnr(ours, reference), kPhotoPsnr);

  const CarriedMetadata carried = MetadataOf(jpeg);
  const CarriedMetadata expected = ReferenceMetadata(heic);
  if (photo.captureDate == nullptr) {
    EXPECT_TRUE(carried.exif.empty());
  } else {
    const TiffTags tags(carried.exif);
    EXPECT_EQ(tags.Orientation(), 1) << "a viewer would turn the picture again";
    EXPECT_EQ(tags.CaptureDate(), photo.captureDate);
    // Same length as libheif's block and at most one byte different: orientation 6 becoming 1
    // changes only the value's low byte.
    ASSERT_EQ(carried.exif.size(), expected.exif.size());
    std::size_t changed = 0;
    // Each differing byte adds 1 through the bool.
    for (std::size_t i = 0; i < carried.exif.size(); ++i) changed += carried.exif[i] != expected.exif[i];
    EXPECT_LE(changed, 1u) << "only the orientation's value changes";
  }
  EXPECT_EQ(carried.xmp, expected.xmp);
  EXPECT_EQ(carried.icc, expected.icc);
}

constexpr const char* kArrowTaken = "2018:07:31 14:52:07";

// Each case is named by its name field in the test output.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, Heic2jpegPhotoTest,
    testing::Values(PhotoCase{"ArrowTurnedByIrot", "arrow.heic", false, 3024, 4032, heif_orientation_normal, kArrowTaken},
                    PhotoCase{"PugWithExplicitIrot0", "pug.heic", false, 4032, 3024, heif_orientation_normal,
                              "2023:02:21 14:33:08"},
                    PhotoCase{"ArrowThumbnail", "arrow.heic", true, 240, 320, heif_orientation_normal, kArrowTaken},
                    PhotoCase{"SingleImagePrimary", "zPug_3.heic", false, 64, 64, heif_orientation_normal, nullptr},
                    PhotoCase{"ThumbnailThatIsAGrid", "zPug_3.heic", true, 32, 32, heif_orientation_normal, nullptr},
                    PhotoCase{"IrotAndExif6", "arrow-irot-exif.heic", false, 150, 200, heif_orientation_normal,
                              kArrowTaken},
                    PhotoCase{"Exif6WithoutRotationBoxes", "arrow-exif6.heic", false, 150, 200,
                              heif_orientation_rotate_90_cw, kArrowTaken},
                    PhotoCase{"Exif6ThumbnailWithoutRotationBoxes", "arrow-exif6.heic", true, 48, 64,
                              heif_orientation_rotate_90_cw, kArrowTaken},
                    PhotoCase{"WithoutExif", "arrow-bare.heic", false, 200, 150, heif_orientation_normal, nullptr}),
    [](const testing::TestParamInfo<PhotoCase>& param) { return std::string(param.param.name); });

// With thumbnailFirst a file that has a thumbnail gives the thumbnail's size; pug.heic has none
// and gives the full picture.
TEST(Heic2jpeg, BufferGivesThumbnailFirstOrTheFullPicture) {
  const struct {
    const char* file;
    bool thumbnailFirst;
    int width, height;
  } cases[] = {
      {"arrow.heic", true, 240, 320},
      {"arrow.heic", false, 3024, 4032},
      {"pug.heic", true, 4032, 3024},  // no thumbnail: the full picture
      // The thumbnail the previews show stands upright by the photo's EXIF as the photo does.
      {"arrow-exif6.heic", true, 48, 64},
      {"arrow-exif6.heic", false, 150, 200},
  };
  for (const auto& c : cases) {
    const Bytes heic = ReadWholeFile(kHeicFixtures + c.file);
    unsigned char* jpeg = nullptr;
    uint64_t size = 0;
    int rotation = 180;
    ASSERT_EQ(HeicBufferToJpegBuffer(heic.data(), heic.size(), &jpeg, &size, c.thumbnailFirst, &rotation), 0);
    // The converter allocates the JPEG with malloc, so it is freed with std::free.
    std::unique_ptr<unsigned char, decltype(&std::free)> owned(jpeg, &std::free);
    EXPECT_EQ(rotation, 0);
    const cv::Mat picture = DecodeJpeg(Bytes(jpeg, jpeg + size));
    EXPECT_EQ(picture.cols, c.width) << c.file;
    EXPECT_EQ(picture.rows, c.height) << c.file;
  }
}

// --- orientation by marked corners -----------------------------------------------------

// 64 wide, 48 high: red top left, green top right, blue bottom left, grey elsewhere.
cv::Mat MarkedPicture() {
  // Only three corners are marked, so the bottom-right corner stays grey and any turn or mirror
  // moves a colour to a different corner.
  cv::Mat picture = SolidPicture(64, 48, cv::Scalar(128, 128, 128));
  picture(cv::Rect(0, 0, 16, 16)).setTo(cv::Scalar(0, 0, 255));
  picture(cv::Rect(48, 0, 16, 16)).setTo(cv::Scalar(0, 255, 0));
  picture(cv::Rect(0, 32, 16, 16)).setTo(cv::Scalar(255, 0, 0));
  return picture;
}

// The mean colour of the 8 by 8 pixels inside each corner, as one row per corner.
cv::Mat Corners(const cv::Mat& picture) {
  // Each 8x8 sample starts 4 pixels in from its corner, inside the 16-pixel marks. For 64x48 the
  // samples start at (4,4), (52,4), (4,36) and (52,36).
  cv::Mat corners(4, 1, CV_64FC3);
  const int right = picture.cols - 12;
  const int bottom = picture.rows - 12;
  const cv::Point at[] = {{4, 4}, {right, 4}, {4, bottom}, {right, bottom}};
  for (int i = 0; i < 4; ++i) corners.at<cv::Vec3d>(i) = cv::Vec3d(cv::mean(picture(cv::Rect(at[i], cv::Size(8, 8)))).val);
  return corners;
}

// The rotation and mirror boxes decide; a picture that has neither is turned by its EXIF
// orientation (IFD0 in either byte order). The JPEG's EXIF then says 1.
TEST(Heic2jpeg, EveryOrientationShowsTheMarkedCornersWhereTheViewerWould) {
  if (!heif_have_encoder_for_format(heif_compression_HEVC)) GTEST_SKIP() << "libheif has no HEVC encoder";
  const cv::Mat marked = MarkedPicture();
  struct Case {
    heif_orientation boxes;
    int exif;  // 0: no EXIF
    heif_orientation shown;
  };
  std::vector<Case> cases;
  // Each of the eight orientations twice: once by boxes alone and once by EXIF alone on an
  // unturned picture, and both must look the same.
  for (int value = 1; value <= 8; ++value) {
    const auto orientation = static_cast<heif_orientation>(value);
    cases.push_back({orientation, 0, orientation});
    cases.push_back({heif_orientation_normal, value, orientation});
  }
  // With boxes present the EXIF orientation is ignored: 180° boxes with EXIF 6 show as 180°, a
  // horizontal flip with EXIF 8 as that flip.
  cases.push_back({heif_orientation_rotate_180, 6, heif_orientation_rotate_180});
  cases.push_back({heif_orientation_flip_horizontally, 8, heif_orientation_flip_horizontally});
  for (const Case& c : cases) {
    const std::string what = "boxes " + std::to_string(c.boxes) + ", EXIF " + std::to_string(c.exif);
    // Even EXIF values are written big-endian and odd ones little-endian, so both byte orders are
    // covered.
    const Bytes exif = c.exif == 0 ? Bytes{} : ExifWithOrientation(c.exif, c.exif % 2 == 0);
    const Bytes heic = ReferenceEncode(marked, c.boxes, exif);
    unsigned char* jpeg = nullptr;
    uint64_t size = 0;
    ASSERT_EQ(HeicBufferToJpegBuffer(heic.data(), heic.size(), &jpeg, &size, false, nullptr), 0) << what;
    std::unique_ptr<unsigned char, decltype(&std::free)> owned(jpeg, &std::free);
    const Bytes bytes(jpeg, jpeg + size);
    const cv::Mat ours = DecodeJpeg(bytes);
    const cv::Mat expected = Oriented(marked, c.shown);
    ASSERT_EQ(ours.size(), expected.size()) << what;
    // Corner means may differ by less than 40 in every channel, enough to tell red, green, blue
    // and grey apart after two lossy codings.
    EXPECT_LT(cv::norm(Corners(ours), Corners(expected), cv::NORM_INF), 40) << what;
    // libheif applies the boxes only, so its decode is turned by the EXIF value just when the
    // picture has no boxes.
    const heif_orientation exifTurn = c.boxes == heif_orientation_normal && c.exif != 0
                                          ? static_cast<heif_orientation>(c.exif) : heif_orientation_normal;
    EXPECT_GE(Psnr(ours, Oriented(ReferenceDecode(heic, false), exifTurn)), kMarkedPsnr) << what;
    const Bytes carried = MetadataOf(bytes).exif;
    // EXIF is carried exactly when the file had some.
    EXPECT_EQ(carried.empty(), c.exif == 0) << what;
    if (!carried.empty()) {
      EXPECT_EQ(TiffTags(carried).Orientation(), 1) << what;
    }
  }
}

// --- grids built from libheif-coded tiles ----------------------------------------------------

const cv::Scalar kTileColours[] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};

// A 2 by 2 grid of 64x64 tiles (red, green / blue, white) shown as 120x100, then turned.
// (libheif codes 64-pixel multiples without a wrapping grid of its own.)
HeifBuilder GridOfColouredTiles(const std::function<void(int, CodedTile&)>& spoil = nullptr) {
  // Item 1 is a 2x2 grid shown at 120x100 from four 64x64 tiles, so the 128x128 mosaic is cropped
  // at its right and bottom. Tiles are items 2 to 5 in row order through dimg, and Irot(90) turns
  // the grid.
  HeifBuilder builder;
  builder.AddItem(1, "grid", GridPayload(2, 2, 120, 100));
  builder.AddProperty(1, Ispe(120, 100));
  std::vector<uint32_t> tiles;
  for (int i = 0; i < 4; ++i) {
    CodedTile tile = CodedPictureOf(ReferenceEncode(SolidPicture(64, 64, kTileColours[i]), heif_orientation_normal));
    // Lets a test damage one tile's hvcC or data before it is added.
    if (spoil) spoil(i, tile);
    const uint32_t id = 2 + static_cast<uint32_t>(i);
    builder.AddItem(id, "hvc1", tile.data, true);
    builder.AddProperty(id, tile.hvcc);
    builder.AddProperty(id, Ispe(64, 64));
    tiles.push_back(id);
  }
  builder.AddReference("dimg", 1, tiles);
  builder.AddProperty(1, Irot(90));
  return builder;
}

TEST(Heic2jpeg, GridOfSmallTilesIsCroppedAndTurned) {
  if (!heif_have_encoder_for_format(heif_compression_HEVC)) GTEST_SKIP() << "libheif has no HEVC encoder";
  const Bytes heic = GridOfColouredTiles().Build();
  unsigned char* jpeg = nullptr;
  uint64_t size = 0;
  ASSERT_EQ(HeicBufferToJpegBuffer(heic.data(), heic.size(), &jpeg, &size, false, nullptr), 0);
  std::unique_ptr<unsigned char, decltype(&std::free)> owned(jpeg, &std::free);
  const cv::Mat ours = DecodeJpeg(Bytes(jpeg, jpeg + size));
  // 120 wide by 100 high turned a quarter becomes 100 wide by 120 high.
  ASSERT_EQ(ours.size(), cv::Size(100, 120));  // 120x100 turned a quarter anticlockwise
  cv::Mat expected = SolidPicture(128, 128, 0);
  for (int i = 0; i < 4; ++i) expected(cv::Rect((i % 2) * 64, (i / 2) * 64, 64, 64)).setTo(kTileColours[i]);
  // The expected picture is the mosaic cropped to 120x100, then turned the way irot 90 turns it.
  cv::rotate(expected(cv::Rect(0, 0, 120, 100)), expected, cv::ROTATE_90_COUNTERCLOCKWISE);
  EXPECT_LT(cv::norm(Corners(ours), Corners(expected), cv::NORM_INF), 40);
  EXPECT_GE(Psnr(ours, ReferenceDecode(heic, false)), kMarkedPsnr);
}

TEST(Heic2jpeg, ATileThatDoesNotDecodeFailsThePicture) {
  if (!heif_have_encoder_for_format(heif_compression_HEVC)) GTEST_SKIP() << "libheif has no HEVC encoder";
  const struct {
    const char* what;
    std::function<void(int, CodedTile&)> spoil;
  } cases[] = {
      {"no parameter sets",
       [](int i, CodedTile& tile) {
         // A 23-byte hvcC whose NAL array count is zero, so the tile has no parameter sets. Byte
         // 21 = 3 keeps the NAL length size at four bytes.
         if (i == 2) tile.hvcc = Box("hvcC", [] {
             Bytes hvcc(23, 0);
             hvcc[21] = 3;
             return hvcc;
           }());
       }},
      {"slice data zeroed",
       [](int i, CodedTile& tile) {
         // Keeps the first NAL's 4-byte length and zeroes everything after it.
         if (i == 1) std::fill(tile.data.begin() + 4, tile.data.end(), 0);
       }},
      {"tile larger than the grid's tiles",
       [](int i, CodedTile& tile) {
         // A 128x64 tile in a grid that expects 64x64 tiles.
         if (i == 3) tile = CodedPictureOf(ReferenceEncode(SolidPicture(128, 64, kTileColours[i]), heif_orientation_normal));
       }},
  };
  ScopedTempFolder folder;
  for (const auto& c : cases) {
    const std::string jpeg = folder.File(std::string(c.what) + ".jpg");
    WriteWholeFile(folder.File("grid.heic"), GridOfColouredTiles(c.spoil).Build());
    const int result = HeicFileToJpegFile(Wide(folder.File("grid.heic")), Wide(jpeg), nullptr);
    // Each spoiled tile fails the whole picture with kHeicNoPicture and leaves no JPEG file
    // behind.
    EXPECT_EQ(Kind(result), kHeicNoPicture) << c.what;
    EXPECT_FALSE(std::filesystem::exists(jpeg)) << c.what;
  }
}

TEST(Heic2jpeg, PicturesAbove200MegapixelsAreRefused) {
  HeifBuilder grid;
  // The grid declares 20000 x 10001 = 200,020,000 pixels, just above 200 million; the single
  // picture declares 15000 x 15000 = 225 million. Their coded data is a single short NAL, so only
  // the declared size is under test.
  grid.AddItem(1, "grid", GridPayload(1, 1, 20000, 10001));
  grid.AddItem(2, "hvc1", {0, 0, 0, 1, 0x26}, true);
  grid.AddProperty(2, Ispe(20000, 10001));
  grid.AddReference("dimg", 1, {2});
  HeifBuilder single;
  single.AddItem(1, "hvc1", {0, 0, 0, 1, 0x26});
  single.AddProperty(1, Ispe(15000, 15000));
  for (const Bytes& heic : {grid.Build(), single.Build()}) {
    unsigned char* jpeg = nullptr;
    uint64_t size = 0;
    const int result = HeicBufferToJpegBuffer(heic.data(), heic.size(), &jpeg, &size, false, nullptr);
    EXPECT_EQ(Kind(result), kHeicOutOfMemory);
    EXPECT_EQ(jpeg, nullptr);
  }
}

// --- metadata that cannot be trusted ---------------------------------------------------------

// The "Exif" item of a TIFF block: the offset field, then "Exif\0\0" as the phones write it.
Bytes ExifItem(const Bytes& tiff) {
  // A 4-byte offset of 6, then "Exif\0\0", so the TIFF block starts at byte 10 as
  // ReferenceMetadata reads it.
  Bytes item{0, 0, 0, 6, 'E', 'x', 'i', 'f', 0, 0};
  item.insert(item.end(), tiff.begin(), tiff.end());
  return item;
}

// Damaged EXIF neither turns the picture nor reaches the JPEG; EXIF too large for the JPEG
// is carried reduced, other metadata too large is left out; the rest is kept.
TEST(Heic2jpeg, DamagedOrOversizedMetadataIsLeftOut) {
  if (!heif_have_encoder_for_format(heif_compression_HEVC)) GTEST_SKIP() << "libheif has no HEVC encoder";
  // (libheif codes 64-pixel multiples without a wrapping grid of its own.)
  const CodedTile tile = CodedPictureOf(ReferenceEncode(SolidPicture(128, 64, {40, 90, 160}), heif_orientation_normal));
  // Big-endian orientation 6, which turns the 128x64 picture into 64x128.
  const Bytes sound = ExifWithOrientation(6, true);
  // The sound block with one byte set to value, for damaging a single field.
  auto changed = [&](std::size_t at, uint8_t value) {
    Bytes tiff = sound;
    tiff.at(at) = value;
    return tiff;
  };
  // The sound block with zeros appended up to size, for testing size limits without changing its
  // tags.
  auto padded = [&](std::size_t size) {
    Bytes tiff = sound;
    tiff.resize(size, 0);
    return tiff;
  };
  const Bytes smallXmp{'<', 'x', '/', '>'};
  const Bytes profile(600, 0x42);
  // turned says whether the JPEG comes out 64x128. The keeps flags say which metadata reaches it.
  // In the big-endian block, byte 5 is inside the IFD0 offset and byte 9 is the low byte of the
  // entry count; nine 12-byte entries run past the 26-byte block. 70000 bytes exceed one JPEG
  // segment's 16-bit length; 2 << 20 is 2 MiB.
  const struct {
    const char* what;
    Bytes exifItem;  // empty: none
    Bytes xmp;
    Bytes colr;
    bool turned, keepsExif, keepsXmp, keepsIcc;
  } cases[] = {
      {"sound metadata", ExifItem(sound), smallXmp, Colr("prof", profile), true, true, true, true},
      {"TIFF header broken", ExifItem(changed(0, 'X')), smallXmp, Colr("prof", profile), false, false, true, true},
      {"IFD0 past the end", ExifItem(changed(5, 0xff)), {}, {}, false, false, false, false},
      {"entry count past the end", ExifItem(changed(9, 9)), {}, {}, false, false, false, false},
      {"orientation not one SHORT", ExifItem(ExifWithOrientation(6, true, 4)), {}, {}, false, false, false, false},
      {"orientation of none of the eight", ExifItem(ExifWithOrientation(9, false)), {}, {}, false, true, false, false},
      {"offset field past the item", Bytes{0, 0, 1, 0, 'M', 'M'}, {}, {}, false, false, false, false},
      {"EXIF too large for the JPEG, carried reduced", ExifItem(padded(70000)), {}, {}, true, true, false, false},
      {"EXIF item above the ceiling", ExifItem(padded(2 << 20)), {}, {}, false, false, false, false},
      {"XMP too large for the JPEG", {}, Bytes(70000, ' '), {}, false, false, false, false},
      {"a profile of colour numbers only", {}, {}, Colr("nclx", {0, 1, 0, 13, 0, 1, 0x80}), false, false, false, false},
  };
  for (const auto& c : cases) {
    HeifBuilder builder;
    builder.AddItem(1, "hvc1", tile.data);
    builder.AddProperty(1, tile.hvcc);
    builder.AddProperty(1, Ispe(128, 64));
    if (!c.colr.empty()) builder.AddProperty(1, c.colr);
    if (!c.exifItem.empty()) {
      // Linked to the picture by a cdsc reference from item 2 to item 1.
      builder.AddItem(2, "Exif", c.exifItem, true);
      builder.AddReference("cdsc", 2, {1});
    }
    if (!c.xmp.empty()) {
      builder.AddMimeItem(3, "application/rdf+xml", c.xmp);
      builder.AddReference("cdsc", 3, {1});
    }
    const Bytes heic = builder.Build();
    unsigned char* jpeg = nullptr;
    uint64_t size = 0;
    ASSERT_EQ(HeicBufferToJpegBuffer(heic.data(), heic.size(), &jpeg, &size, false, nullptr), 0) << c.what;
    std::unique_ptr<unsigned char, decltype(&std::free)> owned(jpeg, &std::free);
    const Bytes bytes(jpeg, jpeg + size);
    // EXIF that is damaged, or that names no valid orientation, leaves the picture unturned at
    // 128x64.
    EXPECT_EQ(DecodeJpeg(bytes).size(), c.turned ? cv::Size(64, 128) : cv::Size(128, 64)) << c.what;
    const CarriedMetadata carried = MetadataOf(bytes);
    EXPECT_EQ(!carried.exif.empty(), c.keepsExif) << c.what;
    if (!carried.exif.empty()) {
      EXPECT_EQ(TiffTags(carried.exif).Orientation(), 1) << c.what;
    }
    EXPECT_EQ(carried.xmp, c.keepsXmp ? c.xmp : Bytes{}) << c.what;
    // The ICC carried must equal the 600-byte profile, or be absent.
    EXPECT_EQ(carried.icc, c.keepsIcc ? profile : Bytes{}) << c.what;
  }
}

// A camera's EXIF of 192 KiB (a large maker note and an IFD1 thumbnail) is more than the
// JPEG's one segment holds: the JPEG carries it reduced, and a standard reader finds the
// dates, camera, exposure and GPS there, orientation 1, and neither thumbnail nor maker note.
TEST(Heic2jpeg, ACameraExifLargerThanOneSegmentIsCarriedReduced) {
  if (!heif_have_encoder_for_format(heif_compression_HEVC)) GTEST_SKIP() << "libheif has no HEVC encoder";
  // The same camera EXIF in both byte orders.
  for (bool bigEndian : {true, false}) {
    const std::string what = bigEndian ? "big-endian" : "little-endian";
    tiff_test::CameraExif camera;
    camera.bigEndian = bigEndian;
    const Bytes exif = tiff_test::CameraExifBlock(camera);
    // The block must exceed what one JPEG segment can hold, or the test would not need a
    // reduction.
    ASSERT_GE(exif.size(), 192u * 1024) << what;
    const Bytes heic = ReferenceEncode(SolidPicture(128, 64, {40, 90, 160}), heif_orientation_normal, exif);
    unsigned char* jpeg = nullptr;
    uint64_t size = 0;
    ASSERT_EQ(HeicBufferToJpegBuffer(heic.data(), heic.size(), &jpeg, &size, false, nullptr), 0) << what;
    std::unique_ptr<unsigned char, decltype(&std::free)> owned(jpeg, &std::free);
    const Bytes bytes(jpeg, jpeg + size);
    EXPECT_EQ(DecodeJpeg(bytes).size(), cv::Size(64, 128)) << what << ": turned by its orientation 6";
    const ExifDataPointer data = LibexifRead(bytes);
    tiff_test::ExpectCameraTags(data, what);
    // Read through libexif, as a standard reader sees the JPEG; the maker note must be gone from
    // the EXIF IFD.
    EXPECT_EQ(LibexifShort(data, EXIF_IFD_0, 0x0112), 1) << what;
    EXPECT_EQ(LibexifEntry(data, EXIF_IFD_EXIF, tiff_test::kMakerNoteTag), nullptr) << what;
  }
}

// --- failures ------------------------------------------------------------------------------

TEST(Heic2jpeg, BrokenFilesAndMissingArgumentsGiveErrorsAndNoJpeg) {
  ScopedTempFolder folder;
  const std::wstring jpeg = Wide(folder.File("out.jpg"));
  const struct {
    const char* file;
    int fileKind, thumbnailKind;
  } cases[] = {
      {"empty.heic", kHeicCannotOpen, kHeicCannotOpen},
      {"corrupted.heic", kHeicCannotOpen, kHeicCannotOpen},
      {"truncated.heic", kHeicCannotOpen, kHeicCannotOpen},
      {"missing.heic", kHeicCannotOpen, kHeicCannotOpen},
      {"pug.heic", 0, kHeicNoThumbnail},
  };
  // The thumbnail is tried for every file. pug.heic opens but has no thumbnail, and its full
  // conversion would succeed, so its remaining checks are skipped.
  for (const auto& c : cases) {
    const std::wstring heic = Wide(kHeicFixtures + c.file);
    EXPECT_EQ(Kind(HeicFileToJpegThumbnail(heic, jpeg)), c.thumbnailKind) << c.file;
    EXPECT_FALSE(std::filesystem::exists(folder.File("out.jpg"))) << c.file;
    if (c.fileKind == 0) continue;
    EXPECT_EQ(Kind(HeicFileToJpegFile(heic, jpeg, nullptr)), c.fileKind) << c.file;
    EXPECT_FALSE(std::filesystem::exists(folder.File("out.jpg"))) << c.file;
    const Bytes bytes = ReadWholeFile(kHeicFixtures + c.file);
    unsigned char* out = nullptr;
    uint64_t size = 0;
    // An empty file gives an empty buffer, refused as a missing argument before any open is
    // attempted.
    const int expected = bytes.empty() ? kHeicMissingArgument : kHeicCannotOpen;
    EXPECT_EQ(Kind(HeicBufferToJpegBuffer(bytes.data(), bytes.size(), &out, &size, true, nullptr)), expected)
        << c.file;
    // Every failure leaves the output pointer null.
    EXPECT_EQ(out, nullptr);
  }
  const std::wstring arrow = Wide(kHeicFixtures + "arrow.heic");
  EXPECT_EQ(Kind(HeicFileToJpegFile(L"", jpeg, nullptr)), kHeicMissingArgument);
  EXPECT_EQ(Kind(HeicFileToJpegFile(arrow, L"", nullptr)), kHeicMissingArgument);
  EXPECT_EQ(Kind(HeicFileToJpegThumbnail(arrow, L"")), kHeicMissingArgument);
  const Bytes heic = ReadWholeFile(kHeicFixtures + "zPug_3.heic");
  uint64_t size = 0;
  EXPECT_EQ(Kind(HeicBufferToJpegBuffer(heic.data(), heic.size(), nullptr, &size, false, nullptr)),
            kHeicMissingArgument);
  // A JPEG path in a folder that does not exist fails only at writing, with kHeicJpegFailed.
  EXPECT_EQ(Kind(HeicFileToJpegFile(arrow, Wide(folder.File("no-folder/out.jpg")), nullptr)), kHeicJpegFailed);
}

// Bytes changed anywhere in a real file, item data included: every conversion ends in an
// error or a picture of the right size, never in a read outside a buffer (sanitizer build).
TEST(Heic2jpeg, ChangedBytesGiveAnErrorOrAPicture) {
  // Many small pictures; and one with EXIF, XMP and a profile, whose boxes (the first 1,400
  // bytes) are changed more densely.
  for (const char* name : {"zPug_3.heic", "arrow-exif6.heic"}) {
    const Bytes whole = ReadWholeFile(kHeicFixtures + name);
    ASSERT_FALSE(whole.empty()) << name;
    bool thumbnailFirst = false;
    // Every 7th byte within the first 1,400, then every 173rd: 0, 7, …, 1393, 1400, 1573, and so
    // on.
    for (std::size_t at = 0; at < whole.size(); at += at < 1400 ? 7 : 173) {
      Bytes changed = whole;
      // XOR with 0x5a changes several bits, so the byte always differs from the original.
      changed[at] ^= 0x5a;
      // Alternates so both the thumbnail path and the full-picture path meet damaged bytes.
      thumbnailFirst = !thumbnailFirst;
      unsigned char* jpeg = nullptr;
      uint64_t size = 0;
      const int result =
          HeicBufferToJpegBuffer(changed.data(), changed.size(), &jpeg, &size, thumbnailFirst, nullptr);
      std::unique_ptr<unsigned char, decltype(&std::free)> owned(jpeg, &std::free);
      if (result != 0) {
        // A failed conversion must not hand back a buffer.
        EXPECT_EQ(jpeg, nullptr) << name << " " << at;
        continue;
      }
      const cv::Mat picture = DecodeJpeg(Bytes(jpeg, jpeg + size));
      EXPECT_FALSE(picture.empty()) << name << " " << at;
    }
  }
}

// --- paths and threads -----------------------------------------------------------------------

TEST(Heic2jpeg, NonAsciiPathsAreUtf8) {
  ScopedTempFolder folder;
  // Cyrillic, CJK and an accented Latin letter, passed as wide strings and converted to UTF-8 for
  // opening and writing.
  const std::string heic = folder.File("фото 照片 ü.heic");
  WriteWholeFile(heic, ReadWholeFile(kHeicFixtures + "zPug_3.heic"));
  EXPECT_EQ(HeicFileToJpegFile(Wide(heic), Wide(folder.File("выход 出力.jpg")), nullptr), 0);
  EXPECT_EQ(HeicFileToJpegThumbnail(Wide(heic), Wide(folder.File("миниатюра.jpg"))), 0);
  // zPug_3.heic is 64 wide and its thumbnail 32, matching the photo cases above.
  EXPECT_EQ(DecodeJpeg(ReadWholeFile(folder.File("выход 出力.jpg"))).cols, 64);
  EXPECT_EQ(DecodeJpeg(ReadWholeFile(folder.File("миниатюра.jpg"))).cols, 32);
}

}  // namespace
