#include "platform/bitmap/jpeg_encoder.h"

#include "platform/bitmap/turbojpeg_handle.h"

#include <limits>

namespace {

constexpr int kQuality = 95;

}  // namespace

JpegBytes EncodeBgrJpeg(const std::uint8_t* pixels, int width, int height, std::size_t stride)
{
    JpegBytes jpeg;
    if (pixels == nullptr || width <= 0 || height <= 0 || stride < static_cast<std::size_t>(width) * 3 ||
        stride > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return jpeg;
    TurboJpegHandle encoder(tjInitCompress());
    const unsigned long capacity = tjBufSize(width, height, TJSAMP_420);
    if (!encoder || capacity == static_cast<unsigned long>(-1))
        return jpeg;
    // The worst case is allocated up front and never grown, then trimmed: only the pages
    // written are ever touched.
    auto* buffer = static_cast<unsigned char*>(std::malloc(capacity));
    if (buffer == nullptr)
        return jpeg;
    unsigned long size = capacity;
    if (tjCompress2(encoder.get(), pixels, width, static_cast<int>(stride), height, TJPF_BGR, &buffer, &size,
                    TJSAMP_420, kQuality, TJFLAG_ACCURATEDCT | TJFLAG_NOREALLOC) != 0) {
        std::free(buffer);
        return jpeg;
    }
    void* trimmed = std::realloc(buffer, size);
    jpeg.data.reset(static_cast<std::uint8_t*>(trimmed != nullptr ? trimmed : buffer));
    jpeg.size = size;
    return jpeg;
}
