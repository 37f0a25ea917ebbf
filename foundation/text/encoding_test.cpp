/*
 * Table-driven GoogleTest checks for the encoding functions. Each table row carries a name that is
 * streamed into its expectation, so a failure shows which row failed. The cases pin down the
 * lenient IsUtf8Text pattern, the copy-or-convert choice of AnsiOrUtf8ToUtf8, BOM dropping and
 * zero cutting in the decoders, and U+FFFD or "?" substitution. They also cover inputs long enough
 * to need more than one iconv output chunk. Strings that contain zero bytes use the s literal
 * suffix so the zeros are kept.
 */
#include "foundation/text/encoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/text/code_page.h"

namespace {

using namespace std::string_literals;

TEST(IsUtf8Text, FollowsLeadAndContinuationPattern)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool utf8;
    };
    // The rows include leads whose continuation counts differ from standard UTF-8. FE and FF take
    // four continuations. FC takes five, so FC followed by four continuations is rejected.
    const Case cases[] = {
        {"empty", "", false},
        {"pure ascii", "abc", false},
        {"two byte", "\xC3\xA9", true},
        {"lone lead", "\xC3", false},
        {"lone continuation", "\xA9", false},
        {"lead then ascii", "\xC3" "A", false},
        {"truncated three", "\xE2\x82", false},
        {"astral", "\xF0\x9F\x98\x80", true},
        {"FE with four continuations", "\xFE\x80\x80\x80\x80", true},
        {"FF with four continuations", "\xFF\x80\x80\x80\x80", true},
        {"F8 five byte form", "\xF8\x88\x80\x80\x80", true},
        {"FC six byte form", "\xFC\x84\x80\x80\x80\x80", true},
        {"FC with four continuations", "\xFC\x84\x80\x80\x80", false},
        {"overlong accepted", "\xC0\xAF", true},
        {"surrogate accepted", "\xED\xA0\x80", true},
        {"zero byte is ascii", "a\0\xC3\xA9"s, true},
        {"latin-1", "caf\xE9", false},
        {"gbk", "\xD6\xD0\xCE\xC4", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsUtf8Text(c.bytes.data(), c.bytes.size()), c.utf8) << c.name;
    // A count of 0 is false even when the bytes themselves are valid.
    EXPECT_FALSE(IsUtf8Text("\xC3\xA9", 0));
    EXPECT_FALSE(IsUtf8Text(nullptr, 4));
}

