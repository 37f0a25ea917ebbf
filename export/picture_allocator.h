// Memory for whole decoded pictures: page-aligned mappings the kernel may back with huge
// pages, so filling a 36 MiB canvas does not take thousands of page faults.
#pragma once

#include <opencv2/core.hpp>

// An empty matrix that takes that memory when it is created (OpenCV functions writing into
// it create it).
cv::Mat EmptyPicture();
// An 8-bit three-channel matrix of the size, on that memory.
cv::Mat MakePicture(int rows, int columns);
