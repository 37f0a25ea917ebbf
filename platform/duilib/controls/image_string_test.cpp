// The value parsers of skin text: image strings, attribute values and label markup.
// Skin text is outside input, so malformed forms are part of every table.
#include <gtest/gtest.h>

#include "platform/duilib/controls/attribute_values.h"
#include "platform/duilib/controls/html_text.h"
#include "platform/duilib/controls/image_string.h"
#include "platform/duilib/core/test_support.h"

namespace DuiLib {
namespace {

TEST(ImageString, KeysAndBareNames)
{
    // Covers every known key, both quote kinds, and an unknown key that is skipped without ending
    // the list.
    TImageString full = ParseImageString(
        L"file='../default/bg/sms_bg_green.png' corner='3,20,8,3' source='0,0,10,12' dest=\"1,2,3,4\" fade='128' "
        L"mask='#FFFF00FF' hole='true' xtiled='1' unknown='x'");
    EXPECT_EQ(full.file, L"../default/bg/sms_bg_green.png");
    EXPECT_EQ(full.corner, (RECT{3, 20, 8, 3}));
    EXPECT_TRUE(full.hasSource);
    EXPECT_EQ(full.source, (RECT{0, 0, 10, 12}));
    EXPECT_TRUE(full.hasDest);
    EXPECT_EQ(full.dest, (RECT{1, 2, 3, 4}));
    EXPECT_EQ(full.fade, 128);
    EXPECT_EQ(full.mask, 0xFFFF00FFu);
    EXPECT_TRUE(full.hole);
    EXPECT_TRUE(full.xtiled);
    EXPECT_FALSE(full.ytiled);

    // There is no '=' anywhere, so the whole text is a file name, trimmed, and the other fields
    // keep their defaults.
    TImageString bare = ParseImageString(L"  icon/head64.png ");
    EXPECT_EQ(bare.file, L"icon/head64.png");
    EXPECT_FALSE(bare.hasSource);
    EXPECT_EQ(bare.fade, 255);
}

TEST(ImageString, MalformedTextKeepsWhatWasReadBeforeTheFault)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* file;
        int fade;
    };
    // Each case gives the text, then the expected file and fade. "fade='10' file=" stops at the
    // missing value but keeps fade 10. "='x'" applies an empty key, which is ignored, and reading
    // continues. The empty text takes the bare-name path and gives an empty name.
    const Case cases[] = {
        {L"file='a.png' fade='300'", L"a.png", 255},       // fade clamped
        {L"file='a.png' fade='-4'", L"a.png", 0},
        {L"file='a.png' corner='1,2", L"a.png", 255},      // unterminated: ignored
        {L"file='a.png' corner=1,2,3,4", L"a.png", 255},   // unquoted: list ends
        {L"fade='10' file=", L"", 10},
        {L"='x' file='b.png'", L"b.png", 255},
        {L"file='", L"", 255},
        {L"", L"", 255},
    };
    for (const Case& c : cases) {
        TImageString image = ParseImageString(c.text);
        EXPECT_EQ(image.file, c.file) << std::wstring(c.text);
        EXPECT_EQ(image.fade, c.fade) << std::wstring(c.text);
    }
    // At 4097 characters, one over the limit, there is no image, although the text would be a
    // valid bare name.
    EXPECT_EQ(ParseImageString(std::wstring(kMaxImageStringLength + 1, L'a')).file, L"");
}

TEST(AttributeValues, NumbersRectsSizesColoursFlags)
{
    // A leading space and a trailing unit are skipped, and a value too large for an int gives the
    // fallback.
    EXPECT_EQ(ParseInt(L" -12px"), -12);
    EXPECT_EQ(ParseInt(L"abc", 7), 7);
    EXPECT_EQ(ParseInt(L"99999999999", 3), 3);
    // Missing fields and fields that are not numbers become 0.
    EXPECT_EQ(ParseRect(L"1, 2,3"), (RECT{1, 2, 3, 0}));
    EXPECT_EQ(ParseRect(L"x,y,,4"), (RECT{0, 0, 0, 4}));
    EXPECT_EQ(ParseSize(L"800,600"), (SIZE{800, 600}));
    // Six hex digits get an opaque alpha byte and eight keep their own. Other lengths, non-hex
    // digits and colour names give 0.
    EXPECT_EQ(ParseColor(L"#2F80ED"), 0xFF2F80EDu);
    EXPECT_EQ(ParseColor(L"#802F80ED"), 0x802F80EDu);
    EXPECT_EQ(ParseColor(L"0xFF444444"), 0xFF444444u);
    EXPECT_EQ(ParseColor(L"#12345"), 0u);
    EXPECT_EQ(ParseColor(L"#GG0000"), 0u);
    EXPECT_EQ(ParseColor(L"red"), 0u);
    EXPECT_TRUE(ParseBool(L"TRUE"));
    EXPECT_TRUE(ParseBool(L"1"));
    EXPECT_FALSE(ParseBool(L"false"));
    EXPECT_FALSE(ParseBool(L""));
}

TEST(HtmlText, RunsOfTheSkinMarkup)
{
    // Yields six runs: "a", bold "b", bold coloured "c", the break, "d" in font 5, and the rest as
    // one run. The rest stays one run because "<x>" is unknown and "</b>" closes nothing once
    // "</f>" has brought the stack back to its base.
    std::vector<THtmlRun> runs = ParseHtmlText(L"a<b>b<c #FF0000>c</c></b><n><f 5>d</f><x>e</b>");
    ASSERT_EQ(runs.size(), 6u);
    EXPECT_EQ(runs[0].text, L"a");
    EXPECT_FALSE(runs[0].bold);
    EXPECT_EQ(runs[1].text, L"b");
    EXPECT_TRUE(runs[1].bold);
    EXPECT_EQ(runs[2].text, L"c");
    EXPECT_TRUE(runs[2].bold);
    EXPECT_EQ(runs[2].color, 0xFFFF0000u);
    EXPECT_TRUE(runs[3].lineBreak);
    EXPECT_EQ(runs[4].text, L"d");
    EXPECT_EQ(runs[4].font, 5);
    // Unknown and unmatched tags stay text.
    EXPECT_EQ(runs[5].text, L"<x>e</b>");
    // ParseColor of "bad" is 0, so the colour tag is refused and kept as text.
    EXPECT_EQ(HtmlPlainText(L"Line<n>two <c bad>x"), L"Line\ntwo <c bad>x");
    // The second '<' has no '>' after it.
    EXPECT_EQ(HtmlPlainText(L"<b><b"), L"<b");

    std::wstring deep;
    // Builds 37 opening tags: the first 32 are applied and the last 5 stay text.
    for (std::size_t i = 0; i < kMaxHtmlNesting + 5; ++i) deep += L"<b>";
    deep += L"x";
    // Tags beyond the nesting limit are shown as text.
    EXPECT_EQ(HtmlPlainText(deep), L"<b><b><b><b><b>x");
}

}  // namespace
}  // namespace DuiLib
