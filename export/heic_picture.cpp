/*
 * Decodes a HEIF picture item, either one HEVC-coded image or a grid of such tiles, into a BGR
 * matrix and then orients it. A grid's tiles are decoded in parallel straight into sub-rectangles
 * of one canvas, each worker reusing its own decoder. The result is the canvas's top-left output
 * area. Pixel counts are checked against kMaxHeicPicturePixels before the canvas is allocated.
 * Allocation failures thrown by OpenCV or new become an out-of-memory result, and every failure is
 * a HeicFailure code naming its step.
 */
#include "export/heic_picture.h"

#include <new>
#include <vector>

#include "export/frame_decoder.h"
#include "export/heic_limits.h"
#include "export/heic_orientation.h"
#include "export/heic_result.h"
#include "export/parallel_work.h"
#include "export/picture_allocator.h"

namespace {

// Decodes one "hvc1" item into the target (see CFrameDecoder::ReceiveBgr).
int DecodeCodedImage(const CHeifReader& reader, uint32_t id, CFrameDecoder& decoder,
                     cv::Mat& target) {
  std::vector<uint8_t> data;
  if (reader.GetCodedData(id, data) != HeifError::kOk) {
    return HeicFailure(HeicStep::kItemData, kHeicBadCodedData);
  }
  if (decoder.Open() != 0) return HeicFailure(HeicStep::kDecoderOpen, kHeicNoDecoder);
  if (decoder.SendData(data) != 0 || decoder.ReceiveBgr(target) != 0) {
    return HeicFailure(HeicStep::kDecodePicture, kHeicNoPicture);
  }
  return 0;
}

bool FitsPixelLimit(uint64_t width, uint64_t height) {
  // Taking 64-bit sides means even (2^32-1) squared fits, so the product cannot wrap past the
  // limit.
  return width * height <= kMaxHeicPicturePixels;
}

int DecodeSingleImage(const CHeifReader& reader, uint32_t id, cv::Mat& picture) {
  uint32_t width = 0;
  uint32_t height = 0;
  // When the size cannot be read, the check is skipped and the item is decoded anyway.
  if (reader.GetImageSize(id, width, height) == HeifError::kOk && !FitsPixelLimit(width, height)) {
    return HeicFailure(HeicStep::kItemTooManyPixels, kHeicOutOfMemory);
  }
  CFrameDecoder decoder;
  picture = EmptyPicture();
  return DecodeCodedImage(reader, id, decoder, picture);
}

// Decodes the tiles straight into their places on the canvas, several at a time. The
// first failure stops the others.
int DecodeTiles(const CHeifReader& reader, const HeifGrid& grid, int tileWidth, int tileHeight,
                cv::Mat& canvas) {
  const std::size_t tiles = grid.tileIds.size();
  // There is one decoder per worker rather than per tile; the worker index passed to each task
  // picks it.
  std::vector<CFrameDecoder> decoders(ParallelWorkerCount(tiles));
  return RunInParallel(tiles, [&](std::size_t tile, std::size_t worker) {
    // Tiles are numbered row by row. With 8 columns, tile 10 sits at column 2, row 1, so its place
    // starts at (2*tileWidth, tileHeight).
    const int column = static_cast<int>(tile % grid.columns);
    const int row = static_cast<int>(tile / grid.columns);
    cv::Mat place = canvas(cv::Rect(column * tileWidth, row * tileHeight, tileWidth, tileHeight));
    return DecodeCodedImage(reader, grid.tileIds[tile], decoders[worker], place);
  });
}

int DecodeGrid(const CHeifReader& reader, uint32_t id, cv::Mat& picture) {
  HeifGrid grid;
  uint32_t tileWidth = 0;
  uint32_t tileHeight = 0;
  // The first tile's size is used for every place on the canvas.
  if (reader.GetGrid(id, grid) != HeifError::kOk ||
      reader.GetImageSize(grid.tileIds.front(), tileWidth, tileHeight) != HeifError::kOk ||
      tileWidth == 0 || tileHeight == 0) {
    return HeicFailure(HeicStep::kGridLayout, kHeicBadCodedData);
  }
  // Computed in 64 bits so a large tile size times many columns cannot wrap before the limit
  // check.
  const uint64_t canvasWidth = uint64_t{tileWidth} * grid.columns;
  const uint64_t canvasHeight = uint64_t{tileHeight} * grid.rows;
  if (!FitsPixelLimit(grid.outputWidth, grid.outputHeight) ||
      !FitsPixelLimit(canvasWidth, canvasHeight)) {
    return HeicFailure(HeicStep::kItemTooManyPixels, kHeicOutOfMemory);
  }
  // The canvas may exceed the output, with padded edge tiles, but not fall short of it. For
  // example, 8 tiles of 512 give 4096 columns, and an output of 4032 trims 64.
  if (canvasWidth < grid.outputWidth || canvasHeight < grid.outputHeight) {
    return HeicFailure(HeicStep::kGridLayout, kHeicBadCodedData);
  }
  cv::Mat canvas = MakePicture(static_cast<int>(canvasHeight), static_cast<int>(canvasWidth));
  if (int result = DecodeTiles(reader, grid, static_cast<int>(tileWidth),
                               static_cast<int>(tileHeight), canvas);
      result != 0) {
    return result;
  }
  // The picture is a view into the canvas; the trimmed edge is not copied.
  picture = canvas(cv::Rect(0, 0, static_cast<int>(grid.outputWidth),
                            static_cast<int>(grid.outputHeight)));
  return 0;
}

}  // namespace

int DecodeHeifPicture(const CHeifReader& reader, uint32_t id, int exifOrientation, cv::Mat& picture) {
  try {
    FourCC type = 0;
    // An item of any type other than "grid" or "hvc1" keeps this preset failure.
    int result = HeicFailure(HeicStep::kItemType, kHeicBadCodedData);
    if (reader.GetItemType(id, type) != HeifError::kOk) return result;
    if (type == MakeFourCC("grid")) result = DecodeGrid(reader, id, picture);
    if (type == MakeFourCC("hvc1")) result = DecodeSingleImage(reader, id, picture);
    if (result != 0) return result;
    std::vector<HeifTransform> transforms;
    // Transforms are read only after a successful decode; the EXIF orientation matters only when
    // no rotation or mirror is listed.
    if (reader.GetTransforms(id, transforms) != HeifError::kOk ||
        !ApplyHeifTransforms(transforms, exifOrientation, picture)) {
      return HeicFailure(HeicStep::kTransform, kHeicBadCodedData);
    }
    return 0;
  } catch (const cv::Exception&) {
    // OpenCV reports failed allocations this way.
    return HeicFailure(HeicStep::kItemTooManyPixels, kHeicOutOfMemory);
  } catch (const std::bad_alloc&) {
    return HeicFailure(HeicStep::kItemTooManyPixels, kHeicOutOfMemory);
  }
}
