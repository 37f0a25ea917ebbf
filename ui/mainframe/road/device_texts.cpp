/*
 * Builds a device's display texts: the model name by an exact linear search of ProductModelMap,
 * falling back to the localized Unknown text; names with curly quotes straightened; paths wrapped
 * in Unicode directional isolates.
 */
#include "ui/mainframe/road/device_texts.h"

#include "foundation/language/language_text.h"
#include "foundation/settings/process_values.h"

std::wstring ModelNameOf(const std::wstring& productType)
{
    for (const auto& [key, name] : ProductModelMap)
        if (key == productType) return name;
    return LoadLangString(L"Unknown", L"UI");
}

std::wstring StraightenDeviceName(const std::wstring& name)
{
    std::wstring straight;
    straight.reserve(name.size());
    for (wchar_t c : name) {
        if (c == L'\u201C') straight += L'"';
        else if (c == L'\u201D') straight += L"\" ";
        else straight += c;
    }
    return straight;
}

std::wstring IsolatedPath(const std::wstring& path) { return L"\u2066" + path + L"\u2069"; }
