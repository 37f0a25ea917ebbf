// bench_heic IN.heic OUT.jpg [thumb]: converts one file as the export does (or its stored
// thumbnail) and prints the size of the JPEG written, read from its header, and the time
// taken.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "export/heic2jpeg.h"
#include "platform/bitmap/picture_decoder.h"
#include "platform/bitmap/picture_header.h"
#include "platform/text/utf.h"

int main(int argc, char** argv) {
  // Only the literal "thumb" is accepted as the third argument; anything else there is a usage
  // error.
  const bool thumbnail = argc == 4 && std::strcmp(argv[3], "thumb") == 0;
  if (argc < 3 || argc > 4 || (argc == 4 && !thumbnail)) {
    std::fprintf(stderr, "usage: bench_heic IN.heic OUT.jpg [thumb]\n");
    return 1;
  }
  const std::wstring input = Utf8ToWide(argv[1]);
  const std::wstring output = Utf8ToWide(argv[2]);
  // The timing covers only the conversion, not the read-back below.
  const auto start = std::chrono::steady_clock::now();
  int rotation = 0;
  const int result = thumbnail ? HeicFileToJpegThumbnail(input, output)
                               : HeicFileToJpegFile(input, output, &rotation);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  if (result != 0) {
    // The high 16 bits are printed as the step and the low 16 bits as the kind, so 0x30002 prints
    // step 3, kind 2.
    std::fprintf(stderr, "cannot convert %s: result 0x%x (step %d, kind %d)\n", argv[1],
                 static_cast<unsigned>(result), result >> 16, result & 0xffff);
    return 1;
  }
  std::vector<std::uint8_t> written;
  std::optional<PictureHeader> header;
  // The size comes from the header of the file actually written; a failed read leaves header
  // empty, which is reported as unreadable.
  if (ReadPictureFile(argv[2], written)) header = ReadPictureHeader(written);
  if (!header || header->format != PictureFormat::Jpeg) {
    std::fprintf(stderr, "cannot read back %s\n", argv[2]);
    return 1;
  }
  std::printf("width: %lld\nheight: %lld\nms: %lld\n", static_cast<long long>(header->width),
              static_cast<long long>(header->height), static_cast<long long>(elapsed.count()));
  return 0;
}
