/*
 * Table-driven checks of replacing, nth-occurrence search and splitting, where each case names its
 * input and its expected result.
 */
#include "foundation/text/text_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(StrReplaceAll, ReplacesEveryOccurrenceOnce)
{
    struct Case {
        const char* text;
        const char* pattern;
        const char* replacement;
        const char* result;
    };
    // In "abab" the first "ab" becomes "b", giving "bab". The search resumes at offset 1, where
    // the second "ab" sits, so the result is "bb".
    const Case cases[] = {
        {"a b  c ", " ", "", "abc"},
        {"aaa", "a", "aa", "aaaaaa"},  // the inserted "aa" is not searched again
        {"abab", "ab", "b", "bb"},
        {"xyz", "q", "Q", "xyz"},
        {"", "a", "b", ""},
        {"abc", "", "x", "abc"},  // empty pattern: no change, no endless loop
        {"abc", nullptr, "x", "abc"},
        {"abc", "b", nullptr, "ac"},
        {"\r\n\r\n", "\r\n", "\n", "\n\n"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        StrReplaceAll(text, c.pattern, c.replacement);
        EXPECT_EQ(text, c.result) << c.text << " / " << (c.pattern ? c.pattern : "(null)");
    }
}

TEST(StrFindNth, CountsOverlappingHitsAndNegativeMeansLast)
{
    struct Case {
        const char* text;
        const char* pattern;
        int n;
        int offset;  // -1: null
    };
    // The dots in "a.b.c" sit at offsets 1 and 3, so n = 3 has no hit. "aa" in "aaa" hits at 0 and
    // at 1, and only an overlapping search finds the second.
    const Case cases[] = {
        {"a.b.c", ".", -1, 3},
        {"a.b.c", ".", 0, 1},
        {"a.b.c", ".", 1, 1},
        {"a.b.c", ".", 2, 3},
        {"a.b.c", ".", 3, -1},
        {"aaa", "aa", -1, 1},
        {"aaa", "aa", 2, 1},
        {"aaa", "aa", 3, -1},
        {"abc", "x", -1, -1},
        {"abc", "abcd", 1, -1},
        {"", "a", 1, -1},
        {"abc", "", 1, -1},
    };
    for (const auto& c : cases) {
        const char* hit = StrFindNth(c.text, c.pattern, c.n);
        // Offsets rather than pointers keep the failure message readable and let -1 stand for
        // null.
        const int offset = hit == nullptr ? -1 : static_cast<int>(hit - c.text);
        EXPECT_EQ(offset, c.offset) << c.text << " / " << c.pattern << " n=" << c.n;
    }
    EXPECT_EQ(StrFindNth(nullptr, "a", 1), nullptr);
    EXPECT_EQ(StrFindNth("a", nullptr, 1), nullptr);
}

TEST(WcsFindNth, SameRulesOnWideText)
{
    // The expected offset 3 counts the emoji as a single wchar_t, so these checks hold where
    // wchar_t is 32 bits wide.
    const wchar_t* text = L"\u4E2D.\U0001F600.\u4E2D";
    EXPECT_EQ(WcsFindNth(text, L".", -1), text + 3);
    EXPECT_EQ(WcsFindNth(text, L".", 2), text + 3);
    EXPECT_EQ(WcsFindNth(text, L"\u4E2D", 0), text);
    EXPECT_EQ(WcsFindNth(text, L".", 3), nullptr);
    const wchar_t* aaa = L"aaa";
    EXPECT_EQ(WcsFindNth(aaa, L"aa", -1), aaa + 1);
    EXPECT_EQ(WcsFindNth(L"", L"a", 1), nullptr);
    EXPECT_EQ(WcsFindNth(text, nullptr, 1), nullptr);
}

TEST(SplitString, KeepsEmptyPiecesAndAppends)
{
    struct Case {
        std::string text;
        const char* delimiters;
        std::vector<std::string> pieces;
    };
    // The case with an embedded zero byte checks that the whole std::string is split, not only its
    // part before the first zero.
    const Case cases[] = {
        {"a,,b,", ",", {"a", "", "b", ""}},
        {"", ",", {""}},
        {"abc", "", {"abc"}},
        {"abc", nullptr, {"abc"}},
        {",a", ",", {"", "a"}},
        {"a;b,c", ",;", {"a", "b", "c"}},
        {"name^text^url", "^", {"name", "text", "url"}},
        {std::string("a\0b,c", 5), ",", {std::string("a\0b", 3), "c"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> pieces;
        SplitString(c.text, c.delimiters, pieces);
        EXPECT_EQ(pieces, c.pieces) << c.text;
    }
    // A vector that already holds a piece shows that SplitString appends to it instead of clearing
    // it.
    std::vector<std::string> pieces{"kept"};
    SplitString("x,y", ",", pieces);
    EXPECT_EQ(pieces, (std::vector<std::string>{"kept", "x", "y"}));
}

}  // namespace
