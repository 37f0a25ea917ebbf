/*
 * Standalone helpers for the toolbox: reading "key=value;..." user data, checking installer file
 * names and web addresses, reading the version page, keeping the panel inside the work area, and
 * splitting installer arguments by shell quoting rules.
 */
#include "dialogs/toolbox/toolbox_data.h"

#include <glib.h>

#include <cwctype>

#include "platform/text/utf.h"

namespace {

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix)
{
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::towlower(static_cast<wint_t>(text[i])) != std::towlower(static_cast<wint_t>(prefix[i]))) return false;
    return true;
}

}  // namespace

std::wstring GetUserDataValue(std::wstring_view text, std::wstring_view key)
{
    std::size_t start = 0;
    // Using <= lets a final empty piece be checked; after the last piece, start passes the end.
    // Keys match case-insensitively and the first match wins: "open=Open;get=Get" with "GET" gives
    // "Get", while "op" matches nothing because the next character must be '='.
    while (start <= text.size()) {
        std::size_t end = text.find(L';', start);
        if (end == std::wstring_view::npos) end = text.size();
        const std::wstring_view piece = text.substr(start, end - start);
        if (!piece.empty() && piece.size() > key.size() && StartsWithNoCase(piece, key) && piece[key.size()] == L'=')
            return std::wstring(piece.substr(key.size() + 1));
        start = end + 1;
    }
    return {};
}

bool IsPlainFileName(std::wstring_view name)
{
    if (name.empty() || name == L"." || name == L"..") return false;
    for (wchar_t c : name)
        if (c == L'/' || c == L'\\' || c < 0x20 || c == 0x7f) return false;
    return true;
}

bool IsWebAddress(std::wstring_view address)
{
    for (std::wstring_view scheme : {std::wstring_view(L"http://"), std::wstring_view(L"https://")}) {
        if (!StartsWithNoCase(address, scheme)) continue;
        const std::wstring_view rest = address.substr(scheme.size());
        if (rest.empty() || rest.front() == L'/') return false;
        // The whole address, scheme included, must have no spaces or control characters.
        for (wchar_t c : address)
            if (c <= 0x20 || c == 0x7f) return false;
        return true;
    }
    return false;
}

std::optional<std::wstring> ParseToolboxVersionPage(std::wstring page)
{
    // Newlines and tabs are removed everywhere, so "version=\n2.1\n" yields "2.1"; the prefix
    // check is case-sensitive.
    std::erase_if(page, [](wchar_t c) { return c == L'\n' || c == L'\t'; });
    constexpr std::wstring_view kPrefix = L"version=";
    if (page.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
    return page.substr(kPrefix.size());
}

DuiLib::POINT PlaceToolboxPanel(DuiLib::POINT asked, DuiLib::SIZE panel, const DuiLib::RECT& workArea)
{
    DuiLib::POINT at = asked;
    const int areaWidth = workArea.right - workArea.left;
    const int areaHeight = workArea.bottom - workArea.top;
    // For example, with a 1920×1040 work area and a 300×460 panel asked at (1800,900), y becomes
    // 580 and x 1620; a panel larger than the area goes to 0.
    if (at.y + panel.cy > workArea.bottom) at.y = panel.cy < areaHeight ? workArea.bottom - panel.cy : 0;
    if (at.x + panel.cx > workArea.right) at.x = panel.cx < areaWidth ? workArea.right - panel.cx : 0;
    return at;
}

std::optional<std::vector<std::string>> SplitInstallerArguments(const std::wstring& text)
{
    std::vector<std::string> arguments;
    const std::string utf8 = WideToUtf8(text);
    // Blank text yields an empty list instead of a parse failure.
    if (utf8.find_first_not_of(" \t\r\n") == std::string::npos) return arguments;
    gchar** words = nullptr;
    if (!g_shell_parse_argv(utf8.c_str(), nullptr, &words, nullptr)) return std::nullopt;
    for (gchar** word = words; *word != nullptr; ++word) arguments.emplace_back(*word);
    g_strfreev(words);
    return arguments;
}
