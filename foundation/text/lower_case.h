// Lower case for text of every script, the same on every machine: the mappings of the
// "C.UTF-8" locale, looked up through a locale object of our own, so the process's locale
// (and every other thread's number formatting) is never changed.
#pragma once

#include <string>
#include <string_view>

// The lower-case form of one character; itself when it has none.
wchar_t LowerCaseChar(wchar_t c);
// Every character of the text in lower case.
std::wstring LowerCaseText(std::wstring_view text);
