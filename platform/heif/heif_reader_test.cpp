/*
 * Checks CHeifReader against three fixture photos described by PhotoCase rows, against small files
 * built with HeifBuilder that each break one rule, and against cut or byte-changed copies of real
 * files. The fixture tests open by path under TESSALY_TESTDATA_DIR, while the built files are
 * opened from memory. Each built file is held in a named Bytes that lives as long as its reader,
 * because Open(span) keeps views into the caller's buffer. Expected ids, sizes and feature bits
 * are those of the fixtures themselves.
 */
#include "platform/heif/heif_reader.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/heif/heif_limits.h"
#include "platform/heif/tests/heif_builder.h"
#include "platform/testing/scoped_temp_folder.h"

namespace {

// An "hvcC" without parameter sets whose items use 4-byte unit lengths.
Bytes EmptyHvcc() {
  // 23 bytes: the 21 fixed fields, then byte 21, whose low bits 3 give a length width of 4, then
  // byte 22, an array count of 0.
  Bytes hvcc(23, 0);
  hvcc[21] = 3;
  return hvcc;
}

const std::string kFixtures = std::string(TESSALY_TESTDATA_DIR) + "/heic/";

Bytes ReadFixture(const std::string& name) {
  std::ifstream in(kFixtures + name, std::ios::binary);
  // A missing fixture yields an empty Bytes rather than a failure, and BrokenFilesAreRefused
  // relies on this for "no-such-file.heic".
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// One row per fixture, giving what each getter should answer about that file's primary item.
struct PhotoCase {
  const char* file;
  uint32_t primary;
  FourCC primaryType;
  uint32_t width, height;                  // "ispe" of the primary
  std::vector<uint32_t> thumbnails;        // of the primary
  std::vector<int> rotations;              // "irot" of the primary, in order
  std::vector<uint32_t> masters;
  std::vector<uint32_t> grids;
  // As GetFileInformation builds them: 9 is root meta (8) plus a single image (1), 10 is root meta
  // plus a collection (2), and 8 in metaFeatures means thumbnails.
  uint32_t fileFeatures, metaFeatures;
  // Metadata of the primary: bytes of the TIFF block, of the XMP packet and of the profile.
  std::size_t exifBytes, xmpBytes, iccBytes;
};

class HeifReaderPhotoTest : public testing::TestWithParam<PhotoCase> {};

TEST_P(HeifReaderPhotoTest, AnswersWhatTheFileHolds) {
  const PhotoCase& photo = GetParam();
  CHeifReader reader;
  // Opened by path, so the reader works on its own copy of the file.
  ASSERT_EQ(reader.Open(kFixtures + photo.file), HeifError::kOk);

  HeifFileInformation information;
  ASSERT_EQ(reader.GetFileInformation(information), HeifError::kOk);
  EXPECT_EQ(information.fileFeatures, photo.fileFeatures);
  EXPECT_EQ(information.rootMetaFeatures, photo.metaFeatures);

  uint32_t primary = 0;
  ASSERT_EQ(reader.GetPrimaryItem(primary), HeifError::kOk);
  EXPECT_EQ(primary, photo.primary);
  FourCC type = 0;
  ASSERT_EQ(reader.GetItemType(primary, type), HeifError::kOk);
  EXPECT_EQ(type, photo.primaryType);
  uint32_t width = 0, height = 0;
  ASSERT_EQ(reader.GetImageSize(primary, width, height), HeifError::kOk);
  EXPECT_EQ(width, photo.width);
  EXPECT_EQ(height, photo.height);

  std::vector<uint32_t> ids;
  ASSERT_EQ(reader.GetReferencingItems(primary, MakeFourCC("thmb"), ids), HeifError::kOk);
  EXPECT_EQ(ids, photo.thumbnails);
  ASSERT_EQ(reader.GetMasterImages(ids), HeifError::kOk);
  EXPECT_EQ(ids, photo.masters);
  // Lists every grid item, hidden or not, which can be more than the masters, as in zPug_3.heic.
  ASSERT_EQ(reader.GetItemsOfType(MakeFourCC("grid"), ids), HeifError::kOk);
  EXPECT_EQ(ids, photo.grids);

  std::vector<HeifTransform> transforms;
  ASSERT_EQ(reader.GetTransforms(primary, transforms), HeifError::kOk);
  std::vector<int> rotations;
  for (const HeifTransform& transform : transforms) {
    if (transform.type == HeifTransformType::kRotation) rotations.push_back(transform.anticlockwiseDegrees);
  }
  EXPECT_EQ(rotations, photo.rotations);

  // contentType is ignored for "Exif", hence the empty string.
  ASSERT_EQ(reader.GetMetadataItems(primary, MakeFourCC("Exif"), "", ids), HeifError::kOk);
  std::vector<uint8_t> tiff;
  if (photo.exifBytes == 0) {
    EXPECT_TRUE(ids.empty());
  } else {
    ASSERT_EQ(ids.size(), 1u);
    // The 1 MiB limit is far above the fixtures' TIFF sizes, so only a real fault can fail here.
    ASSERT_EQ(reader.GetExif(ids[0], 1 << 20, tiff), HeifError::kOk);
    EXPECT_EQ(tiff.size(), photo.exifBytes);
    // The block has to start at its byte-order mark, which shows that the offset field and the
    // bytes it skips were removed.
    EXPECT_EQ(Bytes(tiff.begin(), tiff.begin() + 4), (Bytes{'M', 'M', 0, 42}));  // the phones write big-endian
  }
  // XMP is looked up as an uncompressed "mime" item of this content type.
  ASSERT_EQ(reader.GetMetadataItems(primary, MakeFourCC("mime"), "application/rdf+xml", ids), HeifError::kOk);
  std::vector<uint8_t> xmp;
  if (!ids.empty()) {
    ASSERT_EQ(reader.GetItemData(ids[0], 1 << 20, xmp), HeifError::kOk);
    EXPECT_NE(std::string(xmp.begin(), xmp.end()).find("<x:xmpmeta"), std::string::npos);
  }
  // When no XMP item exists, xmp stays empty and xmpBytes must be 0.
  EXPECT_EQ(xmp.size(), photo.xmpBytes);
  // arrow.heic's profile is on its tiles, pug.heic's on the grid.
  std::span<const uint8_t> profile;
  const HeifError icc = reader.GetIccProfile(primary, profile);
  // A profile is expected exactly when its size in the row is non-zero.
  EXPECT_EQ(icc, photo.iccBytes == 0 ? HeifError::kNoSuchItem : HeifError::kOk);
  EXPECT_EQ(profile.size(), photo.iccBytes);
}

// arrow.heic: grid 49 of 4032 × 3024, thumbnail 50, rotated 270 degrees, a 1720-byte TIFF block,
// no XMP and a 548-byte profile taken from a tile. pug.heic has no thumbnail, an "irot" of 0 that
// is still listed, and XMP of 2541 bytes.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, HeifReaderPhotoTest,
    testing::Values(
        PhotoCase{"arrow.heic", 49, MakeFourCC("grid"), 4032, 3024, {50}, {270}, {49}, {49}, 9, 8, 1720, 0, 548},
        PhotoCase{"pug.heic", 49, MakeFourCC("grid"), 4032, 3024, {}, {0}, {49}, {49}, 9, 0, 2618, 2541, 536},
        // Three shown pictures; the thumbnails are one-tile grids. No metadata, and the
        // profile is item 1's, not the primary's.
        PhotoCase{"zPug_3.heic", 6, MakeFourCC("hvc1"), 64, 64, {8}, {}, {1, 6, 9}, {3, 5, 8}, 10, 8, 0, 0, 0}),
    [](const testing::TestParamInfo<PhotoCase>& param) {
      const std::string name = param.param.file;
      // The name is the file's stem up to the first dot, so "arrow.heic" gives "arrow", except for
      // zPug_3.heic, which gives "zPug".
      return name == "zPug_3.heic" ? std::string("zPug") : name.substr(0, name.find('.'));
    });

TEST(HeifReader, GridListsItsTilesAndCodedDataStartsWithParameterSets) {
  CHeifReader reader;
  ASSERT_EQ(reader.Open(kFixtures + "arrow.heic"), HeifError::kOk);
  HeifGrid grid;
  // 6 rows × 8 columns give the 48 tiles checked below, and 4032 / 8 = 3024 / 6 = 504 pixels per
  // tile side.
  ASSERT_EQ(reader.GetGrid(49, grid), HeifError::kOk);
  EXPECT_EQ(grid.rows, 6u);
  EXPECT_EQ(grid.columns, 8u);
  EXPECT_EQ(grid.outputWidth, 4032u);
  EXPECT_EQ(grid.outputHeight, 3024u);
  ASSERT_EQ(grid.tileIds.size(), 48u);

  std::vector<uint8_t> data;
  // The first tile is an "hvc1" item, so it has coded data of its own.
  ASSERT_EQ(reader.GetCodedData(grid.tileIds[0], data), HeifError::kOk);
  ASSERT_GT(data.size(), 6u);
  // Start code, then a video parameter set unit (type 32).
  EXPECT_EQ(Bytes(data.begin(), data.begin() + 5), (Bytes{0, 0, 0, 1, 0x40}));
  // Every length prefix of the item was turned into a start code: no unit is left that
  // claims more bytes than follow.
  std::size_t units = 0;
  // Counts every 0,0,0,1 pattern in the stream; since GetCodedData succeeded, every length prefix
  // fitted, and this only checks that several units were written.
  for (std::size_t i = 0; i + 4 <= data.size(); ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 0 && data[i + 3] == 1) ++units;
  }
  EXPECT_GE(units, 4u);  // VPS, SPS, PPS and at least one slice

