// Turning encoded pictures (JPEG, PNG, BMP) into bitmaps that fit a box.
//
// The loaders return false (or an empty bitmap) on any failure and then leave the outputs
// as they were. The bitmap is opaque: transparent parts of the picture are laid on white.
#pragma once

#include "platform/bitmap/bitmap.h"

#include <cstddef>
#include <string>

struct PictureSize {
    int width;
    int height;
};

// The size a width x height picture takes in a maxWidth x maxHeight box: its own when it
// fits, else shrunk with its proportions kept until both sides fit (the other side
// truncated, never below 1).
PictureSize FitPictureSize(int width, int height, int maxWidth, int maxHeight);

// Decodes the picture bytes and scales the result to fit the box. The bitmap, its width
// and height are handed out on success (width and height may be left null).
bool LoadImageAsBitmap(const void* bytes, std::size_t count, int maxWidth, int maxHeight, Bitmap* bitmap,
                       int* width, int* height);

// The same for the whole file at the path.
bool LoadImageFileAsBitmap(const std::wstring& path, int maxWidth, int maxHeight, Bitmap* bitmap, int* width,
                           int* height);

// The picture in its own size; empty on failure.
Bitmap CreateHBitmapFromMemory(const void* bytes, std::size_t count);
