/*
 * Chooses the list separator by language code and appends items with the separator for the code of
 * the current LanguageId.
 */
#include "foundation/language/list_text.h"

#include "foundation/settings/language_code.h"
#include "foundation/settings/process_values.h"

std::wstring_view ListSeparator(std::wstring_view languageCode)
{
    // "tr" is the code of Traditional Chinese.
    if (languageCode == L"cn" || languageCode == L"tr" || languageCode == L"jp") return L"\u3001";
    if (languageCode == L"ar") return L"\u060C ";
    return L", ";
}

void AppendListItem(std::wstring& list, std::wstring_view item)
{
    // The first item goes in without a separator.
    if (!list.empty()) list += ListSeparator(LanguageCode(LanguageId));
    list += item;
}
