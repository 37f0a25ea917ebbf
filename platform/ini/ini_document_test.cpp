/*
 * Table-driven tests for IniDocument: lookups across encodings and edge cases, Set and Remove
 * edits checked against the exact serialized text, Section listing, the IsWritableIni checks and
 * ParseProfileInt. Each table row carries a name that is streamed into the failure message, so a
 * failing row identifies itself.
 */
#include "platform/ini/ini_document.h"
#include "platform/ini/ini_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct FindCase {
    const char* name;
    std::string file;
    const char* section;
    const char* key;
    // std::nullopt means the key must be absent, which these tests keep apart from an existing
    // empty value "".
    std::optional<std::string> expected;
};

// The explicit length of 26 is needed because the bytes contain NULs, which would end a plain
// string literal early.
const std::string kUtf16File = std::string("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0\xE9\0\x3D\xD8\x00\xDE\r\0\n\0", 26);

TEST(IniFind, ReadsLikeTheProfileFunctions)
{
    // Several rows pin the first-wins rules: only the first section of a name is searched, so a
    // key found only in a later same-named section reads as missing, and among duplicate keys the
    // first one is returned.
    const FindCase cases[] = {
        FindCase{"plain", "[Setting]\nExportCsv=1\n", "Setting", "ExportCsv", "1"},
        FindCase{"section and key ignore case", "[SETTING]\nexportcsv=1\n", "Setting", "ExportCSV", "1"},
        FindCase{"blanks around names and value", " [ Setting ] \n  Key  =  a b  \r\n", "Setting", "Key", "a b"},
        FindCase{"one pair of quotes dropped", "[S]\nk=\"x y\"\n", "S", "k", "x y"},
        FindCase{"unmatched quote kept", "[S]\nk=\"x\n", "S", "k", "\"x"},
        FindCase{"empty value exists", "[S]\nk=\n", "S", "k", ""},
        FindCase{"value keeps later =", "[S]\nk=a=b\n", "S", "k", "a=b"},
        FindCase{"first key wins", "[S]\nk=1\nK=2\n", "S", "k", "1"},
        FindCase{"first section wins", "[S]\nk=1\n[s]\nk=2\n", "S", "k", "1"},
        FindCase{"key only in a later same-named section", "[S]\na=1\n[S]\nk=2\n", "S", "k", std::nullopt},
        FindCase{"missing key", "[S]\nk=1\n", "S", "x", std::nullopt},
        FindCase{"missing section", "[S]\nk=1\n", "T", "k", std::nullopt},
        FindCase{"key of another section", "[S]\n[T]\nk=1\n", "S", "k", std::nullopt},
        FindCase{"entry before any section", "k=1\n[S]\n", "S", "k", std::nullopt},
        FindCase{"comment line", "[S]\n;k=1\n", "S", "k", std::nullopt},
        FindCase{"line without =", "[S]\nk\n", "S", "k", std::nullopt},
        FindCase{"utf-8 bom", "\xEF\xBB\xBF[S]\nk=v\n", "S", "k", "v"},
        FindCase{"utf-16le bom with surrogate pair", kUtf16File, "S", "k", "\xC3\xA9\xF0\x9F\x98\x80"},
        FindCase{"unpaired surrogate", std::string("\xFF\xFE[\0S\0]\0\n\0k\0=\0\x00\xD8", 16), "S", "k",
                 "\xEF\xBF\xBD"},
        FindCase{"odd trailing byte", std::string("\xFF\xFE[\0S\0]\0\n\0k\0=\0x\0y", 17), "S", "k", "x"},
        FindCase{"empty file", "", "S", "k", std::nullopt},
    };
    for (const FindCase& c : cases) {
        // Parse takes the raw file bytes, so byte-order-mark handling and UTF-16 transcoding are
        // exercised through the same Find path as plain text.
        EXPECT_EQ(IniDocument::Parse(c.file).Find(c.section, c.key), c.expected) << c.name;
    }
}

TEST(IniProfileInt, ReadsLikeGetPrivateProfileInt)
{
    // Traced rows: "0x1F" switches to base 16 after the prefix, then 1*16+15 = 31; "012" stays
    // base 10 because '1' is no prefix letter, giving 12; "4294967295" wraps to -1 and
    // "2147483648" to INT_MIN; "0x" and "-" have no digits and give 0.
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"42", 42},     {" 7x", 7},     {"abc", 0},        {"-5", -5},    {"+3", 3},
        {"0x1F", 31},   {"0b101", 5},   {"0o17", 15},      {"012", 12},   {"4294967295", -1},
        {"2147483648", -2147483647 - 1}, {"0", 0},          {"-", 0},      {"0x", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseProfileInt(c.text), c.expected) << c.text;
}

