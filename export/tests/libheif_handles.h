// libheif's objects as owned handles, for the tests that use libheif as the reference and
// for the generator of their HEIC files.
#pragma once

#include <libheif/heif.h>

#include <memory>

// Each deleter calls libheif's own free or release for its type, so the handles below free their
// objects at scope end; unique_ptr never calls a deleter on null.
struct HeifContextFree {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HeifHandleRelease {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct HeifImageRelease {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
struct HeifEncoderRelease {
  void operator()(heif_encoder* encoder) const { heif_encoder_release(encoder); }
};
struct HeifEncodingOptionsFree {
  void operator()(heif_encoding_options* options) const { heif_encoding_options_free(options); }
};
struct HeifDecodingOptionsFree {
  void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};
using HeifContext = std::unique_ptr<heif_context, HeifContextFree>;
using HeifHandle = std::unique_ptr<heif_image_handle, HeifHandleRelease>;
using HeifImage = std::unique_ptr<heif_image, HeifImageRelease>;
using HeifEncoder = std::unique_ptr<heif_encoder, HeifEncoderRelease>;
using HeifEncodingOptions = std::unique_ptr<heif_encoding_options, HeifEncodingOptionsFree>;
using HeifDecodingOptions = std::unique_ptr<heif_decoding_options, HeifDecodingOptionsFree>;