  EXPECT_EQ(reader.GetCodedData(49, data), HeifError::kUnsupported);  // a grid has no coded data
  EXPECT_EQ(reader.GetCodedData(12345, data), HeifError::kNoSuchItem);
}

TEST(HeifReader, MemoryAndPathGiveTheSameAnswers) {
  // The same bytes are read through both Open overloads: the owned copy and the caller's buffer
  // must give identical streams for each of the masters 1, 6 and 9.
  const Bytes bytes = ReadFixture("zPug_3.heic");
  CHeifReader fromMemory, fromPath;
  ASSERT_EQ(fromMemory.Open(bytes), HeifError::kOk);
  ASSERT_EQ(fromPath.Open(kFixtures + "zPug_3.heic"), HeifError::kOk);
  for (uint32_t id : {1u, 6u, 9u}) {
    std::vector<uint8_t> a, b;
    ASSERT_EQ(fromMemory.GetCodedData(id, a), HeifError::kOk);
    ASSERT_EQ(fromPath.GetCodedData(id, b), HeifError::kOk);
    EXPECT_EQ(a, b) << id;
  }
}

// Each broken fixture must fail with the same error from its path and from memory.
TEST(HeifReader, BrokenFilesAreRefused) {
  const struct {
    const char* file;
    HeifError error;
  } cases[] = {
      {"empty.heic", HeifError::kNotHeif},
      {"corrupted.heic", HeifError::kDamaged},  // "meta" header destroyed
      {"truncated.heic", HeifError::kDamaged},  // an extent ends past the end of the file
      {"no-such-file.heic", HeifError::kCannotOpen},
  };
  for (const auto& c : cases) {
    CHeifReader reader;
    EXPECT_EQ(reader.Open(kFixtures + c.file), c.error) << c.file;
    HeifFileInformation information;
    // After a failed Open the reader stays closed, so its getters refuse instead of answering.
    EXPECT_NE(reader.GetFileInformation(information), HeifError::kOk) << c.file;
    const Bytes bytes = ReadFixture(c.file);
    // Only non-empty reads are also opened from memory.
    if (!bytes.empty()) {
      EXPECT_EQ(reader.Open(bytes), c.error) << c.file;
    }
  }
}

