// The search text's matcher decodes a field only from the bytes that can begin the text's
// first character; whatever the field holds (malformed or cut-off UTF-8 among it), it must
// answer as decoding and lower-casing the whole field would.
#include "scan/stores/search_pattern.h"

#include <gtest/gtest.h>

#include "foundation/text/lower_case.h"
#include "platform/text/utf.h"

namespace {

bool DecodedWholeHolds(const std::wstring& text, const std::string& field)
{
    return !field.empty() && LowerCaseText(Utf8ToWide(field)).find(LowerCaseText(text)) != std::wstring::npos;
}

TEST(result_store_search_pattern, AnswersAsDecodingTheWholeFieldWould)
{
    const std::wstring texts[] = {
        L"ärger", L"K",  L"kelvin", L"i",  L"İstanbul", L"привет", L"😀x",
        L"\uFFFD",  // what malformed bytes decode to
        L"a\uFFFDb",
    };
    const std::string fields[] = {
        "ÄRGER",
        "\xE3\x81\xC3\x84rger",          // a cut-off character right before the match
        "\xC3\xC3\xA4RGER",              // a lead byte without its continuation
        "\xE2\x84\xAA" "ELVIN",          // the Kelvin sign lowers to "k"
        "ISTANBUL",
        "\xC4\xB0stanbul",               // capital I with dot above
        "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2",
        "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0",  // ends inside a character
        "\xF0\x9F\x98\x80X",
        "\xF0\x9F\x98X",                 // an emoji cut short
        "a\xFF" "b",
        "a\xED\xA0\x80" "b",             // an encoded surrogate
        "\x80\x80\xBF",
        "",
    };
    for (const std::wstring& text : texts) {
        const SearchPattern pattern(text);
        for (const std::string& field : fields) {
            SCOPED_TRACE(WideToUtf8(text) + " in " + field);
            EXPECT_EQ(pattern.FoundIn(field), DecodedWholeHolds(text, field));
        }
    }
    EXPECT_TRUE(SearchPattern(L"ärger").FoundIn("\xE3\x81\xC3\x84rger"));
    EXPECT_TRUE(SearchPattern(L"kelvin").FoundIn("\xE2\x84\xAA" "ELVIN"));
    EXPECT_TRUE(SearchPattern(L"a\uFFFDb").FoundIn("a\xFF" "b"));
    EXPECT_FALSE(SearchPattern(L"").FoundIn(static_cast<const char*>(nullptr)));
}

}  // namespace
