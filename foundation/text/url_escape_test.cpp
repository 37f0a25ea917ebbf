/*
 * Checks the kept set, lower-case hex escapes of multi-byte UTF-8, and the cut at the length
 * limit.
 */
#include "foundation/text/url_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* name;
    std::wstring text;
    std::wstring escaped;
};

TEST(UrlEscape, KeepsTheSafeSetAndEscapesEveryOtherByte)
{
    // The "x%26y=1" case shows the percent sign escaped to %25, so the value cannot pass as one
    // that is already escaped.
    const Case cases[] = {
        {"empty", L"", L""},
        {"spaces", L"iPhone 8 Plus", L"iPhone%208%20Plus"},
        {"comma", L"a,b", L"a%2cb"},
        {"kept as they are", L"AZaz09!'()*-./:_~", L"AZaz09!'()*-./:_~"},
        {"query delimiters", L"a&b=c#d?e+f", L"a%26b%3dc%23d%3fe%2bf"},
        {"a value cannot carry its own escapes", L"x%26y=1", L"x%2526y%3d1"},
        {"control bytes get a leading zero", L"\t\n\x01", L"%09%0a%01"},
        {"two-byte UTF-8", L"M\u00fcller", L"M%c3%bcller"},
        {"three-byte UTF-8", L"\u5fae\u4fe1", L"%e5%be%ae%e4%bf%a1"},
        {"four-byte UTF-8", L"\U0001F600", L"%f0%9f%98%80"},
    };
    for (const auto& c : cases) EXPECT_EQ(UrlEscape(c.text), c.escaped) << c.name;
}

TEST(UrlEscape, StopsBeforeTheFirstEscapeThatDoesNotFit)
{
    const Case cases[] = {
        {"400 spaces give 341 escapes", std::wstring(400, L' '), [] {
             std::wstring s;
             for (int i = 0; i < 341; ++i) s += L"%20";
             return s;
         }()},
        {"exactly full", std::wstring(1023, L'a'), std::wstring(1023, L'a')},
        {"one byte over", std::wstring(1024, L'a'), std::wstring(1023, L'a')},
        {"escape needing 3 with 1 left", std::wstring(1022, L'a') + L" b", std::wstring(1022, L'a')},
        {"escape exactly fitting", std::wstring(1020, L'a') + L" b", std::wstring(1020, L'a') + L"%20"},
    };
    for (const auto& c : cases) {
        const std::wstring escaped = UrlEscape(c.text);
        EXPECT_EQ(escaped, c.escaped) << c.name;
        // Every result, whether cut or not, stays within the limit.
        EXPECT_LE(escaped.size(), kMaxEscapedBytes) << c.name;
    }
}

} // namespace
