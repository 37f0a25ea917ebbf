/*
 * Parses a skin image string into a TImageString. Text with no '=' is a bare file name, with
 * surrounding whitespace trimmed. Otherwise the text is read as key='value' or key="value" pairs,
 * each applied in order, so a repeated key keeps its last value. Parsing stops at the first pair
 * lacking an '=', an opening quote or its closing quote, and keeps everything read before it.
 */
#include "platform/duilib/controls/image_string.h"

#include <algorithm>
#include <cwctype>

#include "platform/duilib/controls/attribute_values.h"

namespace DuiLib {

namespace {

bool IsSpace(wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }

void ApplyKey(TImageString& image, std::wstring_view key, std::wstring_view value)
{
    // Keys must match exactly, and unknown or empty keys leave the image unchanged. fade is
    // clamped to 0..255.
    if (key == L"file" || key == L"res") image.file = value;
    else if (key == L"source") { image.source = ParseRect(value); image.hasSource = true; }
    else if (key == L"dest") { image.dest = ParseRect(value); image.hasDest = true; }
    else if (key == L"corner") image.corner = ParseRect(value);
    else if (key == L"fade") image.fade = std::clamp(ParseInt(value, 255), 0, 255);
    else if (key == L"mask") image.mask = ParseColor(value);
    else if (key == L"hole") image.hole = ParseBool(value);
    else if (key == L"xtiled") image.xtiled = ParseBool(value);
    else if (key == L"ytiled") image.ytiled = ParseBool(value);
}

}  // namespace

TImageString ParseImageString(std::wstring_view text)
{
    TImageString image;
    // Overlong text gives the default image, even when it is a plain file name.
    if (text.size() > kMaxImageStringLength) return image;
    if (text.find(L'=') == std::wstring_view::npos) {
        // A bare file name, trimmed.
        std::size_t b = 0, e = text.size();
        while (b < e && IsSpace(text[b])) ++b;
        while (e > b && IsSpace(text[e - 1])) --e;
        image.file = text.substr(b, e - b);
        return image;
    }
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && IsSpace(text[pos])) ++pos;
        if (pos >= text.size()) break;
        std::size_t eq = text.find(L'=', pos);
        if (eq == std::wstring_view::npos) break;
        // The key runs from the first non-space to the '='. So "junk fade='1'" gives the key "junk
        // fade", which is ignored.
        std::wstring_view key = text.substr(pos, eq - pos);
        while (!key.empty() && IsSpace(key.back())) key.remove_suffix(1);
        pos = eq + 1;
        while (pos < text.size() && IsSpace(text[pos])) ++pos;
        if (pos >= text.size() || (text[pos] != L'\'' && text[pos] != L'"')) break;
        wchar_t quote = text[pos++];
        // The value ends at the same quote it started with, so it may contain the other kind.
        std::size_t close = text.find(quote, pos);
        if (close == std::wstring_view::npos) break;
        ApplyKey(image, key, text.substr(pos, close - pos));
        pos = close + 1;
    }
    return image;
}

}  // namespace DuiLib
