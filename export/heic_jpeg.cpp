/*
 * Encodes a decoded picture into JPEG bytes with its metadata, then either writes them to a file
 * or hands the encoder's buffer to the caller. Both entry points go through Encode, so an empty or
 * wrongly typed matrix fails as a JPEG-encode result before any file is opened.
 */
#include "export/heic_jpeg.h"

#include <cstdio>
#include <memory>

#include "export/heic_result.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

JpegBytes Encode(const cv::Mat& picture, const JpegMetadata& metadata) {
  if (picture.empty() || picture.type() != CV_8UC3) return {};
  // The row stride comes from step[0], so a matrix whose rows are not packed, such as a cropped
  // view, still encodes.
  return EncodeBgrJpeg(picture.data, picture.cols, picture.rows, picture.step[0], metadata);
}

}  // namespace

int WriteJpegFile(const cv::Mat& picture, const JpegMetadata& metadata, const std::string& jpegPath) {
  const JpegBytes jpeg = Encode(picture, metadata);
  if (!jpeg.data) return HeicFailure(HeicStep::kJpegEncode, kHeicJpegFailed);
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(jpegPath.c_str(), "wb"));
  if (!file) return HeicFailure(HeicStep::kJpegWrite, kHeicJpegFailed);
  // A short write is remembered rather than returned at once, so the file is still closed before
  // the failure is reported.
  const bool written = std::fwrite(jpeg.data.get(), 1, jpeg.size, file.get()) == jpeg.size;
  // Closing flushes: a full disk shows here.
  if (std::fclose(file.release()) != 0 || !written) {
    return HeicFailure(HeicStep::kJpegWrite, kHeicJpegFailed);
  }
  return 0;
}

int EncodeJpegBuffer(const cv::Mat& picture, const JpegMetadata& metadata, unsigned char** jpeg,
                     uint64_t* jpegSize) {
  JpegBytes encoded = Encode(picture, metadata);
  if (!encoded.data) return HeicFailure(HeicStep::kJpegEncode, kHeicJpegFailed);
  *jpegSize = encoded.size;
  *jpeg = encoded.data.release();
  return 0;
}
