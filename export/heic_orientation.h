// Applies a picture item's transformative properties to its decoded pixels; a picture with
// neither a rotation nor a mirror box is turned by its photo's EXIF orientation instead.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "platform/heif/heif_reader.h"

// The transforms in order, then, when none of them turns or mirrors, the EXIF orientation
// (1 to 8, as a viewer shows the stored picture). False when a clean aperture leaves
// nothing of the picture.
bool ApplyHeifTransforms(const std::vector<HeifTransform>& transforms, int exifOrientation, cv::Mat& picture);
