#include "export/heic_picture.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "export/frame_decoder.h"
#include "export/heic_limits.h"
#include "export/heic_orientation.h"
#include "export/heic_result.h"
#include "export/picture_allocator.h"

namespace {

// Decodes one "hvc1" item into the target (see CFrameDecoder::ReceiveBgr).
int DecodeCodedImage(const CHeifReader& reader, uint32_t id, int threads,
                     CFrameDecoder& decoder, cv::Mat& target) {
  std::vector<uint8_t> data;
  if (reader.GetCodedData(id, data) != HeifError::kOk) {
    return HeicFailure(HeicStep::kItemData, kHeicBadCodedData);
  }
  if (decoder.Open(threads) != 0) return HeicFailure(HeicStep::kDecoderOpen, kHeicNoDecoder);
  if (decoder.SendData(data) != 0 || decoder.ReceiveBgr(target) != 0) {
    return HeicFailure(HeicStep::kDecodePicture, kHeicNoPicture);
  }
  return 0;
}

bool FitsPixelLimit(uint64_t width, uint64_t height) {
  return width * height <= kMaxHeicPicturePixels;
}

int DecodeSingleImage(const CHeifReader& reader, uint32_t id, cv::Mat& picture) {
  uint32_t width = 0;
  uint32_t height = 0;
  if (reader.GetImageSize(id, width, height) == HeifError::kOk && !FitsPixelLimit(width, height)) {
    return HeicFailure(HeicStep::kItemTooManyPixels, kHeicOutOfMemory);
  }
  CFrameDecoder decoder;
  picture = EmptyPicture();
  return DecodeCodedImage(reader, id, 0, decoder, picture);
}

// Decodes the tiles straight into their places on the canvas, several at a time. The
// first failure stops the others.
int DecodeTiles(const CHeifReader& reader, const HeifGrid& grid, int tileWidth, int tileHeight,
                cv::Mat& canvas) {
  const std::size_t tiles = grid.tileIds.size();
  std::atomic<std::size_t> next{0};
  std::atomic<int> failure{0};
  auto decodeSome = [&]() {
    CFrameDecoder decoder;
    for (std::size_t i = next++; i < tiles && failure.load() == 0; i = next++) {
      const int column = static_cast<int>(i % grid.columns);
      const int row = static_cast<int>(i / grid.columns);
      cv::Mat place = canvas(cv::Rect(column * tileWidth, row * tileHeight, tileWidth, tileHeight));
      // One decoder thread per tile: the tiles themselves are decoded side by side.
      if (int result = DecodeCodedImage(reader, grid.tileIds[i], 1, decoder, place); result != 0) {
        int none = 0;
        failure.compare_exchange_strong(none, result);
        return;
      }
    }
  };
  const std::size_t workers =
      std::min<std::size_t>(tiles, std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::future<void>> helpers;
  for (std::size_t w = 1; w < workers; ++w) {
    try {
      helpers.push_back(std::async(std::launch::async, decodeSome));
    } catch (const std::system_error&) {
      break;  // no more threads: the ones started share the tiles
    }
  }
  decodeSome();
  for (std::future<void>& helper : helpers) helper.get();
  return failure.load();
}

int DecodeGrid(const CHeifReader& reader, uint32_t id, cv::Mat& picture) {
  HeifGrid grid;
  uint32_t tileWidth = 0;
  uint32_t tileHeight = 0;
  if (reader.GetGrid(id, grid) != HeifError::kOk ||
      reader.GetImageSize(grid.tileIds.front(), tileWidth, tileHeight) != HeifError::kOk ||
      tileWidth == 0 || tileHeight == 0) {
    return HeicFailure(HeicStep::kGridLayout, kHeicBadCodedData);
  }
  const uint64_t canvasWidth = uint64_t{tileWidth} * grid.columns;
  const uint64_t canvasHeight = uint64_t{tileHeight} * grid.rows;
  if (!FitsPixelLimit(grid.outputWidth, grid.outputHeight) ||
      !FitsPixelLimit(canvasWidth, canvasHeight)) {
    return HeicFailure(HeicStep::kItemTooManyPixels, kHeicOutOfMemory);
  }
  if (canvasWidth < grid.outputWidth || canvasHeight < grid.outputHeight) {
    return HeicFailure(HeicStep::kGridLayout, kHeicBadCodedData);
  }
  cv::Mat canvas = MakePicture(static_cast<int>(canvasHeight), static_cast<int>(canvasWidth));
  if (int result = DecodeTiles(reader, grid, static_cast<int>(tileWidth),
                               static_cast<int>(tileHeight), canvas);
      result != 0) {
    return result;
  }
  picture = canvas(cv::Rect(0, 0, static_cast<int>(grid.outputWidth),
                            static_cast<int>(grid.outputHeight)));
  return 0;
}

}  // namespace

int DecodeHeifPicture(const CHeifReader& reader, uint32_t id, cv::Mat& picture) {
  try {
    FourCC type = 0;
    int result = HeicFailure(HeicStep::kItemType, kHeicBadCodedData);
    if (reader.GetItemType(id, type) != HeifError::kOk) return result;
    if (type == MakeFourCC("grid")) result = DecodeGrid(reader, id, picture);
    if (type == MakeFourCC("hvc1")) result = DecodeSingleImage(reader, id, picture);
    if (result != 0) return result;
    std::vector<HeifTransform> transforms;
    if (reader.GetTransforms(id, transforms) != HeifError::kOk ||
        !ApplyHeifTransforms(transforms, picture)) {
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
