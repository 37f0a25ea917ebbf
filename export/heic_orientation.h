// Applies a picture item's transformative properties to its decoded pixels.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "platform/heif/heif_reader.h"

// False when a clean aperture leaves nothing of the picture.
bool ApplyHeifTransforms(const std::vector<HeifTransform>& transforms, cv::Mat& picture);
