// make_heic_fixtures ARROW.heic PUG.heic OUT_FOLDER: writes the small HEIC photos of the
// converter's metadata and orientation tests with libheif's encoder (testdata/README.md says
// how they were made). The picture is arrow.heic's, as the sensor stored it (the arrow points
// left), made 200x150; the metadata is arrow.heic's EXIF (Orientation 6) and colour profile
// and pug.heic's XMP.
//
//   arrow-irot-exif.heic  "irot" 270 and EXIF Orientation 6, as an iPhone on iOS 11.4
//   arrow-exif6.heic      no rotation box, EXIF Orientation 6, XMP, as an iPhone 7 on iOS 11.0
//   arrow-bare.heic       no rotation box and no metadata
//
// Each has a 64x48 thumbnail, which libheif stores as a one-tile grid.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "export/tests/libheif_handles.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool Check(heif_error error, const char* what) {
  if (error.code == heif_error_Ok) return true;
  std::fprintf(stderr, "%s: %s\n", what, error.message);
  return false;
}

struct Source {
  HeifContext context{heif_context_alloc()};
  HeifHandle primary;
};

bool OpenSource(const char* path, Source& source) {
  if (!Check(heif_context_read_from_file(source.context.get(), path, nullptr), path)) return false;
  heif_image_handle* raw = nullptr;
  if (!Check(heif_context_get_primary_image_handle(source.context.get(), &raw), path)) return false;
  source.primary.reset(raw);
  return true;
}

// The first metadata block of a type ("Exif", or "mime" for XMP) as libheif gives it.
Bytes Metadata(const heif_image_handle* handle, const char* type) {
  heif_item_id id = 0;
  if (heif_image_handle_get_list_of_metadata_block_IDs(handle, type, &id, 1) != 1) return {};
  Bytes data(heif_image_handle_get_metadata_size(handle, id));
  if (!Check(heif_image_handle_get_metadata(handle, id, data.data()), type)) return {};
  return data;
}

Bytes IccProfile(const heif_image_handle* handle) {
  Bytes profile(heif_image_handle_get_raw_color_profile_size(handle));
  if (profile.empty() || !Check(heif_image_handle_get_raw_color_profile(handle, profile.data()), "ICC")) return {};
  return profile;
}

// The primary picture as coded, before its rotation, scaled to width x height (RGB).
cv::Mat CodedPicture(const Source& source, int width, int height) {
  HeifDecodingOptions options(heif_decoding_options_alloc());
  options->ignore_transformations = 1;
  heif_image* raw = nullptr;
  if (!Check(heif_decode_image(source.primary.get(), &raw, heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                               options.get()),
             "decode")) {
    return {};
  }
  HeifImage image(raw);
  int stride = 0;
  const uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  const cv::Mat whole(heif_image_get_height(image.get(), heif_channel_interleaved),
                      heif_image_get_width(image.get(), heif_channel_interleaved), CV_8UC3,
                      const_cast<uint8_t*>(pixels), static_cast<size_t>(stride));
  cv::Mat small;
  cv::resize(whole, small, cv::Size(width, height), 0, 0, cv::INTER_AREA);
  return small;
}

HeifImage ToHeifImage(const cv::Mat& rgb, const Bytes& icc) {
  heif_image* raw = nullptr;
  heif_image_create(rgb.cols, rgb.rows, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &raw);
  HeifImage image(raw);
  heif_image_add_plane(image.get(), heif_channel_interleaved, rgb.cols, rgb.rows, 8);
  int stride = 0;
  uint8_t* pixels = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
  rgb.copyTo(cv::Mat(rgb.rows, rgb.cols, CV_8UC3, pixels, static_cast<size_t>(stride)));
  if (!icc.empty()) heif_image_set_raw_color_profile(image.get(), "prof", icc.data(), icc.size());
  return image;
}

struct Fixture {
  const char* name;
  heif_orientation rotationBoxes;  // what libheif writes as "irot"/"imir"
  bool exif;
  bool xmp;
  bool icc;
};

heif_error AppendToFile(heif_context*, const void* data, size_t size, void* file) {
  const bool written = std::fwrite(data, 1, size, static_cast<std::FILE*>(file)) == size;
  return {written ? heif_error_Ok : heif_error_Encoding_error, heif_suberror_Unspecified, written ? "" : "write"};
}

bool Write(const Fixture& fixture, const cv::Mat& rgb, const Bytes& exif, const Bytes& xmp, const Bytes& icc,
           const std::string& folder) {
  HeifContext context(heif_context_alloc());
  heif_encoder* rawEncoder = nullptr;
  if (!Check(heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder), "encoder")) {
    return false;
  }
  HeifEncoder encoder(rawEncoder);
  heif_encoder_set_lossy_quality(encoder.get(), 90);
  HeifEncodingOptions options(heif_encoding_options_alloc());
  options->image_orientation = fixture.rotationBoxes;
  const HeifImage image = ToHeifImage(rgb, fixture.icc ? icc : Bytes{});
  heif_image_handle* raw = nullptr;
  if (!Check(heif_context_encode_image(context.get(), image.get(), encoder.get(), options.get(), &raw), "encode")) {
    return false;
  }
  const HeifHandle primary(raw);
  raw = nullptr;
  if (!Check(heif_context_encode_thumbnail(context.get(), image.get(), primary.get(), encoder.get(), options.get(),
                                           64, &raw),
             "thumbnail")) {
    return false;
  }
  const HeifHandle thumbnail(raw);
  // libheif's Exif block starts with the offset of the TIFF header; it writes that itself.
  if (fixture.exif && !Check(heif_context_add_exif_metadata(context.get(), primary.get(), exif.data() + 4,
                                                            static_cast<int>(exif.size() - 4)),
                             "EXIF")) {
    return false;
  }
  if (fixture.xmp &&
      !Check(heif_context_add_XMP_metadata(context.get(), primary.get(), xmp.data(), static_cast<int>(xmp.size())),
             "XMP")) {
    return false;
  }
  const std::string path = folder + "/" + fixture.name;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  heif_writer writer{1, AppendToFile};
  return file && Check(heif_context_write(context.get(), &writer, file.get()), path.c_str()) &&
         std::fclose(file.release()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_heic_fixtures ARROW.heic PUG.heic OUT_FOLDER\n");
    return 1;
  }
  Source arrow, pug;
  if (!OpenSource(argv[1], arrow) || !OpenSource(argv[2], pug)) return 1;
  const Bytes exif = Metadata(arrow.primary.get(), "Exif");
  const Bytes xmp = Metadata(pug.primary.get(), "mime");
  const Bytes icc = IccProfile(arrow.primary.get());
  const cv::Mat picture = CodedPicture(arrow, 200, 150);
  if (exif.size() <= 4 || xmp.empty() || icc.empty() || picture.empty()) {
    std::fprintf(stderr, "the sources lack the EXIF, XMP, profile or picture expected\n");
    return 1;
  }
  const Fixture fixtures[] = {
      {"arrow-irot-exif.heic", heif_orientation_rotate_90_cw, true, false, true},
      {"arrow-exif6.heic", heif_orientation_normal, true, true, true},
      {"arrow-bare.heic", heif_orientation_normal, false, false, false},
  };
  for (const Fixture& fixture : fixtures) {
    if (!Write(fixture, picture, exif, xmp, icc, argv[3])) return 1;
  }
  return 0;
}
