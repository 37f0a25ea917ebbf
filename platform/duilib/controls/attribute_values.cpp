/*
 * Turns skin attribute text into numbers, rectangles, sizes, colours and flags. ParseInt is the
 * base parser. The list parsers split on commas through ReadListPart and pass each part to
 * ParseInt, so a missing or malformed part becomes 0. ParseColor reads hex digits through
 * HexDigit, and ParseBool combines EqualsNoCase with ParseInt.
 */
#include "platform/duilib/controls/attribute_values.h"

#include <cwctype>
#include <limits>

namespace DuiLib {

namespace {

// Reads one signed decimal at pos (after spaces); advances pos past it and one comma.
int ReadListPart(std::wstring_view text, std::size_t& pos)
{
    // Each part runs to the next comma or to the end. After the last part pos sits at text.size(),
    // so further calls read empty parts and get 0.
    std::size_t end = text.find(L',', pos);
    std::wstring_view part = text.substr(pos, end == std::wstring_view::npos ? std::wstring_view::npos : end - pos);
    pos = end == std::wstring_view::npos ? text.size() : end + 1;
    return ParseInt(part, 0);
}

int HexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

}  // namespace

int ParseInt(std::wstring_view text, int fallback)
{
    std::size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
    // A sign with no digit after it, as in "-px", gives the fallback rather than 0.
    if (i >= text.size() || text[i] < L'0' || text[i] > L'9') return fallback;
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // Checked after each digit, so a value past INT_MAX gives the fallback instead of
        // wrapping. That includes "-2147483648", whose magnitude is above the maximum.
        if (value > std::numeric_limits<int>::max()) return fallback;
    }
    return static_cast<int>(negative ? -value : value);
}

RECT ParseRect(std::wstring_view text)
{
    std::size_t pos = 0;
    RECT rc;
    rc.left = ReadListPart(text, pos);
    rc.top = ReadListPart(text, pos);
    rc.right = ReadListPart(text, pos);
    rc.bottom = ReadListPart(text, pos);
    return rc;
}

SIZE ParseSize(std::wstring_view text)
{
    std::size_t pos = 0;
    SIZE sz;
    sz.cx = ReadListPart(text, pos);
    sz.cy = ReadListPart(text, pos);
    return sz;
}

std::uint32_t ParseColor(std::wstring_view text)
{
    if (!text.empty() && text[0] == L'#') text.remove_prefix(1);
    else if (text.size() > 1 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) text.remove_prefix(2);
    else return 0;
    if (text.size() != 6 && text.size() != 8) return 0;
    std::uint32_t value = 0;
    for (wchar_t c : text) {
        int d = HexDigit(c);
        if (d < 0) return 0;
        value = (value << 4) | static_cast<std::uint32_t>(d);
    }
    // Six digits get an opaque alpha: "#336699" gives 0xFF336699. Eight digits are taken as
    // AARRGGBB, exactly as written.
    return text.size() == 6 ? (0xFF000000u | value) : value;
}

bool ParseBool(std::wstring_view text)
{
    // "TRUE" and "2" give true; "yes" and "0" give false.
    return EqualsNoCase(text, L"true") || ParseInt(text, 0) != 0;
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
    return true;
}

}  // namespace DuiLib
