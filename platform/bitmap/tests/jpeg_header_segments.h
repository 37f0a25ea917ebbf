// The marker segments of a JPEG before its scan, for tests that check what the header
// carries (JFIF, EXIF, XMP, ICC chunks).
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

struct JpegSegment {
    std::uint8_t marker;
    std::vector<std::uint8_t> content;  // after the length field

    bool StartsWith(std::string_view name) const
    {
        return content.size() >= name.size() && std::equal(name.begin(), name.end(), content.begin());
    }
    // The content after a name of that many bytes.
    std::vector<std::uint8_t> After(std::size_t nameBytes) const
    {
        return std::vector<std::uint8_t>(content.begin() + static_cast<std::ptrdiff_t>(std::min(nameBytes, content.size())),
                                         content.end());
    }
};

// From after SOI up to the start of scan; a broken length ends the list.
inline std::vector<JpegSegment> JpegHeaderSegments(std::span<const std::uint8_t> jpeg)
{
    std::vector<JpegSegment> segments;
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        const std::size_t length = std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
        if (length < 2 || at + 2 + length > jpeg.size()) break;
        segments.push_back({jpeg[at + 1], std::vector<std::uint8_t>(jpeg.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                                                    jpeg.begin() + static_cast<std::ptrdiff_t>(at + 2 + length))});
        at += 2 + length;
    }
    return segments;
}

inline constexpr std::string_view kJpegExifName("Exif\0\0", 6);
inline constexpr std::string_view kJpegXmpName("http://ns.adobe.com/xap/1.0/\0", 29);
inline constexpr std::string_view kJpegIccName("ICC_PROFILE\0", 12);
