/*
 * Checks ExtractTaggedValue on page and key pairs, including a null key.
 */
#include "update/update.h"

#include <gtest/gtest.h>

namespace {

TEST(update_manager_tagged_value, KeyOneCharacterThenTheTaggedValue)
{
    struct Case {
        const wchar_t* page;
        const wchar_t* key;
        const wchar_t* value;
    };
    // Only the first match of the key is tried. In "<h1>newversion</h1>version=<#2.0#>" the match
    // falls inside "newversion". The "<" after it is taken as the separator, and "/h" is not "<#",
    // so the result is empty although a valid pair follows. Likewise "version =<#" has "=<" where
    // "<#" must be.
    const Case cases[] = {
        {L"version=<#1.9.0.0#>", L"version", L"1.9.0.0"},
        {L"a version:<#1.9#> b version=<#2.0#>", L"version", L"1.9"},  // the first occurrence
        {L"version <#1#>", L"version", L"1"},                          // any separator
        {L"version=<##>", L"version", L""},
        {L"version =<#1.9.0.0#>", L"version", L""},                     // two characters
        {L"<h1>newversion</h1>version=<#2.0#>", L"version", L""},       // inside another word
        {L"version=<#1.9.0.0", L"version", L""},                        // no end tag
        {L"version=", L"version", L""},
        {L"version", L"version", L""},
        {L"versio", L"version", L""},
        {L"Version=<#1#>", L"version", L""},                            // exact case
        {L"Information_EN=<#New<n>things#> version=<#1.9#>", L"Information_EN", L"New<n>things"},
        {L"\u65b0=<#\u4e2d\u6587#>", L"\u65b0", L"\u4e2d\u6587"},
        {L"", L"version", L""},
    };
    // The page is printed on failure to name the case.
    for (const Case& c : cases) EXPECT_EQ(ExtractTaggedValue(c.page, c.key), c.value) << c.page;
    EXPECT_EQ(ExtractTaggedValue(L"version=<#1#>", nullptr), L"");
}

} // namespace