struct EditCase {
    const char* name;
    std::string before;
    std::string after;
};

TEST(IniEdit, SetChangesOneValueAndKeepsTheRest)
{
    // Every row calls Set("s", "key", "new"): the lowercase section matches "[S]" regardless of
    // case, a replaced entry is rewritten as key=value without its old blanks, and a new section
    // takes the spelling passed to Set; a missing final newline is added, with a blank line before
    // an appended section unless the file was empty.
    const EditCase cases[] = {
        {"replace keeps comments and key spelling", "; head\n[S]\nKEY = old\n; note\nz=1\n",
         "; head\n[S]\nKEY=new\n; note\nz=1\n"},
        {"append at the end of the section, before its blank lines", "[S]\na=1\n\n[T]\nb=2\n",
         "[S]\na=1\nkey=new\n\n[T]\nb=2\n"},
        {"new section at the end, named as written", "[T]\nb=2", "[T]\nb=2\n\n[s]\nkey=new\n"},
        {"new file", "", "[s]\nkey=new\n"},
        {"crlf file stays crlf", "[S]\r\nkey=old\r\nx=1\r\n", "[S]\r\nkey=new\r\nx=1\r\n"},
        {"utf-16 becomes utf-8", std::string("\xFF\xFE[\0S\0]\0\n\0", 10), "[S]\nkey=new\n"},
    };
    for (const auto& c : cases) {
        IniDocument doc = IniDocument::Parse(c.before);
        doc.Set("s", "key", "new");
        EXPECT_EQ(doc.Serialize(), c.after) << c.name;
    }
}

TEST(IniEdit, RemoveDropsEveryEntryOfTheKey)
{
    // Both "k" and "K" in [S] must go, while the k of [T] stays.
    IniDocument doc = IniDocument::Parse("[S]\nk=1\na=2\nK=3\n[T]\nk=4\n");
    EXPECT_TRUE(doc.Remove("S", "k"));
    EXPECT_EQ(doc.Serialize(), "[S]\na=2\n[T]\nk=4\n");
    // False once nothing of that key is left, and also for a section that does not exist.
    EXPECT_FALSE(doc.Remove("S", "k"));
    EXPECT_FALSE(doc.Remove("X", "k"));
}

TEST(IniEdit, SectionListsEntriesInOrderWithDuplicates)
{
    // The line "jpg" without "=" and the comment ";3=bmp" are skipped, the duplicate key "1" keeps
    // both entries in order, and "graphicext" matches the header without regard to case.
    const IniDocument doc = IniDocument::Parse("[GraphicExt]\n1=jpg\njpg\n2=png\n1=gif\n;3=bmp\n[Other]\nx=y\n");
    const std::vector<IniEntry> expected = {{"1", "jpg"}, {"2", "png"}, {"1", "gif"}};
    EXPECT_EQ(doc.Section("graphicext"), expected);
    EXPECT_TRUE(doc.Section("Missing").empty());
}

TEST(IniEdit, NamesAndValuesThatWouldChangeTheStructureAreNotWritable)
{
    EXPECT_TRUE(IsWritableIniSection("Software\\QoTessaly"));
    EXPECT_TRUE(IsWritableIniKey("WxScan"));
    // A value may hold "=", ";" and brackets, which a key or section name may not.
    EXPECT_TRUE(IsWritableIniValue("a=b;c [d]"));
    // An empty or all-blank section name is refused, as is one with "]" or a line break.
    for (const char* bad : {"a]b", "", "a\nb", " "}) EXPECT_FALSE(IsWritableIniSection(bad)) << bad;
    for (const char* bad : {"a=b", "[a", ";a", " a", "a\rb", ""}) EXPECT_FALSE(IsWritableIniKey(bad)) << bad;
    EXPECT_FALSE(IsWritableIniValue("x\ny=1"));
    // The explicit length keeps the NUL inside the string; without it the text would stop after
    // "a".
    EXPECT_FALSE(IsWritableIniValue(std::string("a\0b", 3)));
}

} // namespace
