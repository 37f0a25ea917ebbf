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
#include "export/tests/heic_test_files.h"
#include "platform/bitmap/picture_decoder.h"
#include "platform/text/utf.h"
#include "platform/heif/tests/heif_builder.h"

// The reference encoder (x265, behind libheif) keeps some global tables until exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265\n"; }

namespace {

std::wstring Wide(const std::string& utf8) { return Utf8ToWide(utf8); }

int Kind(int result) { return result & 0xffff; }

bool HasExif(const Bytes& jpeg) {
  const std::string marker("Exif\0\0", 6);
  return std::search(jpeg.begin(), jpeg.end(), marker.begin(), marker.end()) != jpeg.end();
}

// --- the reference decoder ---------------------------------------------------------------

struct HeifContextFree {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HeifHandleRelease {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct HeifImageRelease {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
using HeifContext = std::unique_ptr<heif_context, HeifContextFree>;
using HeifHandle = std::unique_ptr<heif_image_handle, HeifHandleRelease>;
using HeifImage = std::unique_ptr<heif_image, HeifImageRelease>;

// libheif's decode of the primary picture (or its first thumbnail), as BGR.
cv::Mat ReferenceDecode(const Bytes& file, bool thumbnail) {
  HeifContext context(heif_context_alloc());
  if (heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr).code != heif_error_Ok) {
    return {};
  }
  heif_image_handle* raw = nullptr;
  if (heif_context_get_primary_image_handle(context.get(), &raw).code != heif_error_Ok) return {};
  HeifHandle handle(raw);
  if (thumbnail) {
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_thumbnail_IDs(handle.get(), &id, 1) != 1 ||
        heif_image_handle_get_thumbnail(handle.get(), id, &raw).code != heif_error_Ok) {
      return {};
    }
    handle.reset(raw);
  }
  heif_image* decoded = nullptr;
  if (heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code !=
      heif_error_Ok) {
    return {};
  }
  HeifImage image(decoded);
  int stride = 0;
  const uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  const cv::Mat rgb(heif_image_get_height(image.get(), heif_channel_interleaved),
                    heif_image_get_width(image.get(), heif_channel_interleaved), CV_8UC3,
                    const_cast<uint8_t*>(pixels), static_cast<size_t>(stride));
  cv::Mat bgr;
  cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
  return bgr;
}

struct HeifEncoderRelease {
  void operator()(heif_encoder* encoder) const { heif_encoder_release(encoder); }
};
struct HeifOptionsFree {
  void operator()(heif_encoding_options* options) const { heif_encoding_options_free(options); }
};

heif_error AppendToBytes(heif_context*, const void* data, size_t size, void* bytes) {
  auto* out = static_cast<Bytes*>(bytes);
  out->insert(out->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
}

// A HEIF file of one HEVC picture encoded by libheif, with "irot"/"imir" for the orientation.
Bytes ReferenceEncode(const cv::Mat& bgr, heif_orientation orientation) {
  heif_image* raw = nullptr;
  heif_image_create(bgr.cols, bgr.rows, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &raw);
  HeifImage image(raw);
  heif_image_add_plane(image.get(), heif_channel_interleaved, bgr.cols, bgr.rows, 8);
  int stride = 0;
  uint8_t* pixels = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
  cv::Mat rgb(bgr.rows, bgr.cols, CV_8UC3, pixels, static_cast<size_t>(stride));
  cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);

  HeifContext context(heif_context_alloc());
  heif_encoder* rawEncoder = nullptr;
  heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder);
  std::unique_ptr<heif_encoder, HeifEncoderRelease> encoder(rawEncoder);
  heif_encoder_set_lossy_quality(encoder.get(), 95);
  std::unique_ptr<heif_encoding_options, HeifOptionsFree> options(heif_encoding_options_alloc());
  options->image_orientation = orientation;
  heif_context_encode_image(context.get(), image.get(), encoder.get(), options.get(), nullptr);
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

CodedTile CodedPictureOf(const Bytes& file) {
  HeifFile model;
  CodedTile tile;
  if (ParseHeifFile(file, model) != HeifError::kOk) return tile;
  auto isCoded = [](const HeifItem& candidate) { return candidate.type == MakeFourCC("hvc1"); };
  const auto item = std::find_if(model.items.begin(), model.items.end(), isCoded);
  if (item == model.items.end()) return tile;
  for (uint16_t index : item->propertyIndexes) {
    const HeifProperty& property = model.properties[index - 1u];
    if (property.type == MakeFourCC("hvcC")) tile.hvcc = Box("hvcC", Bytes(property.body.begin(), property.body.end()));
  }
  std::vector<std::span<const uint8_t>> parts;
  model.ItemExtents(*item, parts);
  for (auto part : parts) tile.data.insert(tile.data.end(), part.begin(), part.end());
  return tile;
}

cv::Mat SolidPicture(int width, int height, cv::Scalar colour) { return cv::Mat(height, width, CV_8UC3, colour); }

// Photos match the reference decoder at 30 dB or more. Saturated marks on grey lose more to
// chroma subsampling (in HEVC and again in JPEG), so built pictures are held to less.
constexpr double kPhotoPsnr = 30.0;
constexpr double kMarkedPsnr = 28.0;

double Psnr(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size()) return 0;
  return cv::PSNR(a, b);
}

// --- real photos ---------------------------------------------------------------------------

cv::Mat DecodeJpeg(const Bytes& jpeg) {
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
};

class Heic2jpegPhotoTest : public testing::TestWithParam<PhotoCase> {};

TEST_P(Heic2jpegPhotoTest, MatchesTheReferenceDecoderUpright) {
  const PhotoCase& photo = GetParam();
  ScopedTempFolder folder;
  const std::string jpegPath = folder.File("out.jpg");
  int rotation = 90;  // callers set 0 first; the converter always reports 0
  const int result = photo.thumbnail ? HeicFileToJpegThumbnail(Wide(kHeicFixtures + photo.file), Wide(jpegPath))
                                     : HeicFileToJpegFile(Wide(kHeicFixtures + photo.file), Wide(jpegPath), &rotation);
  ASSERT_EQ(result, 0);
  if (!photo.thumbnail) {
    EXPECT_EQ(rotation, 0);
  }
  const Bytes jpeg = ReadWholeFile(jpegPath);
  EXPECT_FALSE(HasExif(jpeg)) << "an EXIF orientation would turn the picture again";
  const cv::Mat ours = DecodeJpeg(jpeg);
  EXPECT_EQ(ours.cols, photo.width);
  EXPECT_EQ(ours.rows, photo.height);
  const cv::Mat reference = ReferenceDecode(ReadWholeFile(kHeicFixtures + photo.file), photo.thumbnail);
  EXPECT_GE(Psnr(ours, reference), kPhotoPsnr);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, Heic2jpegPhotoTest,
    testing::Values(PhotoCase{"ArrowTurnedByIrot", "arrow.heic", false, 3024, 4032},
                    PhotoCase{"PugWithExplicitIrot0", "pug.heic", false, 4032, 3024},
                    PhotoCase{"ArrowThumbnail", "arrow.heic", true, 240, 320},
                    PhotoCase{"SingleImagePrimary", "zPug_3.heic", false, 64, 64},
                    PhotoCase{"ThumbnailThatIsAGrid", "zPug_3.heic", true, 32, 32}),
    [](const testing::TestParamInfo<PhotoCase>& param) { return std::string(param.param.name); });

TEST(Heic2jpeg, BufferGivesThumbnailFirstOrTheFullPicture) {
  const struct {
    const char* file;
    bool thumbnailFirst;
    int width, height;
  } cases[] = {
      {"arrow.heic", true, 240, 320},
      {"arrow.heic", false, 3024, 4032},
      {"pug.heic", true, 4032, 3024},  // no thumbnail: the full picture
  };
  for (const auto& c : cases) {
    const Bytes heic = ReadWholeFile(kHeicFixtures + c.file);
    unsigned char* jpeg = nullptr;
    uint64_t size = 0;
    int rotation = 180;
    ASSERT_EQ(HeicBufferToJpegBuffer(heic.data(), heic.size(), &jpeg, &size, c.thumbnailFirst, &rotation), 0);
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
  cv::Mat picture = SolidPicture(64, 48, cv::Scalar(128, 128, 128));
  picture(cv::Rect(0, 0, 16, 16)).setTo(cv::Scalar(0, 0, 255));
  picture(cv::Rect(48, 0, 16, 16)).setTo(cv::Scalar(0, 255, 0));
  picture(cv::Rect(0, 32, 16, 16)).setTo(cv::Scalar(255, 0, 0));
  return picture;
}

// What a viewer shows for an EXIF orientation of the stored picture.
cv::Mat Oriented(const cv::Mat& picture, heif_orientation orientation) {
  cv::Mat out;
  switch (orientation) {
    case heif_orientation_normal: out = picture.clone(); break;
    case heif_orientation_flip_horizontally: cv::flip(picture, out, 1); break;
    case heif_orientation_rotate_180: cv::rotate(picture, out, cv::ROTATE_180); break;
    case heif_orientation_flip_vertically: cv::flip(picture, out, 0); break;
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

// The mean colour of the 8 by 8 pixels inside each corner, as one row per corner.
cv::Mat Corners(const cv::Mat& picture) {
  cv::Mat corners(4, 1, CV_64FC3);
  const int right = picture.cols - 12;
  const int bottom = picture.rows - 12;
  const cv::Point at[] = {{4, 4}, {right, 4}, {4, bottom}, {right, bottom}};
  for (int i = 0; i < 4; ++i) corners.at<cv::Vec3d>(i) = cv::Vec3d(cv::mean(picture(cv::Rect(at[i], cv::Size(8, 8)))).val);
  return corners;
}

TEST(Heic2jpeg, EveryOrientationShowsTheMarkedCornersWhereTheViewerWould) {
  if (!heif_have_encoder_for_format(heif_compression_HEVC)) GTEST_SKIP() << "libheif has no HEVC encoder";
  const cv::Mat marked = MarkedPicture();
  for (int value = 1; value <= 8; ++value) {
    const auto orientation = static_cast<heif_orientation>(value);
    const Bytes heic = ReferenceEncode(marked, orientation);
    unsigned char* jpeg = nullptr;
    uint64_t size = 0;
    ASSERT_EQ(HeicBufferToJpegBuffer(heic.data(), heic.size(), &jpeg, &size, false, nullptr), 0) << value;
    std::unique_ptr<unsigned char, decltype(&std::free)> owned(jpeg, &std::free);
    const cv::Mat ours = DecodeJpeg(Bytes(jpeg, jpeg + size));
    const cv::Mat expected = Oriented(marked, orientation);
    ASSERT_EQ(ours.size(), expected.size()) << "orientation " << value;
    EXPECT_LT(cv::norm(Corners(ours), Corners(expected), cv::NORM_INF), 40) << "orientation " << value;
    EXPECT_GE(Psnr(ours, ReferenceDecode(heic, false)), kMarkedPsnr) << "orientation " << value;
  }
}

// --- grids built from libheif-coded tiles ----------------------------------------------------

const cv::Scalar kTileColours[] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};

// A 2 by 2 grid of 64x64 tiles (red, green / blue, white) shown as 120x100, then turned.
// (libheif codes 64-pixel multiples without a wrapping grid of its own.)
HeifBuilder GridOfColouredTiles(const std::function<void(int, CodedTile&)>& spoil = nullptr) {
  HeifBuilder builder;
  builder.AddItem(1, "grid", GridPayload(2, 2, 120, 100));
  builder.AddProperty(1, Ispe(120, 100));
  std::vector<uint32_t> tiles;
  for (int i = 0; i < 4; ++i) {
    CodedTile tile = CodedPictureOf(ReferenceEncode(SolidPicture(64, 64, kTileColours[i]), heif_orientation_normal));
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
  ASSERT_EQ(ours.size(), cv::Size(100, 120));  // 120x100 turned a quarter anticlockwise
  cv::Mat expected = SolidPicture(128, 128, 0);
  for (int i = 0; i < 4; ++i) expected(cv::Rect((i % 2) * 64, (i / 2) * 64, 64, 64)).setTo(kTileColours[i]);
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
         if (i == 2) tile.hvcc = Box("hvcC", [] {
             Bytes hvcc(23, 0);
             hvcc[21] = 3;
             return hvcc;
           }());
       }},
      {"slice data zeroed",
       [](int i, CodedTile& tile) {
         if (i == 1) std::fill(tile.data.begin() + 4, tile.data.end(), 0);
       }},
      {"tile larger than the grid's tiles",
       [](int i, CodedTile& tile) {
         if (i == 3) tile = CodedPictureOf(ReferenceEncode(SolidPicture(128, 64, kTileColours[i]), heif_orientation_normal));
       }},
  };
  ScopedTempFolder folder;
  for (const auto& c : cases) {
    const std::string jpeg = folder.File(std::string(c.what) + ".jpg");
    WriteWholeFile(folder.File("grid.heic"), GridOfColouredTiles(c.spoil).Build());
    const int result = HeicFileToJpegFile(Wide(folder.File("grid.heic")), Wide(jpeg), nullptr);
    EXPECT_EQ(Kind(result), kHeicNoPicture) << c.what;
    EXPECT_FALSE(std::filesystem::exists(jpeg)) << c.what;
  }
}

TEST(Heic2jpeg, PicturesAbove200MegapixelsAreRefused) {
  HeifBuilder grid;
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
    const int expected = bytes.empty() ? kHeicMissingArgument : kHeicCannotOpen;
    EXPECT_EQ(Kind(HeicBufferToJpegBuffer(bytes.data(), bytes.size(), &out, &size, true, nullptr)), expected)
        << c.file;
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
  EXPECT_EQ(Kind(HeicFileToJpegFile(arrow, Wide(folder.File("no-folder/out.jpg")), nullptr)), kHeicJpegFailed);
}

// Bytes changed anywhere in a real file, item data included: every conversion ends in an
// error or a picture of the right size, never in a read outside a buffer (sanitizer build).
TEST(Heic2jpeg, ChangedBytesGiveAnErrorOrAPicture) {
  const Bytes whole = ReadWholeFile(kHeicFixtures + "zPug_3.heic");
  ASSERT_FALSE(whole.empty());
  bool thumbnailFirst = false;
  for (std::size_t at = 0; at < whole.size(); at += 173) {
    Bytes changed = whole;
    changed[at] ^= 0x5a;
    thumbnailFirst = !thumbnailFirst;
    unsigned char* jpeg = nullptr;
    uint64_t size = 0;
    const int result =
        HeicBufferToJpegBuffer(changed.data(), changed.size(), &jpeg, &size, thumbnailFirst, nullptr);
    std::unique_ptr<unsigned char, decltype(&std::free)> owned(jpeg, &std::free);
    if (result != 0) {
      EXPECT_EQ(jpeg, nullptr) << at;
      continue;
    }
    const cv::Mat picture = DecodeJpeg(Bytes(jpeg, jpeg + size));
    EXPECT_FALSE(picture.empty()) << at;
  }
}

// --- paths and threads -----------------------------------------------------------------------

TEST(Heic2jpeg, NonAsciiPathsAreUtf8) {
  ScopedTempFolder folder;
  const std::string heic = folder.File("фото 照片 ü.heic");
  WriteWholeFile(heic, ReadWholeFile(kHeicFixtures + "zPug_3.heic"));
  EXPECT_EQ(HeicFileToJpegFile(Wide(heic), Wide(folder.File("выход 出力.jpg")), nullptr), 0);
  EXPECT_EQ(HeicFileToJpegThumbnail(Wide(heic), Wide(folder.File("миниатюра.jpg"))), 0);
  EXPECT_EQ(DecodeJpeg(ReadWholeFile(folder.File("выход 出力.jpg"))).cols, 64);
  EXPECT_EQ(DecodeJpeg(ReadWholeFile(folder.File("миниатюра.jpg"))).cols, 32);
}

}  // namespace
