/*
 * Checks decoding of well-formed and malformed input, the encode round trip, UTF-16 counting,
 * strict validation and truncation at character boundaries.
 */
#include "platform/text/utf.h"

#include <gtest/gtest.h>

namespace {

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::wstring wide;
};

TEST(Utf, DecodesAndReplacesMalformedInput)
{
    // Each expected text follows the one-U+FFFD-per-maximal-ill-formed-prefix rule: ED A0 80 fails
    // at its second byte, so each of its three bytes is replaced on its own.
    const DecodeCase cases[] = {
        {"ascii", "abc", L"abc"},
        {"two byte", "\xC3\xA9", L"\u00E9"},
        {"astral", "\xF0\x9F\x98\x80", L"\U0001F600"},
        {"truncated lead", "a\xC3", L"a\uFFFD"},
        {"lone continuation", "\xA9z", L"\uFFFDz"},
        {"overlong slash", "\xC0\xAF", L"\uFFFD\uFFFD"},
        {"surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
        {"above max", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"truncated three", "\xE2\x82", L"\uFFFD"},
        {"bom kept", "\xEF\xBB\xBF" "A", L"\uFEFFA"},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToWide(c.bytes), c.wide) << c.name;
}

TEST(Utf, EncodesRoundTripAndCountsUtf16Units)
{
    const std::wstring text = L"a\u00E9\u4E2D\U0001F600";
    EXPECT_EQ(WideToUtf8(text), "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8ToWide(WideToUtf8(text)), text);
    // One unit for each of the first three characters and two for U+1F600: 1+1+1+2 = 5.
    EXPECT_EQ(Utf16Length(text), 5u);
    EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
}

TEST(Utf, ValidatesAndTruncatesBetweenCharacters)
{
    EXPECT_TRUE(IsValidUtf8("abc\xC3\xA9"));
    EXPECT_TRUE(IsValidUtf8("\xEF\xBF\xBD"));
    EXPECT_FALSE(IsValidUtf8("\xC3"));
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));
    EXPECT_EQ(TruncateUtf8("a\xC3\xA9", 2), "a");
    EXPECT_EQ(TruncateUtf8("a\xC3\xA9", 3), "a\xC3\xA9");
    // Three bytes would split the four-byte character, so nothing is left.
    EXPECT_EQ(TruncateUtf8("\xF0\x9F\x98\x80", 3), "");
}

}  // namespace
