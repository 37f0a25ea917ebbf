// The checked formatter of language texts: each conversion takes the next argument as its
// own kind, and a format that does not fit its arguments never reads a missing one.
#include "foundation/text/format_arguments.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatWithArguments, FormatsEachConversionWithItsOwnArgument)
{
    struct Case {
        const wchar_t* format;
        const wchar_t* text;
    };
    const Case cases[] = {
        {L"%s %.1f%% (%d/%d)", L"Notes 12.5% (3/7)"},
        {L"%ls: %5.2f", L"Notes: 12.50"},
        {L"%d %d %s", L"Notes 12.500000 3"},  // wrong letters: each argument as its own kind
        {L"%s %s %s %s %s", L"Notes 12.500000 3 7 %s"},
        {L"100%% %q %", L"100% %q %"},
        {L"%999999999s", L"%999999999s"},  // absurd widths stay text
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatWithArguments(c.format, {std::wstring_view(L"Notes"), 12.5, 3, 7}), c.text) << c.format;
    }
}

}  // namespace
