// The code of a LanguageId's language: the stem of its language file.
#pragma once

#include <string_view>

// "pt", "fr", "ar", "ru", "jp", "cn", "tr" (Traditional Chinese), "id", "de", "es", "ko";
// "en" for any id without a language of its own.
std::wstring_view LanguageCode(int languageId);
