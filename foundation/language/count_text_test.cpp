// Texts with a count: the plural category of a count in each language, the form that a
// language file gives for it, falling back to the key itself, and lists of such texts.
#include "foundation/language/count_text.h"
#include "foundation/language/list_text.h"

#include "foundation/language/language_test_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Checks CountCategory case by case for each listed language, for codes the function does not list
// (which must all give other) and for a negative count.
TEST(CountText, EachLanguageCountsInItsOwnForms)
{
    using enum PluralCategory;
    struct Case {
        const wchar_t* language;
        std::vector<std::pair<std::int64_t, PluralCategory>> counts;
    };
    const Case cases[] = {
        {L"en", {{0, kOther}, {1, kOne}, {2, kOther}, {11, kOther}, {21, kOther}, {101, kOther}}},
        {L"de", {{1, kOne}, {2, kOther}}},
        {L"es", {{1, kOne}, {0, kOther}}},
        {L"fr", {{0, kOne}, {1, kOne}, {2, kOther}}},
        {L"pt", {{0, kOne}, {1, kOne}, {2, kOther}}},
        {L"ru", {{1, kOne}, {21, kOne}, {101, kOne}, {11, kOther}, {111, kOther}, {2, kFew}, {4, kFew}, {22, kFew},
                 {12, kOther}, {14, kOther}, {5, kOther}, {0, kOther}, {25, kOther}}},
        {L"ar", {{0, kOther}, {1, kOne}, {2, kTwo}, {3, kFew}, {10, kFew}, {103, kFew}, {11, kMany}, {99, kMany},
                 {100, kOther}, {102, kOther}, {111, kMany}}},
        {L"cn", {{1, kOther}, {2, kOther}}}, {L"tr", {{1, kOther}}}, {L"jp", {{1, kOther}}},
        {L"ko", {{1, kOther}}}, {L"id", {{1, kOther}}},
    };
    for (const Case& c : cases) {
        for (const auto& [count, category] : c.counts) {
            EXPECT_EQ(CountCategory(c.language, count), category) << WideToUtf8(c.language) << " " << count;
        }
    }
    EXPECT_EQ(CountCategory(L"en", -1), kOther);
}

TEST(CountText, TheFormOfTheCountElseTheKeyItself)
{
    // Writes language files into a temporary folder; which file is read follows the global
    // LanguageId that the loop sets.
    TempLanguageFolder folder;
    folder.Write("en.dat", {{"UI", {{L"Files", L"%d files"}, {L"Files_one", L"%d file"}, {L"Plain", L"%d x"}}}});
    folder.Write("ru.dat",
                 {{"UI", {{L"Files", L"%d файлов"}, {L"Files_one", L"%d файл"}, {L"Files_few", L"%d файла"}}}});
    folder.Write("jp.dat", {{"UI", {{L"Files", L"%d 個のファイル"}}}});
    struct Case {
        int languageId;
        int count;
        const wchar_t* key;
        const wchar_t* text;
    };
    // The expectations tie id 0 to en.dat, 866 to ru.dat and 932 to jp.dat. Plain has no _one
    // form, so it falls back to its key; Missing exists nowhere and gives an empty text.
    const Case cases[] = {
        {0, 1, L"Files", L"1 file"},        {0, 0, L"Files", L"0 files"},       {0, 2, L"Files", L"2 files"},
        {0, 1, L"Plain", L"1 x"},           {866, 1, L"Files", L"1 файл"},      {866, 3, L"Files", L"3 файла"},
        {866, 5, L"Files", L"5 файлов"},    {866, 11, L"Files", L"11 файлов"},  {866, 21, L"Files", L"21 файл"},
        {932, 1, L"Files", L"1 個のファイル"}, {0, 1, L"Missing", L""},
    };
    for (const Case& c : cases) {
        // LanguageId is process-wide state, so each case sets it, and the test resets it to 0
        // afterwards for later tests.
        LanguageId = c.languageId;
        EXPECT_EQ(FormatCountText(c.key, L"UI", c.count), c.text) << c.languageId << " " << c.count;
    }
    LanguageId = 0;
    // LoadCountText returns the form unformatted, with %d still in it.
    EXPECT_EQ(LoadCountText(L"Files", L"UI", 1), L"%d file");
    // The key exists only in section UI, so another section gives an empty text.
    EXPECT_EQ(LoadCountText(L"Files", L"Message", 1), L"");
}

// Counts of several types in one sentence: the list is written the way the language lists.
TEST(CountText, AListOfCountsTakesTheSeparatorOfItsLanguage)
{
    // Each id expects the items joined by its language's separator: ids 932, 936 and 950 share one
    // separator, and 864 has another.
    const struct {
        int languageId;
        const wchar_t* list;
    } cases[] = {{0, L"a, b, c"}, {1141, L"a, b, c"}, {932, L"a\u3001b\u3001c"}, {936, L"a\u3001b\u3001c"},
                 {950, L"a\u3001b\u3001c"}, {864, L"a\u060C b\u060C c"}, {1361, L"a, b, c"}};
    for (const auto& c : cases) {
        LanguageId = c.languageId;
        std::wstring list;
        // The expected lists have a separator only between items, never before the first or after
        // the last.
        for (const wchar_t* item : {L"a", L"b", L"c"}) AppendListItem(list, item);
        EXPECT_EQ(list, c.list) << c.languageId;
    }
    LanguageId = 0;
}

}  // namespace