TEST(AnsiOrUtf8ToUtf8, CopiesUtf8AndConvertsTheRest)
{
    struct Case {
        const char* name;
        const char* text;
        std::string utf8;
    };
    // In the last row, E9 is not valid UTF-8. It is decoded as UTF-8 (the ANSI code page here) to
    // U+FFFD, which re-encodes as EF BF BD.
    const Case cases[] = {
        {"ascii through the ANSI code page", "Media/DCIM/IMG_0001.JPG", "Media/DCIM/IMG_0001.JPG"},
        {"empty", "", ""},
        {"utf-8 copied", "Library/\xE5\xBE\xAE\xE4\xBF\xA1", "Library/\xE5\xBE\xAE\xE4\xBF\xA1"},
        {"lenient form copied unchanged", "x\xED\xA0\x80", "x\xED\xA0\x80"},
        // The ANSI code page is UTF-8 here: stray bytes become U+FFFD.
        {"not utf-8", "caf\xE9", "caf\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        char* raw = nullptr;
        const std::ptrdiff_t size = AnsiOrUtf8ToUtf8(&raw, c.text);
        const MallocBuffer buffer(raw);
        ASSERT_NE(buffer, nullptr) << c.name;
        // The reported size is the UTF-8 length plus one for the terminator.
        EXPECT_EQ(size, static_cast<std::ptrdiff_t>(c.utf8.size() + 1)) << c.name;
        EXPECT_EQ(std::string(buffer.get()), c.utf8) << c.name;
    }
    // The nonzero starting value shows that the function resets *out to null.
    char* raw = reinterpret_cast<char*>(1);
    EXPECT_EQ(AnsiOrUtf8ToUtf8(&raw, nullptr), -1);
    EXPECT_EQ(raw, nullptr);
    // A null out pointer fails at once without touching anything.
    EXPECT_EQ(AnsiOrUtf8ToUtf8(nullptr, "abc"), -1);
}

struct DecodeCase {
    const char* name;
    std::string bytes;
    // The count of -2 is only a marker in these tables; CountOf turns it into the full byte
    // length.
    std::ptrdiff_t count;  // -2: the whole string
    std::wstring wide;
};

std::ptrdiff_t CountOf(const DecodeCase& c)
{
    // Other counts, -1 and below -1 included, are passed through unchanged so the function's own
    // handling is tested.
    return c.count == -2 ? static_cast<std::ptrdiff_t>(c.bytes.size()) : c.count;
}

TEST(Utf8ToCString, DropsOneLeadingBomAndReplacesMalformedBytes)
{
    // The rows cover one BOM being dropped, a count that splits "\xC3\xA9" after its lead (giving
    // one U+FFFD), and a count below -1 (giving empty through BytesOf). In the surrogate row, each
    // of the three bytes becomes its own U+FFFD, as the expected text shows.
    const DecodeCase cases[] = {
        {"bom dropped", "\xEF\xBB\xBF" "A", -2, L"A"},
        {"only a bom", "\xEF\xBB\xBF", -2, L""},
        {"second bom stays", "\xEF\xBB\xBF\xEF\xBB\xBF" "A", -2, L"\uFEFFA"},
        {"bom later stays", "A\xEF\xBB\xBF", -2, L"A\uFEFF"},
        {"count 0", "abc", 0, L""},
        {"count -1 reads to the terminator", "ab\xC3\xA9", -1, L"ab\u00E9"},
        {"count cuts", "abc", 2, L"ab"},
        {"ends at an inner zero", "a\0b"s, -2, L"a"},
        {"astral is one unit", "\xF0\x9F\x98\x80", -2, L"\U0001F600"},
        {"malformed replaced", "a\xFF" "b", -2, L"a\uFFFDb"},
        {"encoded surrogate replaced", "\xED\xA0\x80", -2, L"\uFFFD\uFFFD\uFFFD"},
        {"count splits a character", "\xC3\xA9", 1, L"\uFFFD"},
        {"count below -1", "abc", -5, L""},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToCString(c.bytes.data(), CountOf(c)), c.wide) << c.name;
    EXPECT_EQ(Utf8ToCString(nullptr, -1), L"");
    // A null pointer gives empty even with a positive count.
    EXPECT_EQ(Utf8ToCString(nullptr, 3), L"");
}

TEST(Utf8ZToCString, KeepsTheBom)
{
    // Unlike Utf8ToCString, this keeps the leading U+FEFF.
    EXPECT_EQ(Utf8ZToCString("\xEF\xBB\xBF" "A"), L"\uFEFFA");
    EXPECT_EQ(Utf8ZToCString("iPhone \xE2\x80\x99s"), L"iPhone \u2019s");
    EXPECT_EQ(Utf8ZToCString("\xC3"), L"\uFFFD");
    EXPECT_EQ(Utf8ZToCString(""), L"");
    EXPECT_EQ(Utf8ZToCString(nullptr), L"");
}

TEST(MultiByteToCString, DecodesCodePagesAndDropsBom)
{
    struct Case {
        const char* name;
        std::string bytes;
        unsigned codePage;
        std::wstring wide;
    };
    // The "gbk invalid byte" row takes the EILSEQ path and skips one byte. "gbk truncated pair"
    // ends on an incomplete sequence and gets one replacement. "gb18030 bom dropped" shows that a
    // BOM decoded from a non-UTF-8 code page is dropped too. In "long input crosses chunks", 3000
    // Big5 bytes become 1500 wide characters, more than the 1024-byte output chunk holds, so
    // Convert must loop through E2BIG.
    const Case cases[] = {
        {"ansi is utf-8", "\xEF\xBB\xBF\xC3\xA9", CP_ACP, L"\u00E9"},
        {"thread ansi is utf-8", "\xC3\xA9", CP_THREAD_ACP, L"\u00E9"},
        {"utf-8", "\xEF\xBB\xBF" "A", CP_UTF8, L"A"},
        {"gbk", "\xD6\xD0\xCE\xC4", 936, L"\u4E2D\u6587"},
        {"gbk euro", "\x80", 936, L"\u20AC"},
        {"gbk invalid byte", "a\xFF" "b", 936, L"a\uFFFDb"},
        {"gbk truncated pair", "a\xD6", 936, L"a\uFFFD"},
        {"big5", "\xA4\xA4", 950, L"\u4E2D"},
        {"shift-jis keeps backslash", "\x93\xFA\x96\x7B\\", 932, L"\u65E5\u672C\\"},
        {"cyrillic", "\xCF\xF0\xE8\xE2\xE5\xF2", 1251, L"\u041F\u0440\u0438\u0432\u0435\u0442"},
        {"western", "caf\xE9 \x80", 1252, L"caf\u00E9 \u20AC"},
        {"gb18030 four bytes", "\x94\x39\xFC\x36", 54936, L"\U0001F600"},
        {"gb18030 bom dropped", "\x84\x31\x95\x33" "A", 54936, L"A"},
        {"long input crosses chunks", std::string(3000, '\xA4') , 950, std::wstring(1500, L'\u4E2D')},
        {"unknown code page", "abc", 12345, L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MultiByteToCString(c.bytes.data(), static_cast<std::ptrdiff_t>(c.bytes.size()), c.codePage),
                  c.wide)
            << c.name;
    // Count -1 reads up to the terminator, which gives the single character U+4E2D.
    EXPECT_EQ(MultiByteToCString("\xD6\xD0", -1, 936), L"\u4E2D");
    EXPECT_EQ(MultiByteToCString("\xD6\xD0", 0, 936), L"");
    EXPECT_EQ(MultiByteToCString(nullptr, -1, 936), L"");
}

TEST(WideToMultiByteString, EncodesAndMarksMissingCharacters)
{
    struct Case {
        const char* name;
        std::wstring wide;
        unsigned codePage;
        std::string bytes;
    };
    // Rows cover characters missing from the target, which become "?", and a lone surrogate, which
    // gives U+FFFD in UTF-8 but "?" in 1252. In "long text crosses chunks", 2000 characters give
    // 4000 output bytes, so Convert passes several chunk boundaries. In "empty", the Convert loop
    // never runs and yields "".
    const Case cases[] = {
        {"ansi is utf-8", L"/home/u/\u4E2D/Manifest.db", CP_ACP, "/home/u/\xE4\xB8\xAD/Manifest.db"},
        {"astral to utf-8", L"\U0001F600", CP_UTF8, "\xF0\x9F\x98\x80"},
        {"lone surrogate to utf-8", std::wstring(1, static_cast<wchar_t>(0xD800)), CP_UTF8, "\xEF\xBF\xBD"},
        {"gbk", L"\u4E2D\u6587", 936, "\xD6\xD0\xCE\xC4"},
        {"astral missing in gbk", L"a\U0001F600b", 936, "a?b"},
        {"gb18030 has astral", L"\U0001F600", 54936, "\x94\x39\xFC\x36"},
        {"missing in western", L"\u4E2Dx\u00E9", 1252, "?x\xE9"},
        {"lone surrogate in western", std::wstring(1, static_cast<wchar_t>(0xDC00)), 1252, "?"},
        {"long text crosses chunks", std::wstring(2000, L'\u4E2D'), 936, [] {
             // The expected bytes are 2000 copies of the GBK pair that the "gbk" row shows for
             // U+4E2D.
             std::string s;
             for (int i = 0; i < 2000; ++i) s += "\xD6\xD0";
             return s;
         }()},
        {"unknown code page", L"abc", 12345, ""},
        {"empty", L"", 936, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(WideToMultiByteString(c.wide.c_str(), c.codePage), c.bytes) << c.name;
    // Null text gives "" for every code page, UTF-8 included.
    EXPECT_EQ(WideToMultiByteString(nullptr, CP_UTF8), "");
}

TEST(WideToUtf8Alloc, HandsOverATerminatedBuffer)
{
    const MallocBuffer text(WideToUtf8Alloc(L"\u00E9\U0001F600"));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text.get(), "\xC3\xA9\xF0\x9F\x98\x80");
    // Empty text still gets a buffer that holds only the terminator.
    const MallocBuffer empty(WideToUtf8Alloc(L""));
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty.get(), "");
    // A zero unit in the middle ends the UTF-8 copy at "ab".
    const MallocBuffer cut(WideToUtf8Alloc(std::wstring(L"ab\0cd", 5)));
    ASSERT_NE(cut, nullptr);
    EXPECT_STREQ(cut.get(), "ab");
}

}  // namespace
