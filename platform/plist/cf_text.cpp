/*
 * Decodes UTF-8 one code point at a time with a strict decoder that rejects overlong forms,
 * surrogates and values past U+10FFFF. The validator, the repairer and the UTF-8 to UTF-16
 * converter all walk text through it, and the latter two put U+FFFD in place of each rejected
 * byte. The reverse direction pairs surrogates, replaces unpaired ones, and encodes through
 * AppendUtf8.
 */
#include "platform/plist/cf_text.h"

#include "platform/text/utf.h"

namespace {

// Lies outside the Unicode range, so no decoded value can be mistaken for it.
constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes the code point at pos and advances past it; a malformed sequence gives kInvalid
// and advances by one byte.
char32_t NextCodePoint(std::string_view text, std::size_t& pos)
{
    // Callers guarantee pos < text.size() through their loop conditions.
    const auto lead = static_cast<unsigned char>(text[pos++]);
    if (lead < 0x80) return lead;
    int extra = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, value = lead & 0x07, minimum = 0x10000;
    } else {
        return kInvalid;
    }
    // Continuation bytes are read through at, so a failure leaves pos just past the lead byte. For
    // "\xC3A", the 'A' is not a continuation, and the next call decodes 'A' itself.
    std::size_t at = pos;
    for (int i = 0; i < extra; ++i, ++at) {
        if (at >= text.size()) return kInvalid;
        const auto next = static_cast<unsigned char>(text[at]);
        if ((next & 0xC0) != 0x80) return kInvalid;
        value = (value << 6) | (next & 0x3F);
    }
    // C0 80 decodes to 0, below the two-byte minimum of 0x80, so this overlong form is refused.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return kInvalid;
    }
    pos = at;
    return value;
}

}  // namespace

bool CfIsWellFormedUtf8(std::string_view bytes)
{
    for (std::size_t pos = 0; pos < bytes.size();) {
        if (NextCodePoint(bytes, pos) == kInvalid) return false;
    }
    return true;
}

std::string CfRepairUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        const char32_t c = NextCodePoint(bytes, pos);
        AppendUtf8(out, c == kInvalid ? U'\uFFFD' : c);
    }
    return out;
}

std::u16string CfUtf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    // Each code point takes 1 to 4 UTF-8 bytes but only 1 or 2 UTF-16 units, so the byte count is
    // enough room.
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        char32_t c = NextCodePoint(utf8, pos);
        if (c == kInvalid) c = U'\uFFFD';
        // U+1F600 minus 0x10000 is 0xF600; the top ten bits 0x3D give 0xD83D, and the low ten bits
        // 0x200 give 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 | (c >> 10));
            out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string CfUtf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        // A high surrogate followed by a low one is combined, and ++i consumes the low unit; D83D
        // DE00 gives back U+1F600.
        if (high && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = U'\uFFFD';
        }
        AppendUtf8(out, c);
    }
    return out;
}
