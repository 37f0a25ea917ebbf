// JPEG output of the HEIC converter, through the shared JPEG encoder (quality 95, 4:2:0),
// with the photo's metadata (its EXIF says orientation 1, so nothing turns the picture again).
#pragma once

#include <cstdint>
#include <string>

#include <opencv2/core.hpp>

#include "platform/bitmap/jpeg_encoder.h"

// 0 or a converter result code.
int WriteJpegFile(const cv::Mat& picture, const JpegMetadata& metadata, const std::string& jpegPath);
// The JPEG in a malloc buffer the caller frees.
int EncodeJpegBuffer(const cv::Mat& picture, const JpegMetadata& metadata, unsigned char** jpeg,
                     uint64_t* jpegSize);
