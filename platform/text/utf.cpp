/*
 * Converts between UTF-8 and wide text with one strict decoder shared by Utf8ToWide, DecodeUtf8At
 * and IsValidUtf8, so all three agree on where a character ends and what counts as malformed.
 * Encoding goes through AppendUtf8, which replaces non-scalar values and then picks the form by
 * size.
 */
#include "platform/text/utf.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one strict UTF-8 sequence at text[pos]; returns its length (at least 1) and the
// code point, or U+FFFD with the length of the maximal ill-formed prefix.
std::size_t DecodeOne(std::string_view text, std::size_t pos, char32_t& out)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        out = lead;
        return 1;
    }
    std::size_t need = 0;
    char32_t cp = 0;
    // Narrowing this range for some leads rejects overlong forms (E0 needs A0 and up, F0 needs 90
    // and up), surrogates (ED stops at 9F) and values above U+10FFFF (F4 stops at 8F).
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the first continuation byte
    // C0 and C1 could only start overlong two-byte forms, and F5 and up would exceed U+10FFFF, so
    // they fall to the last branch as one replaced byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        cp = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        out = kReplacement;
        return 1;
    }
    std::size_t i = 1;
    for (; i <= need; ++i) {
        if (pos + i >= text.size()) break;
        const unsigned char c = byte(pos + i);
        if (i == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) break;
        cp = (cp << 6) | (c & 0x3F);
    }
    // i is the index of the first byte that failed or was missing, so the lead and the good
    // continuations before it become one U+FFFD; for E2 82 at the end of the text, i stops at 2
    // and both bytes become one replacement.
    if (i <= need) {
        out = kReplacement;
        return i;
    }
    out = cp;
    return need + 1;
}

bool IsScalar(char32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

}  // namespace

std::size_t DecodeUtf8At(std::string_view text, std::size_t pos, char32_t& codePoint)
{
    return DecodeOne(text, pos, codePoint);
}

std::wstring Utf8ToWide(std::string_view utf8)
{
    std::wstring out;
    // Each character takes at least one byte, so the byte count bounds the output length.
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        char32_t cp = 0;
        pos += DecodeOne(utf8, pos, cp);
        out.push_back(static_cast<wchar_t>(cp));
    }
    return out;
}

void AppendUtf8(std::string& out, char32_t cp)
{
    if (!IsScalar(cp)) cp = kReplacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string WideToUtf8(std::wstring_view wide)
{
    std::string out;
    out.reserve(wide.size());
    for (wchar_t wc : wide) AppendUtf8(out, static_cast<char32_t>(wc));
    return out;
}

std::size_t Utf16Length(std::wstring_view wide)
{
    std::size_t units = 0;
    for (wchar_t wc : wide) units += static_cast<char32_t>(wc) > 0xFFFF ? 2 : 1;
    return units;
}

bool IsValidUtf8(std::string_view bytes)
{
    for (std::size_t pos = 0; pos < bytes.size();) {
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {  // ASCII, most of most texts
            ++pos;
            continue;
        }
        char32_t cp = 0;
        const std::size_t len = DecodeOne(bytes, pos, cp);
        // A decoded U+FFFD means malformed input, unless the bytes are the three-byte encoding of
        // U+FFFD itself, which is valid text.
        if (cp == kReplacement && !(len == 3 && bytes.substr(pos, 3) == "\xEF\xBF\xBD"))
            return false;
        pos += len;
    }
    return true;
}

std::string_view TruncateUtf8(std::string_view utf8, std::size_t maxBytes)
{
    if (utf8.size() <= maxBytes) return utf8;
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
    return utf8.substr(0, end);
}

