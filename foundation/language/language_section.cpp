/*
 * Builds and searches section streams. EncodeLanguageSection writes each entry as little-endian
 * UTF-16 key, "=", value and a zero unit, ends the run with one more zero unit and scrambles the
 * whole. FindLanguageEntry unscrambles a copy, turns its bytes into units and walks the entries up
 * to the empty one or the end.
 */
#include "foundation/language/language_section.h"

#include "foundation/language/language_scramble.h"
#include "foundation/text/utf16.h"

namespace {

void AppendUnits(std::vector<std::uint8_t>& bytes, std::u16string_view units)
{
    for (const char16_t unit : units) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
}

// The stream's text as UTF-16 units; a trailing odd byte is not part of any unit.
std::u16string UnitsOf(std::span<const std::uint8_t> bytes)
{
    // A 7-byte stream gives 3 units; the seventh byte is dropped.
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return units;
}

}  // namespace

std::vector<std::uint8_t> EncodeLanguageSection(const std::vector<LanguageEntry>& entries)
{
    std::vector<std::uint8_t> bytes;
    for (const auto& [key, value] : entries) {
        AppendUnits(bytes, WideToUtf16(key));
        AppendUnits(bytes, u"=");
        AppendUnits(bytes, WideToUtf16(value));
        // The explicit length of 1 keeps the zero unit, which a view built from u"\0" alone would
        // leave empty.
        AppendUnits(bytes, std::u16string_view(u"\0", 1));
    }
    AppendUnits(bytes, std::u16string_view(u"\0", 1));
    ScrambleLanguageStream(bytes);
    return bytes;
}

std::optional<std::u16string> FindLanguageEntry(std::span<const std::uint8_t> stored,
                                                std::u16string_view key)
{
    std::vector<std::uint8_t> plain(stored.begin(), stored.end());
    // The scramble is its own inverse, so the same call restores the plain bytes of the copy.
    ScrambleLanguageStream(plain);
    const std::u16string text = UnitsOf(plain);
    const std::u16string_view all(text);

    std::size_t start = 0;
    while (start < all.size() && all[start] != u'\0') {
        std::size_t end = all.find(u'\0', start);
        // An unterminated last entry runs to the end of the text.
        if (end == std::u16string_view::npos) end = all.size();
        const std::u16string_view entry = all.substr(start, end - start);
        const std::size_t equals = entry.find(u'=');
        if (equals != std::u16string_view::npos && entry.substr(0, equals) == key)
            return std::u16string(entry.substr(equals + 1));
        start = end + 1;
    }
    return std::nullopt;
}
