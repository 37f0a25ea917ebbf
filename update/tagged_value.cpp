/*
 * Pulls the value written as key, one separator, then "<#value#>" out of a page, from the key's
 * first occurrence only. It returns empty on any mismatch.
 */
#include "update/update.h"

std::wstring ExtractTaggedValue(const std::wstring& page, const wchar_t* key)
{
    if (key == nullptr) return {};
    const std::wstring name(key);
    const auto found = page.find(name);
    if (found == std::wstring::npos) return {};
    // The key, one separator character of any kind, then "<#".
    const std::size_t open = found + name.size() + 1;
    // Checking the length first keeps compare inside the page; "version=" ends before any "<#".
    if (open + 2 > page.size() || page.compare(open, 2, L"<#") != 0) return {};
    const std::size_t start = open + 2;
    const auto close = page.find(L"#>", start);
    if (close == std::wstring::npos) return {};
    return page.substr(start, close - start);
}
