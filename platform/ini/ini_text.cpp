/*
 * Decodes INI file bytes to UTF-8, dropping a UTF-8 byte-order mark or transcoding UTF-16LE
 * through AppendUtf8, and provides ASCII case-insensitive comparison, blank trimming and
 * GetPrivateProfileInt-style integer reading with 32-bit wraparound.
 */
#include "platform/ini/ini_text.h"

#include "platform/text/utf.h"

#include <cstdint>

namespace {

// Little-endian code units; a trailing odd byte is ignored.
std::string Utf16LeToUtf8(std::string_view bytes)
{
    constexpr char32_t kReplacement = 0xFFFD;
    // Integer division drops an odd trailing byte.
    const std::size_t units = bytes.size() / 2;
    auto unitAt = [&](std::size_t i) {
        return static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    };
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t u = unitAt(i);
        // A high surrogate counts as paired only when a low one follows; for example D801 DC00
        // gives 0x10000 + (1 << 10) + 0 = 0x10400 and consumes both units.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const char16_t low = unitAt(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // A lone low surrogate, or a high one at the end or before a non-low unit, becomes U+FFFD;
        // the unit after an unpaired high one is then decoded on its own.
        AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : static_cast<char32_t>(u));
    }
    return out;
}

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

int DigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    // 99 is above every base, so any non-digit stops the digit loop.
    return 99;
}

} // namespace

std::string DecodeIniBytes(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF")) return std::string(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE")) return Utf16LeToUtf8(bytes.substr(2));
    return std::string(bytes);
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b)
{
    // Folding keeps the byte count, so different lengths never match; bytes outside A-Z must match
    // exactly.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    }
    return true;
}

std::string_view TrimIniBlanks(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    // An all-blank or empty text gives an empty view.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

int ParseProfileInt(std::string_view value)
{
    std::size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
    int base = 10;
    // A character must follow the '0', so "0" alone stays base 10; with any second character other
    // than x, o or b, as in "012", the base stays 10 and the '0' is read as a digit.
    if (i + 1 < value.size() && value[i] == '0') {
        const char p = FoldAscii(value[i + 1]);
        base = p == 'x' ? 16 : p == 'o' ? 8 : p == 'b' ? 2 : 10;
        if (base != 10) i += 2;
    }
    std::uint32_t result = 0;
    for (; i < value.size(); ++i) {
        const int d = DigitValue(value[i]);
        if (d >= base) break;
        // Unsigned arithmetic wraps modulo 2^32 without overflow, so "4294967295" leaves
        // 0xFFFFFFFF, which the final cast turns into -1.
        result = result * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
    }
    // Negating in unsigned and casting back gives the signed result: "-5" becomes 2^32 - 5, then
    // -5.
    if (negative) result = 0u - result;
    return static_cast<int>(result);
}
