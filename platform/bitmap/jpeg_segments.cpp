/*
 * Builds the APP1 and APP2 marker segments that carry Exif, XMP and ICC data, and finds where they
 * belong in an encoded JPEG. JpegMetadataSegments appends each segment through AppendSegment into
 * one buffer and splits the ICC profile into numbered chunks. JpegHeaderBytes gives the offset
 * just past SOI and any APP0 that follows it, where that buffer is meant to be spliced in.
 */
#include "platform/bitmap/jpeg_segments.h"

#include <algorithm>
#include <string_view>

namespace {

// A segment's content after its marker and 2-byte length field.
constexpr std::size_t kMaxSegmentContent = 65533;
constexpr std::string_view kExifName("Exif\0\0", 6);
constexpr std::string_view kXmpName("http://ns.adobe.com/xap/1.0/\0", 29);
constexpr std::string_view kIccName("ICC_PROFILE\0", 12);
// Each chunk has its name, a sequence number and the count after the name.
constexpr std::size_t kMaxIccChunkBytes = kMaxSegmentContent - kIccName.size() - 2;
// The chunk count is stored in one byte, so a profile that needs more chunks than this is left out
// whole.
constexpr std::size_t kMaxIccChunks = 255;

void AppendSegment(std::vector<std::uint8_t>& out, std::uint8_t marker, std::string_view name,
                   std::span<const std::uint8_t> head, std::span<const std::uint8_t> body)
{
    // The length field counts its own two bytes but not the marker. An Exif body of 100 bytes
    // gives 2 + 6 + 100 = 108, written high byte first.
    const std::size_t length = 2 + name.size() + head.size() + body.size();
    out.insert(out.end(), {0xFF, marker, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), head.begin(), head.end());
    out.insert(out.end(), body.begin(), body.end());
}

}  // namespace

std::vector<std::uint8_t> JpegMetadataSegments(const JpegMetadata& metadata)
{
    std::vector<std::uint8_t> out;
    if (!metadata.exif.empty() && metadata.exif.size() <= kMaxJpegExifBytes) {
        AppendSegment(out, 0xE1, kExifName, {}, metadata.exif);
    }
    if (!metadata.xmp.empty() && metadata.xmp.size() <= kMaxJpegXmpBytes) {
        AppendSegment(out, 0xE1, kXmpName, {}, metadata.xmp);
    }
    // Ceiling division. A 100000-byte profile gives 2 chunks, of 65519 and 34481 bytes; an empty
    // profile gives 0 chunks and no segment.
    const std::size_t chunks = (metadata.icc.size() + kMaxIccChunkBytes - 1) / kMaxIccChunkBytes;
    if (chunks > 0 && chunks <= kMaxIccChunks) {
        for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
            const std::size_t start = chunk * kMaxIccChunkBytes;
            const std::size_t size = std::min(kMaxIccChunkBytes, metadata.icc.size() - start);
            const std::uint8_t head[] = {static_cast<std::uint8_t>(chunk + 1), static_cast<std::uint8_t>(chunks)};
            AppendSegment(out, 0xE2, kIccName, head, metadata.icc.subspan(start, size));
        }
    }
    return out;
}

std::size_t JpegHeaderBytes(std::span<const std::uint8_t> jpeg)
{
    if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return 0;
    if (jpeg.size() < 6 || jpeg[2] != 0xFF || jpeg[3] != 0xE0) return 2;
    // The length counts its own two bytes, and adding the marker's two gives the whole APP0. A
    // length of 16 makes app0 18, so the function returns 20.
    const std::size_t app0 = 2 + (std::size_t{jpeg[4]} << 8 | jpeg[5]);
    return 2 + app0 <= jpeg.size() ? 2 + app0 : 2;
}
