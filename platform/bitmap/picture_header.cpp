#include "platform/bitmap/picture_header.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

// Reads forward through the bytes; a read past the end yields 0 and sets a flag that stays.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    bool ok() const { return !m_error; }
    bool AtEnd() const { return m_pos >= m_bytes.size(); }

    std::uint32_t U8() { return Take(1) ? m_bytes[m_pos - 1] : 0; }
    std::uint32_t Be16()
    {
        if (!Take(2))
            return 0;
        return static_cast<std::uint32_t>(m_bytes[m_pos - 2]) << 8 | m_bytes[m_pos - 1];
    }
    std::uint32_t Be32()
    {
        const std::uint32_t high = Be16();
        return high << 16 | Be16();
    }
    std::uint32_t Le16()
    {
        if (!Take(2))
            return 0;
        return static_cast<std::uint32_t>(m_bytes[m_pos - 1]) << 8 | m_bytes[m_pos - 2];
    }
    std::uint32_t Le32()
    {
        const std::uint32_t low = Le16();
        return low | Le16() << 16;
    }
    void Skip(std::size_t count) { Take(count); }
    bool Matches(std::span<const std::uint8_t> expected)
    {
        if (!Take(expected.size()))
            return false;
        const auto start = m_bytes.begin() + static_cast<std::ptrdiff_t>(m_pos - expected.size());
        return std::equal(expected.begin(), expected.end(), start);
    }

private:
    bool Take(std::size_t count)
    {
        if (m_error || count > m_bytes.size() - m_pos) {
            m_error = true;
            m_pos = m_bytes.size();
            return false;
        }
        m_pos += count;
        return true;
    }

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
    bool m_error = false;
};

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::array<std::uint8_t, 4> kPngHeaderChunk = {'I', 'H', 'D', 'R'};
constexpr std::array<std::uint8_t, 2> kJpegStart = {0xFF, 0xD8};
constexpr std::array<std::uint8_t, 2> kBmpSignature = {'B', 'M'};
// Size of the oldest BMP info header, whose sides are 16-bit.
constexpr std::uint32_t kBmpCoreHeaderSize = 12;

std::optional<PictureHeader> Checked(ByteReader& r, PictureFormat format, std::int64_t width, std::int64_t height)
{
    if (!r.ok())
        return std::nullopt;
    return PictureHeader{format, width, height};
}

std::optional<PictureHeader> ReadPng(ByteReader& r)
{
    r.Skip(4);  // chunk length
    if (!r.Matches(kPngHeaderChunk))
        return std::nullopt;
    const std::uint32_t width = r.Be32();
    const std::uint32_t height = r.Be32();
    return Checked(r, PictureFormat::Png, width, height);
}

std::optional<PictureHeader> ReadBmp(ByteReader& r)
{
    r.Skip(12);  // rest of the file header
    const std::uint32_t infoSize = r.Le32();
    if (infoSize == kBmpCoreHeaderSize) {
        const std::uint32_t width = r.Le16();
        const std::uint32_t height = r.Le16();
        return Checked(r, PictureFormat::Bmp, width, height);
    }
    const auto width = static_cast<std::int32_t>(r.Le32());
    const auto height = static_cast<std::int32_t>(r.Le32());  // negative: rows top-down
    return Checked(r, PictureFormat::Bmp, width, std::llabs(static_cast<long long>(height)));
}

bool IsFrameMarker(std::uint32_t marker)
{
    // SOF0..SOF15, except DHT (C4), JPG (C8) and DAC (CC), which share the range.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool IsStandaloneMarker(std::uint32_t marker)
{
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
}

std::optional<PictureHeader> ReadJpeg(ByteReader& r)
{
    // Walk the segments up to the frame header; each step consumes at least two bytes.
    while (r.ok() && !r.AtEnd()) {
        if (r.U8() != 0xFF)
            return std::nullopt;
        std::uint32_t marker = r.U8();
        while (marker == 0xFF && r.ok())  // fill bytes
            marker = r.U8();
        if (IsStandaloneMarker(marker))
            continue;
        if (marker == 0xD9 || marker == 0xDA)  // end of image or scan data before any frame
            return std::nullopt;
        const std::uint32_t length = r.Be16();
        if (length < 2)
            return std::nullopt;
        if (IsFrameMarker(marker)) {
            r.Skip(1);  // sample precision
            const std::uint32_t height = r.Be16();
            const std::uint32_t width = r.Be16();
            return Checked(r, PictureFormat::Jpeg, width, height);
        }
        r.Skip(length - 2);
    }
    return std::nullopt;
}

}  // namespace

std::optional<PictureHeader> ReadPictureHeader(std::span<const std::uint8_t> bytes)
{
    ByteReader r(bytes);
    if (r.Matches(kPngSignature))
        return ReadPng(r);
    r = ByteReader(bytes);
    if (r.Matches(kJpegStart))
        return ReadJpeg(r);
    r = ByteReader(bytes);
    if (r.Matches(kBmpSignature))
        return ReadBmp(r);
    return std::nullopt;
}
