/*
 * Expands printf-style conversions by passing each one, minus its length letters, to FormatOne
 * together with the next argument. FormatWithArguments copies plain characters and "%%", then
 * reads flags, width, precision and length letters. FormatOne builds a new single-conversion
 * format whose letter comes from the argument's variant kind, not from the format. When a
 * conversion has an unknown letter, no argument is left, or its modifiers run too long, its "%" is
 * copied as plain text and scanning goes on from the next character.
 */
#include "foundation/text/format_arguments.h"

#include <cwchar>
#include <cwctype>
#include <vector>

namespace {

constexpr std::wstring_view kFlags = L"-+ #0";
constexpr std::wstring_view kConversions = L"sdiufFeEgGcxX";

// The argument printed with the flags, width and precision of its conversion.
std::wstring FormatOne(const std::wstring& modifiers, const FormatArgument& argument)
{
    // swprintf returns a negative count when the output does not fit. The buffer therefore grows
    // through 64, 256, 1024, 4096, 16384 and 65536 characters, and an empty text is returned once
    // 65536 is also too small.
    std::vector<wchar_t> buffer(64);
    for (;;) {
        int written = -1;
        if (const auto* text = std::get_if<std::wstring_view>(&argument)) {
            // The view may lack a terminator, and %ls reads up to one, so the text is copied into
            // a terminated string first.
            const std::wstring copy(*text);
            written = std::swprintf(buffer.data(), buffer.size(), (L"%" + modifiers + L"ls").c_str(), copy.c_str());
        } else if (const auto* integer = std::get_if<int>(&argument)) {
            written = std::swprintf(buffer.data(), buffer.size(), (L"%" + modifiers + L"d").c_str(), *integer);
        } else {
            written = std::swprintf(buffer.data(), buffer.size(), (L"%" + modifiers + L"f").c_str(),
                                    std::get<double>(argument));
        }
        if (written >= 0) return std::wstring(buffer.data(), static_cast<std::size_t>(written));
        if (buffer.size() >= 1u << 16) return {};
        buffer.resize(buffer.size() * 4);
    }
}

}  // namespace

std::wstring FormatWithArguments(std::wstring_view format, std::initializer_list<FormatArgument> arguments)
{
    std::wstring out;
    auto next = arguments.begin();
    for (std::size_t i = 0; i < format.size();) {
        if (format[i] != L'%') {
            out.push_back(format[i++]);
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == L'%') {
            out.push_back(L'%');
            i += 2;
            continue;
        }
        std::size_t end = i + 1;
        while (end < format.size() && kFlags.find(format[end]) != std::wstring_view::npos) ++end;
        while (end < format.size() && std::iswdigit(format[end])) ++end;
        if (end < format.size() && format[end] == L'.') {
            ++end;
            while (end < format.size() && std::iswdigit(format[end])) ++end;
        }
        const std::size_t modifiersEnd = end;
        while (end < format.size() && (format[end] == L'l' || format[end] == L'h')) ++end;
        if (end >= format.size() || kConversions.find(format[end]) == std::wstring_view::npos ||
            next == arguments.end() || modifiersEnd - i > 8) {
            out.push_back(format[i++]);
            continue;
        }
        out += FormatOne(std::wstring(format.substr(i + 1, modifiersEnd - i - 1)), *next++);
        i = end + 1;
    }
    return out;
}
