// Texts with a count in them ("%d messages", the " Bytes" after a size): a language gives
// each form its grammar needs under the text's key with the suffix of the count's plural
// category ("_one", "_two", "_few", "_many"); the key itself holds the form of every other
// count (English "%d messages", Russian "%d сообщений", Japanese its only form).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class PluralCategory { kOne, kTwo, kFew, kMany, kOther };

// The category of a count in the language of a language file's code ("en", "ru"...):
// English, German, Spanish: one for 1; French, Portuguese: one for 0 and 1; Russian: one
// (1, 21, 31...), few (2-4, 22-24...); Arabic: one, two, few (3-10 of a hundred), many
// (11-99 of a hundred); Chinese, Japanese, Korean, Indonesian: none but other.
PluralCategory CountCategory(std::wstring_view languageCode, std::int64_t count);
// "_one", "_two", "_few", "_many"; empty for kOther.
std::wstring_view PluralSuffix(PluralCategory category);

// The form of the text of key in section for the count, in the current language: the key
// with the count's suffix, else the key itself.
std::wstring LoadCountText(std::wstring_view key, std::wstring_view section, std::int64_t count);
// That form with the count in place of its "%d".
std::wstring FormatCountText(std::wstring_view key, std::wstring_view section, int count);
