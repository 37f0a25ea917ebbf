/*
 * Checks that comments, blank lines, a byte order mark, mixed CRLF and LF endings, and values with
 * leading spaces, extra '=' or nothing keep their text, and that each kind of malformed source
 * reports its exact message with the 1-based line where parsing stopped.
 */
#include "tools/langtool/language_source.h"

#include <gtest/gtest.h>

namespace {

TEST(LanguageSource, KeepsSectionsEntriesAndValuesAsWritten)
{
    const ParsedLanguageSource source = ParseLanguageSource(
        "\xEF\xBB\xBF; comment\r\n"
        "[UI]\r\n"
        "Byte= Bytes\r\n"
        "Eq=a=b\n"
        "\n"
        "# another comment\n"
        "Empty=\n"
        "[Message]\n"
        "Title=\xE6\x8F\x90\xE7\xA4\xBA");
    ASSERT_TRUE(source.ok()) << source.error;
    ASSERT_EQ(source.sections.size(), 2u);
    EXPECT_EQ(source.sections[0].name, "UI");
    const std::vector<LanguageEntry> ui = {{L"Byte", L" Bytes"}, {L"Eq", L"a=b"}, {L"Empty", L""}};
    EXPECT_EQ(source.sections[0].entries, ui);
    EXPECT_EQ(source.sections[1].name, "Message");
    const std::vector<LanguageEntry> message = {{L"Title", L"\u63D0\u793A"}};
    EXPECT_EQ(source.sections[1].entries, message);
}

TEST(LanguageSource, RejectsMalformedSourcesWithTheLine)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a=b\n", "line 1: entry outside a section"},
        {"[UI]\nno equals\n", "line 2: entry without '='"},
        {"[UI]\n=value\n", "line 2: empty key or blank in key"},
        {"[UI]\nkey x=value\n", "line 2: empty key or blank in key"},
        {"[UI]\nk=1\nk=2\n", "line 3: key repeated in its section: k"},
        {"[UI]\n[Message]\n[UI]\n", "line 3: section repeated: UI"},
        {"[UI\n", "line 1: malformed section header"},
        {"[]\n", "line 1: malformed section header"},
        {"[UI]\nk=\xC3\n", "line 2: not UTF-8"},
    };
    // The source text is streamed on failure, so a broken case shows which input it was.
    for (const auto& [text, error] : cases) EXPECT_EQ(ParseLanguageSource(text).error, error) << text;
    // The explicit length of 11 keeps the zero unit and "b\n" after it, which a plain C string
    // literal would cut off at the zero.
    EXPECT_EQ(ParseLanguageSource(std::string_view("[UI]\nk=a\0b\n", 11)).error, "line 2: NUL character");

    // The same key in two sections is fine.
    EXPECT_TRUE(ParseLanguageSource("[UI]\nk=1\n[Message]\nk=2\n").ok());
}

}  // namespace
