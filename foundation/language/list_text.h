// Lists inside a sentence ("Reminders: 2 files, Photos: 50 files"), joined the way the
// language writes a list.
#pragma once

#include <string>
#include <string_view>

// "、" for Chinese and Japanese, "، " for Arabic, ", " for the other languages of the
// language files' codes.
std::wstring_view ListSeparator(std::wstring_view languageCode);
// The item added at the end of list, after the current language's separator when the list
// holds something already.
void AppendListItem(std::wstring& list, std::wstring_view item);
