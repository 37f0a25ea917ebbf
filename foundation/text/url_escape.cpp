/*
 * Percent-escapes the UTF-8 bytes of a wide text. A fixed set of bytes is kept as it is, and every
 * other byte is written as three characters.
 */
#include "foundation/text/url_escape.h"

#include "platform/text/utf.h"

#include <string_view>

namespace {

bool IsKeptAsIs(unsigned char byte)
{
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) {
        return true;
    }
    return std::string_view("!'()*-./:_~").find(static_cast<char>(byte)) != std::string_view::npos;
}

} // namespace

std::wstring UrlEscape(const std::wstring& text)
{
    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::wstring escaped;
    for (const char c : WideToUtf8(text)) {
        const auto byte = static_cast<unsigned char>(c);
        const std::size_t width = IsKeptAsIs(byte) ? 1 : 3;
        // The break ends the whole result at the first byte that no longer fits, even when later
        // kept bytes would still fit. With 1022 kept bytes, a space would need 1025 and so ends
        // the result.
        if (escaped.size() + width > kMaxEscapedBytes) break;
        if (width == 1) {
            escaped += static_cast<wchar_t>(byte);
        } else {
            escaped += L'%';
            escaped += static_cast<wchar_t>(kHexDigits[byte >> 4]);
            escaped += static_cast<wchar_t>(kHexDigits[byte & 0x0F]);
        }
    }
    return escaped;
}