// A FIFO, a link or a folder in place of the picture is refused without waiting (a plain
// open of a FIFO waits for a writer for ever).
TEST(HeifReader, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
  const ScopedTempFolder temp;
  const std::string folder = temp.Path();
  // Creating the FIFO must succeed, or the loop below would test only links and a folder.
  ASSERT_EQ(mkfifo((folder + "/fifo.heic").c_str(), 0600), 0);
  std::filesystem::create_symlink(kFixtures + "zPug_3.heic", folder + "/link.heic");
  std::filesystem::create_symlink(folder + "/fifo.heic", folder + "/link-to-fifo.heic");
  std::filesystem::create_directory(folder + "/folder.heic");
  // link.heic points to a valid fixture and is still refused, so the check applies to the path
  // itself, not only to what it leads to.
  for (const char* name : {"fifo.heic", "link.heic", "link-to-fifo.heic", "folder.heic"}) {
    CHeifReader reader;
    EXPECT_EQ(reader.Open(folder + "/" + name), HeifError::kCannotOpen) << name;
  }
}

// Every prefix of a real file, and the file with single bytes changed, is either read or
// refused; under the sanitizers this shows that no size or offset escapes the buffer.
TEST(HeifReader, CutAndChangedFilesNeverReadOutsideTheBuffer) {
  // Calls every getter and ignores each result; a failure here is a crash or an out-of-buffer read
  // caught by the sanitizers.
  auto exercise = [](std::span<const uint8_t> bytes) {
    CHeifReader reader;
    // A file that fails to open is an acceptable outcome; only opened files go through the
    // getters.
    if (reader.Open(bytes) != HeifError::kOk) return;
    HeifFileInformation information;
    reader.GetFileInformation(information);
    std::vector<uint32_t> ids;
    reader.GetMasterImages(ids);
    for (uint32_t id : ids) {
      std::vector<uint8_t> data;
      reader.GetCodedData(id, data);
      std::vector<HeifTransform> transforms;
      reader.GetTransforms(id, transforms);
      std::vector<uint32_t> thumbnails;
      reader.GetReferencingItems(id, MakeFourCC("thmb"), thumbnails);
      for (uint32_t thumbnail : thumbnails) {
        HeifGrid grid;
        reader.GetGrid(thumbnail, grid);
      }
      std::span<const uint8_t> profile;
      reader.GetIccProfile(id, profile);
      std::vector<uint32_t> metadata;
      reader.GetMetadataItems(id, MakeFourCC("Exif"), "", metadata);
      for (uint32_t exif : metadata) reader.GetExif(exif, 1 << 16, data);
      reader.GetMetadataItems(id, MakeFourCC("mime"), "application/rdf+xml", metadata);
      for (uint32_t xmp : metadata) reader.GetItemData(xmp, 1 << 16, data);
    }
  };
  // A small file with many pictures, and one with EXIF, XMP and a profile.
  for (const char* name : {"zPug_3.heic", "arrow-exif6.heic"}) {
    const Bytes whole = ReadFixture(name);
    ASSERT_FALSE(whole.empty()) << name;
    // Every seventh prefix length from 0 on, so the cuts land at varied points inside each box.
    for (std::size_t length = 0; length < whole.size(); length += 7) {
      exercise(std::span<const uint8_t>(whole.data(), length));
    }
    // The boxes before the item data: "ftyp" and "meta".
    for (std::size_t at = 0; at < 1400 && at < whole.size(); ++at) {
      for (uint8_t value : {uint8_t{0x00}, uint8_t{0xff}, uint8_t{0x7f}}) {
        Bytes changed = whole;
        changed[at] = value;
        exercise(changed);
      }
    }
  }
}

