/*
 * Picks the plural form of a counted text. CountCategory maps a language code and a count to a
 * category, and PluralSuffix turns that category into a key suffix. LoadCountText looks up the
 * suffixed key in the language file and falls back to the plain key. FormatCountText then puts the
 * count into the chosen text.
 */
#include "foundation/language/count_text.h"

#include "foundation/settings/language_code.h"
#include "foundation/language/language_text.h"
#include "foundation/settings/process_values.h"
#include "foundation/text/format_arguments.h"

#include <iterator>

PluralCategory CountCategory(std::wstring_view languageCode, std::int64_t count)
{
    if (count < 0) return PluralCategory::kOther;
    const std::int64_t n = count;
    // tens holds the last two digits: 111 gives 11.
    const std::int64_t tens = n % 100;
    if (languageCode == L"en" || languageCode == L"de" || languageCode == L"es") {
        return n == 1 ? PluralCategory::kOne : PluralCategory::kOther;
    }
    if (languageCode == L"fr" || languageCode == L"pt") {
        return n <= 1 ? PluralCategory::kOne : PluralCategory::kOther;
    }
    if (languageCode == L"ru") {
        // For 21, n % 10 is 1 and tens is 21, so it is one; for 11, tens is 11, so it is other. 22
        // is few, while 12 to 14 are other.
        if (n % 10 == 1 && tens != 11) return PluralCategory::kOne;
        if (n % 10 >= 2 && n % 10 <= 4 && (tens < 12 || tens > 14)) return PluralCategory::kFew;
        return PluralCategory::kOther;
    }
    if (languageCode == L"ar") {
        if (n == 1) return PluralCategory::kOne;
        if (n == 2) return PluralCategory::kTwo;
        // 103 has tens 3, so few; 111 has tens 11, so many; 100 and 102 have tens 0 and 2, so they
        // are other.
        if (tens >= 3 && tens <= 10) return PluralCategory::kFew;
        if (tens >= 11) return PluralCategory::kMany;
        return PluralCategory::kOther;
    }
    // Every code not listed above, such as "tr" or "jp", counts only as other.
    return PluralCategory::kOther;
}

std::wstring_view PluralSuffix(PluralCategory category)
{
    switch (category) {
        case PluralCategory::kOne: return L"_one";
        case PluralCategory::kTwo: return L"_two";
        case PluralCategory::kFew: return L"_few";
        case PluralCategory::kMany: return L"_many";
        case PluralCategory::kOther: break;
    }
    // kOther yields an empty view, which LoadCountText takes to mean no suffix.
    return {};
}

std::wstring LoadCountText(std::wstring_view key, std::wstring_view section, std::int64_t count)
{
    const std::wstring_view suffix = PluralSuffix(CountCategory(LanguageCode(LanguageId), count));
    // With no suffix the plain key is read directly; a suffixed key that the file lacks also falls
    // back to it.
    if (!suffix.empty()) {
        wchar_t buffer[260] = {};
        const std::wstring form = std::wstring(key) + std::wstring(suffix);
        if (ReadCompoundKeyValue(section, form, L"", buffer, std::size(buffer), GetLanguageFile())) return buffer;
    }
    return LoadLangString(key, section);
}

std::wstring FormatCountText(std::wstring_view key, std::wstring_view section, int count)
{
    // The same count both selects the form and fills its argument.
    return FormatWithArguments(LoadCountText(key, section, count), {count});
}
