#include "platform/bitmap/jpeg_encoder.h"

#include "platform/bitmap/jpeg_segments.h"
#include "platform/bitmap/turbojpeg_handle.h"

#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr int kQuality = 95;

}  // namespace

JpegBytes EncodeBgrJpeg(const std::uint8_t* pixels, int width, int height, std::size_t stride,
                        const JpegMetadata& metadata)
{
    JpegBytes jpeg;
    if (pixels == nullptr || width <= 0 || height <= 0 || stride < static_cast<std::size_t>(width) * 3 ||
        stride > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return jpeg;
    TurboJpegHandle encoder(tjInitCompress());
    const unsigned long capacity = tjBufSize(width, height, TJSAMP_420);
    if (!encoder || capacity == static_cast<unsigned long>(-1))
        return jpeg;
    const std::vector<std::uint8_t> segments = JpegMetadataSegments(metadata);
    // The worst case is allocated up front and never grown, then trimmed: only the pages
    // written are ever touched. The encoder writes behind room for the metadata, so that
    // only its few header bytes move to make way for it.
    auto* buffer = static_cast<unsigned char*>(std::malloc(segments.size() + capacity));
    if (buffer == nullptr)
        return jpeg;
    unsigned char* encoded = buffer + segments.size();
    unsigned long size = capacity;
    if (tjCompress2(encoder.get(), pixels, width, static_cast<int>(stride), height, TJPF_BGR, &encoded, &size,
                    TJSAMP_420, kQuality, TJFLAG_ACCURATEDCT | TJFLAG_NOREALLOC) != 0) {
        std::free(buffer);
        return jpeg;
    }
    if (!segments.empty()) {
        const std::size_t header = JpegHeaderBytes({encoded, size});
        std::memmove(buffer, encoded, header);
        std::memcpy(buffer + header, segments.data(), segments.size());
    }
    const std::size_t total = segments.size() + size;
    void* trimmed = std::realloc(buffer, total);
    jpeg.data.reset(static_cast<std::uint8_t*>(trimmed != nullptr ? trimmed : buffer));
    jpeg.size = total;
    return jpeg;
}