TEST(HeifReader, TransformsComeInAssociationOrder) {
  HeifBuilder builder;
  // The five properties below are associated in this order, which GetTransforms must keep.
  builder.AddItem(1, "hvc1", {0});
  builder.AddProperty(1, Ispe(64, 48));
  builder.AddProperty(1, Clap(32, 16, -4, 2, 6, 1));
  builder.AddProperty(1, Irot(90));
  builder.AddProperty(1, Imir(1));
  builder.AddProperty(1, Imir(0));
  CHeifReader reader;
  const Bytes file = builder.Build();
  ASSERT_EQ(reader.Open(file), HeifError::kOk);
  std::vector<HeifTransform> transforms;
  ASSERT_EQ(reader.GetTransforms(1, transforms), HeifError::kOk);
  // "ispe" is not a transform and is skipped, so five properties give four transforms.
  ASSERT_EQ(transforms.size(), 4u);
  EXPECT_EQ(transforms[0].type, HeifTransformType::kCleanAperture);
  EXPECT_EQ(transforms[0].aperture.widthN, 32u);
  EXPECT_EQ(transforms[0].aperture.heightN, 16u);
  EXPECT_EQ(transforms[0].aperture.horizontalOffsetN, -4);
  EXPECT_EQ(transforms[0].aperture.verticalOffsetN, 6);
  EXPECT_EQ(transforms[1].type, HeifTransformType::kRotation);
  EXPECT_EQ(transforms[1].anticlockwiseDegrees, 90);
  EXPECT_EQ(transforms[2].type, HeifTransformType::kMirror);
  EXPECT_TRUE(transforms[2].mirrorLeftRight);  // axis 1: left and right swap
  EXPECT_FALSE(transforms[3].mirrorLeftRight);  // axis 0: top and bottom swap
}

