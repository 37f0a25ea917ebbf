// Result codes of the HEIC converter: 0, or (step << 16) | kind. The kind says what failed,
// the step where; callers only test for 0.
#pragma once

enum HeicFailureKind : int {
  kHeicMissingArgument = 2,
  kHeicCannotOpen = 3,
  kHeicNoMasterImage = 4,
  kHeicNoImage = 5,
  kHeicOutOfMemory = 6,
  kHeicNoDecoder = 7,
  kHeicNoPicture = 9,
  kHeicBadCodedData = 11,
  kHeicJpegFailed = 12,
  kHeicNoFileInformation = 13,
  kHeicNoThumbnail = 14,
};

enum class HeicStep : int {
  kThumbnailArguments = 1,
  kThumbnailOpen,
  kThumbnailInformation,
  kThumbnailNoneInFile,
  kThumbnailNoPicture,
  kThumbnailNoneOfPicture,
  kFileArguments,
  kFileOpen,
  kFileInformation,
  kFileNoImage,
  kFileNoMaster,
  kBufferArguments,
  kBufferOpen,
  kBufferInformation,
  kBufferNoImage,
  kBufferNoMaster,
  kItemType,
  kItemData,
  kItemTooManyPixels,
  kDecoderOpen,
  kDecodePicture,
  kGridLayout,
  kGridTile,
  kTransform,
  kJpegEncode,
  kJpegWrite,
};

constexpr int HeicFailure(HeicStep step, HeicFailureKind kind) {
  return (static_cast<int>(step) << 16) | kind;
}
