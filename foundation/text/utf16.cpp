/*
 * Converts between wide text and UTF-16 code units, writing U+FFFD for anything that cannot be
 * represented. It also shortens UTF-16 without splitting a surrogate pair.
 */
#include "foundation/text/utf16.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::u16string WideToUtf16(std::wstring_view wide)
{
    std::u16string units;
    units.reserve(wide.size());
    for (const wchar_t w : wide) {
        char32_t c = static_cast<char32_t>(w);
        if (c > 0x10FFFF || IsHighSurrogate(c) || IsLowSurrogate(c)) c = kReplacement;
        if (c >= 0x10000) {
            // U+1F600 minus 0x10000 is 0xF600. Its top ten bits, 0x3D, give 0xD83D, and its low
            // ten bits, 0x200, give 0xDE00.
            c -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(c));
        }
    }
    return units;
}

std::wstring Utf16ToWide(std::u16string_view units)
{
    std::wstring wide;
    wide.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t c = units[i];
        // Only a high surrogate followed directly by a low one is joined. Any other surrogate
        // becomes one U+FFFD, and the unit after it is read on its own.
        if (IsHighSurrogate(c) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
            const char32_t low = units[++i];
            wide.push_back(static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00)));
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            wide.push_back(static_cast<wchar_t>(kReplacement));
        } else {
            wide.push_back(static_cast<wchar_t>(c));
        }
    }
    return wide;
}

std::u16string_view TruncateUtf16(std::u16string_view units, std::size_t maxUnits)
{
    if (units.size() <= maxUnits) return units;
    std::size_t length = maxUnits;
    // For "ab" plus an emoji cut at 3, unit 2 is the high half and unit 3 the low half, so the cut
    // moves back to 2.
    if (length > 0 && IsHighSurrogate(units[length - 1]) && IsLowSurrogate(units[length]))
        --length;
    return units.substr(0, length);
}