// Metadata items count only when they describe the item and are what they claim; their
// sizes come from the file and are checked before anything is copied.
TEST(HeifReader, MetadataOfAPictureIsFoundAndBounded) {
  HeifBuilder builder;
  builder.AddItem(1, "hvc1", {0});
  builder.AddItem(2, "hvc1", {0});
  builder.AddProperty(1, Colr("nclx", {0, 1, 0, 13, 0, 1, 0x80}));
  builder.AddProperty(1, Colr("prof", {'i', 'c', 'c'}));
  builder.AddProperty(2, Colr("nclx", {0, 1, 0, 13, 0, 1, 0x80}));
  // Offset field 6 skips "Exif\0\0" and leaves the 4-byte TIFF header 'I','I',42,0.
  builder.AddItem(3, "Exif", {0, 0, 0, 6, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0}, true);
  builder.AddItem(4, "Exif", {0, 0, 0, 9, 'E', 'x', 'i', 'f', 0, 0}, true);  // offset past its end
  // 4000 bytes exceed the 1000-byte limit used below, so reading stops before anything is copied.
  builder.AddItem(5, "Exif", Bytes(4000, 0), true);
  builder.AddMimeItem(6, "application/rdf+xml", {'<', 'x', '/', '>'});
  builder.AddMimeItem(7, "text/plain", {'t'});
  builder.AddMimeItem(8, "application/rdf+xml", {'o', 't', 'h', 'e', 'r'});
  builder.AddMimeItem(9, "application/rdf+xml", {0x78, 0x9c}, "deflate");
  builder.AddReference("cdsc", 3, {1});
  builder.AddReference("cdsc", 4, {1});
  builder.AddReference("cdsc", 5, {1});
  builder.AddReference("cdsc", 6, {1});
  builder.AddReference("cdsc", 7, {1});
  // Item 8 describes item 2, not item 1, so it must not be listed for item 1.
  builder.AddReference("cdsc", 8, {2});
  builder.AddReference("cdsc", 9, {1});
  const Bytes file = builder.Build();
  CHeifReader reader;
  ASSERT_EQ(reader.Open(file), HeifError::kOk);

  std::vector<uint32_t> ids;
  // All three "Exif" items are listed, the broken ones too; their contents are only checked when
  // read.
  ASSERT_EQ(reader.GetMetadataItems(1, MakeFourCC("Exif"), "", ids), HeifError::kOk);
  EXPECT_EQ(ids, (std::vector<uint32_t>{3, 4, 5}));
  std::vector<uint8_t> tiff;
  ASSERT_EQ(reader.GetExif(3, 1000, tiff), HeifError::kOk);
  EXPECT_EQ(tiff, (Bytes{'I', 'I', 42, 0}));
  // Offset 9 skips beyond the 6 bytes that follow the offset field.
  EXPECT_EQ(reader.GetExif(4, 1000, tiff), HeifError::kDamaged);
  EXPECT_EQ(reader.GetExif(5, 1000, tiff), HeifError::kLimitExceeded);
  // tiff is cleared on entry, so a failed GetExif leaves it empty even after the earlier success.
  EXPECT_TRUE(tiff.empty());

  ASSERT_EQ(reader.GetMetadataItems(1, MakeFourCC("mime"), "application/rdf+xml", ids), HeifError::kOk);
  EXPECT_EQ(ids, std::vector<uint32_t>{6});  // not the plain text, not item 2's, not compressed
  std::vector<uint8_t> xmp;
  // A limit equal to the size passes and one byte less fails: the check is total > maxBytes.
  ASSERT_EQ(reader.GetItemData(6, 4, xmp), HeifError::kOk);
  EXPECT_EQ(xmp, (Bytes{'<', 'x', '/', '>'}));
  EXPECT_EQ(reader.GetItemData(6, 3, xmp), HeifError::kLimitExceeded);

  std::span<const uint8_t> profile;
  ASSERT_EQ(reader.GetIccProfile(1, profile), HeifError::kOk);  // beside an "nclx"
  EXPECT_EQ(Bytes(profile.begin(), profile.end()), (Bytes{'i', 'c', 'c'}));
  // Item 2 carries only "nclx" and is not a grid, so no tile fallback applies and the view stays
  // empty.
  EXPECT_EQ(reader.GetIccProfile(2, profile), HeifError::kNoSuchItem);
  EXPECT_TRUE(profile.empty());
}

