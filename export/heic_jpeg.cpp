#include "export/heic_jpeg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "export/heic_result.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

bool Encode(const cv::Mat& picture, std::vector<uchar>& bytes) {
  if (picture.empty()) return false;
  try {
    return cv::imencode(".jpg", picture, bytes) && !bytes.empty();
  } catch (const cv::Exception&) {
    return false;
  }
}

}  // namespace

int WriteJpegFile(const cv::Mat& picture, const std::string& jpegPath) {
  std::vector<uchar> bytes;
  if (!Encode(picture, bytes)) return HeicFailure(HeicStep::kJpegEncode, kHeicJpegFailed);
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(jpegPath.c_str(), "wb"));
  if (!file) return HeicFailure(HeicStep::kJpegWrite, kHeicJpegFailed);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  // Closing flushes: a full disk shows here.
  if (std::fclose(file.release()) != 0 || !written) {
    return HeicFailure(HeicStep::kJpegWrite, kHeicJpegFailed);
  }
  return 0;
}

int EncodeJpegBuffer(const cv::Mat& picture, unsigned char** jpeg, uint64_t* jpegSize) {
  std::vector<uchar> bytes;
  if (!Encode(picture, bytes)) return HeicFailure(HeicStep::kJpegEncode, kHeicJpegFailed);
  auto* buffer = static_cast<unsigned char*>(std::malloc(bytes.size()));
  if (buffer == nullptr) return HeicFailure(HeicStep::kJpegBuffer, kHeicOutOfMemory);
  std::memcpy(buffer, bytes.data(), bytes.size());
  *jpeg = buffer;
  *jpegSize = bytes.size();
  return 0;
}
