// JPEG output of the HEIC converter, through the shared JPEG encoder (quality 95, 4:2:0, no
// EXIF, so nothing turns the picture again).
#pragma once

#include <cstdint>
#include <string>

#include <opencv2/core.hpp>

// 0 or a converter result code.
int WriteJpegFile(const cv::Mat& picture, const std::string& jpegPath);
// The JPEG in a malloc buffer the caller frees.
int EncodeJpegBuffer(const cv::Mat& picture, unsigned char** jpeg, uint64_t* jpegSize);