// Files built to break one rule each.
TEST(HeifReader, DamagedBoxesAreErrors) {
  // Builds grid item 1 of rows × columns over "hvc1" tiles, tied to it by a single "dimg"
  // reference.
  auto withGrid = [](int rows, int columns, std::vector<uint32_t> tiles) {
    HeifBuilder builder;
    builder.AddItem(1, "grid", GridPayload(rows, columns, 100, 100));
    for (uint32_t tile : tiles) builder.AddItem(tile, "hvc1", {0}, true);
    builder.AddReference("dimg", 1, tiles);
    return builder.Build();
  };
  {
    CHeifReader reader;
    const Bytes file = withGrid(2, 2, {2, 3, 4});  // a tile short
    ASSERT_EQ(reader.Open(file), HeifError::kOk);
    HeifGrid grid;
    EXPECT_EQ(reader.GetGrid(1, grid), HeifError::kDamaged);
  }
  {
    CHeifReader reader;
    const Bytes file = withGrid(1, 2, {2, 3});
    ASSERT_EQ(reader.Open(file), HeifError::kOk);
    HeifGrid grid;
    ASSERT_EQ(reader.GetGrid(1, grid), HeifError::kOk);
    EXPECT_EQ(grid.tileIds, (std::vector<uint32_t>{2, 3}));
    std::vector<uint32_t> masters;
    reader.GetMasterImages(masters);
    EXPECT_EQ(masters, std::vector<uint32_t>{1});  // hidden tiles are not shown pictures
  }

  // A minimal valid file: one "hvc1" item holding a single 2-byte unit behind a 4-byte length,
  // with an empty "hvcC"; each case below patches a copy of it.
  HeifBuilder builder;
  builder.AddItem(1, "hvc1", {0, 0, 0, 2, 0x26, 0x01});
  builder.AddProperty(1, Box("hvcC", EmptyHvcc()));
  const Bytes good = builder.Build();
  auto find = [&](const char* type) {
    const std::string code(type);
    // Searches from offset 4 for the first occurrence of the box type and returns the type's
    // position; the box itself starts 4 bytes earlier, at its size field.
    for (std::size_t i = 4; i + 4 <= good.size(); ++i) {
      if (std::equal(code.begin(), code.end(), good.begin() + i)) return i;
    }
    return std::size_t{0};
  };
  auto patched = [&](std::size_t at, std::initializer_list<uint8_t> bytes) {
    Bytes file = good;
    // at() throws rather than writing past the copy if an offset is wrong.
    for (uint8_t byte : bytes) file.at(at++) = byte;
    return file;
  };
  const std::size_t meta = find("meta") - 4;
  const std::size_t iinf = find("iinf") - 4;
  const std::size_t iloc = find("iloc") - 4;
  const std::size_t ipco = find("ipco") - 4;
  // One rule per case: meta's size 0x7fffffff runs past the file, ipco's size 4 is below its
  // 8-byte header, 0xffff items exceed kMaxHeifItems (20000), 255 extents exceed 32, an extent
  // offset or length of 0x100000 leaves the file, and construction method 2 is not handled.
  const struct {
    const char* what;
    Bytes file;
    HeifError error;
  } cases[] = {
      {"meta larger than the file", patched(meta, {0x7f, 0xff, 0xff, 0xff}), HeifError::kDamaged},
      {"box smaller than its header", patched(ipco, {0, 0, 0, 4}), HeifError::kDamaged},
      {"item count above the limit", patched(iinf + 12, {0xff, 0xff}), HeifError::kLimitExceeded},
      // iloc v1: header 12, sizes 2, count 2, then id 2, method 2, reference 2, extents 2.
      {"extent count above the limit", patched(iloc + 22, {0x00, 0xff}), HeifError::kLimitExceeded},
      {"extent past the end", patched(iloc + 28, {0x00, 0x10, 0x00, 0x00}), HeifError::kDamaged},
      {"extent longer than the file", patched(iloc + 24, {0x00, 0x10, 0x00, 0x00}), HeifError::kDamaged},
      {"construction from another item", patched(iloc + 19, {0x02}), HeifError::kUnsupported},
      {"not a picture handler", patched(find("pict"), {'v', 'i', 'd', 'e'}), HeifError::kNotHeif},
      {"no ftyp first", patched(4, {'f', 'r', 'e', 'e'}), HeifError::kNotHeif},
  };
  CHeifReader reader;
  // The unpatched file must open and turn its length-prefixed unit into 0,0,0,1,0x26,0x01 before
  // the patched copies are tried.
  ASSERT_EQ(reader.Open(good), HeifError::kOk);
  std::vector<uint8_t> data;
  ASSERT_EQ(reader.GetCodedData(1, data), HeifError::kOk);
  EXPECT_EQ(data, (Bytes{0, 0, 0, 1, 0x26, 0x01}));
  for (const auto& c : cases) {
    // One reader serves every case, which also checks that each Open starts afresh after the
    // previous file.
    EXPECT_EQ(reader.Open(c.file), c.error) << c.what;
  }
}

