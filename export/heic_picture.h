// Decodes one picture item of a HEIF file ("hvc1" or "grid") into a BGR matrix shown the
// way the phone shows it: the item's "clap", "irot" and "imir" applied in order, or, with
// neither "irot" nor "imir", the photo's EXIF orientation.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "platform/heif/heif_reader.h"

// 0 or a converter result code (heic_result.h). A tile or picture that fails to decode
// fails the whole picture.
int DecodeHeifPicture(const CHeifReader& reader, uint32_t id, int exifOrientation, cv::Mat& picture);
