/*
 * Round-trips mixed text through UTF-16, and checks U+FFFD for broken input and truncation that
 * never splits a pair.
 */
#include "foundation/text/utf16.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf16, ConvertsBothWays)
{
    const std::wstring wide = L"a\u00E9\u4E2D\U0001F600";
    const std::u16string units = u"a\u00E9\u4E2D\U0001F600";
    EXPECT_EQ(WideToUtf16(wide), units);
    EXPECT_EQ(Utf16ToWide(units), wide);

    // Broken input on either side becomes U+FFFD.
    EXPECT_EQ(WideToUtf16(std::wstring{static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000)}),
              u"\uFFFD\uFFFD");
    // The cases cover a lone high surrogate at the end, a low surrogate first, and a high
    // surrogate followed by a plain letter.
    const std::pair<std::u16string, std::wstring> broken[] = {
        {std::u16string{char16_t(0xD83D)}, L"\uFFFD"},
        {std::u16string{char16_t(0xDE00), u'x'}, L"\uFFFDx"},
        {std::u16string{char16_t(0xD83D), u'x'}, L"\uFFFDx"},
    };
    for (const auto& [in, out] : broken) EXPECT_EQ(Utf16ToWide(in), out);
}

TEST(Utf16, TruncatesBetweenCharacters)
{
    const std::u16string units = u"ab\U0001F600c";
    // A maximum of 3 would cut between the emoji's halves, so only "ab" remains; a maximum of 4
    // keeps the whole emoji.
    const std::pair<std::size_t, std::u16string> cases[] = {
        {0, u""}, {2, u"ab"}, {3, u"ab"}, {4, u"ab\U0001F600"}, {5, units}, {99, units}};
    for (const auto& [max, out] : cases) EXPECT_EQ(TruncateUtf16(units, max), out) << max;
}

}  // namespace