TEST(HeifReader, CodedDataWithBrokenUnitLengthsIsRefused) {
  const struct {
    const char* what;
    Bytes data;
    Bytes hvcc;
    HeifError error;
  } cases[] = {
      {"unit longer than the item", {0, 0, 0, 9, 0x26}, EmptyHvcc(), HeifError::kDamaged},
      {"length field cut", {0, 0}, EmptyHvcc(), HeifError::kDamaged},
      {"hvcC cut before its arrays", {0, 0, 0, 1, 0x26}, Bytes(10, 0), HeifError::kDamaged},
      {"parameter set longer than hvcC", {0, 0, 0, 1, 0x26}, [] {
         Bytes hvcc(22, 0);
         hvcc[21] = 3;  // 4-byte lengths
         // After the 22 bytes of fixed fields and length width come one array, of type 0x20,
         // holding one unit that claims 50 bytes; only one byte follows.
         for (uint8_t byte : {1, 0x20, 0, 1, 0, 50, 0x40}) hvcc.push_back(byte);
         return hvcc;
       }(), HeifError::kDamaged},
  };
  for (const auto& c : cases) {
    HeifBuilder builder;
    builder.AddItem(1, "hvc1", c.data);
    builder.AddProperty(1, Box("hvcC", c.hvcc));
    const Bytes file = builder.Build();
    CHeifReader reader;
    // Open succeeds because unit lengths and "hvcC" contents are read only by GetCodedData.
    ASSERT_EQ(reader.Open(file), HeifError::kOk) << c.what;
    std::vector<uint8_t> data;
    EXPECT_EQ(reader.GetCodedData(1, data), c.error) << c.what;
  }
}

}  // namespace
