/*
 * Tests the scramble, the section format and the file lookup. Stream-level tests build bytes
 * directly and call ScrambleLanguageStream or FindLanguageEntry. LanguageFileTest writes compound
 * files into a TempLanguageFolder and reads them through ReadCompoundKeyValue, GetLanguageFile and
 * LoadLangString. Read checks a guard character just past the buffer, so every cut also checks
 * bounds. The fixture restores ProgramFolder and LanguageId, so tests that switch languages leave
 * no trace.
 */
#include "foundation/language/language_text.h"

#include "foundation/language/language_scramble.h"
#include "foundation/language/language_test_fixture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Plain little-endian UTF-16 bytes with no scramble and no terminator, for streams the encoder
// would not produce.
std::vector<std::uint8_t> Utf16Bytes(std::u16string_view units)
{
    std::vector<std::uint8_t> bytes;
    for (const char16_t unit : units) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

// Scrambled the way the language files store a stream, optionally with an odd last byte.
std::vector<std::uint8_t> Stored(std::u16string_view units, std::optional<std::uint8_t> oddByte = {})
{
    std::vector<std::uint8_t> bytes = Utf16Bytes(units);
    if (oddByte) bytes.push_back(*oddByte);
    // The odd byte is added before scrambling, so it counts toward the length: 14 units plus one
    // byte is 29 bytes, and words at offsets 0 to 24 are scrambled because 24 + 4 < 29.
    ScrambleLanguageStream(bytes);
    return bytes;
}

struct Lookup {
    bool found;
    std::wstring text;
};

Lookup Read(const std::wstring& path, std::wstring_view section, std::wstring_view key,
            std::size_t size = 260)
{
    // Allocates size + 1 characters; the last one is the guard that must stay '#'.
    std::vector<wchar_t> buffer(size + 1, L'#');
    const bool found = ReadCompoundKeyValue(section, key, L"fallback", buffer.data(), size, path);
    EXPECT_EQ(buffer[size], L'#') << "wrote past the buffer";
    // With size 0 nothing is written, so the buffer is not read as text.
    return {found, size > 0 ? std::wstring(buffer.data()) : std::wstring()};
}

TEST(LanguageScramble, LeavesLastWordAndShortStreamsPlain)
{
    // stream length -> number of leading words that are scrambled
    const std::pair<std::size_t, std::size_t> cases[] = {
        {0, 0}, {3, 0}, {4, 0}, {5, 1}, {8, 1}, {9, 2}, {10, 2}, {12, 2}, {13, 3}};
    for (const auto& [length, words] : cases) {
        std::vector<std::uint8_t> bytes(length, 0);
        ScrambleLanguageStream(bytes);
        for (std::size_t i = 0; i < length; ++i) {
            // The input is zero, so each scrambled byte equals the matching mask byte; bytes 2 and
            // 3 of a word stay zero because the upper half of the mask is zero.
            const bool inScrambledWord = i / 4 < words;
            const std::uint8_t expected =
                inScrambledWord ? static_cast<std::uint8_t>(kLanguageScrambleMask >> (8 * (i % 4)))
                                : 0;
            EXPECT_EQ(bytes[i], expected) << "length " << length << " byte " << i;
        }
        ScrambleLanguageStream(bytes);
        EXPECT_EQ(bytes, std::vector<std::uint8_t>(length, 0)) << "length " << length;
    }
}

TEST(LanguageSection, FindsEntriesByExactKey)
{
    // The two "Title" entries check that the first match wins, and "Eq" checks that only the first
    // "=" splits key from value.
    const auto stored = EncodeLanguageSection({{L"Title", L"A"},
                                               {L"Title", L"B"},
                                               {L"Eq", L"a=b"},
                                               {L"Empty", L""},
                                               {L"Wide", L"\u4E2D\U0001F600"}});
    struct Case {
        std::u16string key;
        std::optional<std::u16string> value;
    };
    const Case cases[] = {
        {u"Title", u"A"},  // the first of two entries wins
        {u"title", std::nullopt},
        {u"Titl", std::nullopt},
        {u"Eq", u"a=b"},
        {u"Empty", u""},
        {u"Wide", u"\u4E2D\U0001F600"},
        {u"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindLanguageEntry(stored, c.key), c.value) << std::string(c.key.begin(), c.key.end());
}

TEST(LanguageSection, WalksOnlyUpToTheEndOfTheRun)
{
    struct Case {
        const char* name;
        std::u16string text;
        std::u16string key;
        std::optional<std::u16string> value;
    };
    const Case cases[] = {
        {"entry without = skipped", std::u16string(u"noequals\0k=v\0", 13), u"k", u"v"},
        {"empty entry ends the run", std::u16string(u"a=1\0\0k=v\0", 9), u"k", std::nullopt},
        {"last entry unterminated", std::u16string(u"a=1\0k=v", 7), u"k", u"v"},
        {"stream of one unit", u"k", u"k", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindLanguageEntry(Stored(c.text), c.key), c.value) << c.name;

    // An odd trailing byte is no unit of the text.
    EXPECT_EQ(FindLanguageEntry(Stored(std::u16string(u"a=1\0k=v", 7), 0x41), u"k"), u"v");
}

class LanguageFileTest : public ::testing::Test {
protected:
    TempLanguageFolder folder_;
};

TEST_F(LanguageFileTest, CutsValuesToTheBuffer)
{
    const std::wstring longValue(300, L'x');
    folder_.Write("en.dat", {{"UI", {{L"Long", longValue}, {L"Pair", L"ab\U0001F600"}}}});
    const std::wstring path = folder_.WidePath("en.dat");

    // The default size of 260 keeps 259 units and the terminator.
    EXPECT_EQ(Read(path, L"UI", L"Long").text, std::wstring(259, L'x'));
    EXPECT_EQ(Read(path, L"UI", L"Long", 5).text, L"xxxx");
    // Size 4 leaves room for 3 units: "ab" plus only the first half of the emoji, so the text
    // stops at "ab". Size 5 fits all 4 units.
    EXPECT_EQ(Read(path, L"UI", L"Pair", 4).text, L"ab") << "a surrogate pair is never split";
    EXPECT_EQ(Read(path, L"UI", L"Pair", 5).text, L"ab\U0001F600");
    EXPECT_EQ(Read(path, L"UI", L"Long", 1).text, L"");
    EXPECT_TRUE(Read(path, L"UI", L"Long", 0).found);
    EXPECT_TRUE(ReadCompoundKeyValue(L"UI", L"Long", L"", nullptr, 10, path));

    const Lookup missing = Read(path, L"UI", L"Nope", 4);
    EXPECT_FALSE(missing.found);
    EXPECT_EQ(missing.text, L"fal") << "the default is cut the same way";
}

TEST_F(LanguageFileTest, DamagedFilesGiveTheDefault)
{
    folder_.Write("good.dat", {{"UI", {{L"Key", L"Value"}}}});
    {
        // Half of a valid file.
        std::ifstream in(folder_.Path("good.dat"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(folder_.Path("truncated.dat"), std::ios::binary)
            << bytes.substr(0, bytes.size() / 2);
        // Not a compound file at all.
        std::string garbage(4096, '\0');
        // Varied filler bytes that the test expects the reader to reject.
        for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 131 + 7);
        std::ofstream(folder_.Path("garbage.dat"), std::ios::binary) << garbage;
        std::ofstream(folder_.Path("empty.dat"), std::ios::binary);
    }
    // A section stream with no bytes at all, which ReadCompoundKeyValue does not search.
    folder_.WriteRaw("emptystream.dat", {{"UI", {}}});

    const char* damaged[] = {"missing.dat", "truncated.dat", "garbage.dat", "empty.dat",
                             "emptystream.dat"};
    for (const char* name : damaged) {
        const Lookup lookup = Read(folder_.WidePath(name), L"UI", L"Key");
        EXPECT_FALSE(lookup.found) << name;
        EXPECT_EQ(lookup.text, L"fallback") << name;
    }
    EXPECT_FALSE(Read(folder_.WidePath("good.dat"), L"Message", L"Key").found);
    EXPECT_TRUE(Read(folder_.WidePath("good.dat"), L"UI", L"Key").found);
}

TEST_F(LanguageFileTest, ShortAndOddStreamsAreReadAsStored)
{
    // Four bytes or less are stored plain: u"k=" is the entry "k" with an empty value.
    folder_.WriteRaw("short.dat", {{"UI", Utf16Bytes(u"k=")}});
    const Lookup shortStream = Read(folder_.WidePath("short.dat"), L"UI", L"k");
    EXPECT_TRUE(shortStream.found);
    EXPECT_EQ(shortStream.text, L"");

    // 29 bytes: the word at byte 24 is scrambled too, the odd last byte is no text.
    folder_.WriteRaw("odd.dat", {{"UI", Stored(std::u16string(u"a=1\0key=value\0", 14), 0x7F)}});
    EXPECT_EQ(Read(folder_.WidePath("odd.dat"), L"UI", L"key").text, L"value");
}

TEST_F(LanguageFileTest, SectionsMustStayBelowTheLimit)
{
    // One entry padded so that the stream is exactly limit - 2 or exactly limit bytes long.
    const auto streamOfLength = [](std::size_t bytes) {
        // With valueUnits v the stream is (v + 4) * 2 bytes, so 131070 bytes needs v = 65531.
        constexpr std::size_t kFixedUnits = 4;  // "k", "=", the terminator, the empty entry
        const std::size_t valueUnits = bytes / 2 - kFixedUnits;
        auto stream = EncodeLanguageSection({{L"k", std::wstring(valueUnits, L'v')}});
        EXPECT_EQ(stream.size(), bytes);
        return stream;
    };
    // 131070 bytes is within the read limit of 131071, while 131072 exceeds it and reads as
    // missing.
    folder_.WriteRaw("below.dat", {{"UI", streamOfLength(kLanguageSectionMaxBytes - 2)}});
    folder_.WriteRaw("at.dat", {{"UI", streamOfLength(kLanguageSectionMaxBytes)}});
    EXPECT_TRUE(Read(folder_.WidePath("below.dat"), L"UI", L"k").found);
    EXPECT_FALSE(Read(folder_.WidePath("at.dat"), L"UI", L"k").found);
}

TEST_F(LanguageFileTest, LanguageIdChoosesTheFile)
{
    const std::pair<int, const wchar_t*> cases[] = {
        {860, L"pt.dat"},  {863, L"fr.dat"},  {864, L"ar.dat"},  {866, L"ru.dat"},
        {932, L"jp.dat"},  {936, L"cn.dat"},  {950, L"tr.dat"},  {1057, L"id.dat"},
        {1141, L"de.dat"}, {1145, L"es.dat"}, {1361, L"ko.dat"}, {0, L"en.dat"},
        {1252, L"en.dat"}, {949, L"en.dat"},  {1033, L"en.dat"},
    };
    for (const auto& [id, file] : cases) {
        LanguageId = id;
        EXPECT_EQ(GetLanguageFile(), ProgramFolder + L"/language/" + file) << id;
    }
}

TEST_F(LanguageFileTest, LoadLangStringReadsTheCurrentFileEveryTime)
{
    folder_.Write("en.dat", {{"UI", {{L"Hello", L"Hello"}}}, {"Message", {{L"Title", L"Notice"}}}});
    folder_.Write("tr.dat", {{"UI", {{L"Hello", L"\u4F60\u597D"}}}});

    LanguageId = 1252;
    EXPECT_EQ(LoadLangString(L"Hello", L"UI"), L"Hello");
    EXPECT_EQ(LoadLangString(L"Title", L"Message"), L"Notice");
    LanguageId = 950;
    EXPECT_EQ(LoadLangString(L"Hello", L"UI"), L"\u4F60\u597D");
    // LanguageId 950 reads only tr.dat, so its missing Message section gives an empty text rather
    // than the one in en.dat.
    EXPECT_EQ(LoadLangString(L"Title", L"Message"), L"") << "tr.dat has no Message stream";

    folder_.Write("tr.dat", {{"UI", {{L"Hello", L"\u54C8\u56C9"}}}});
    EXPECT_EQ(LoadLangString(L"Hello", L"UI"), L"\u54C8\u56C9") << "no cache";

    LanguageId = 1141;
    EXPECT_EQ(LoadLangString(L"Hello", L"UI"), L"") << "de.dat is missing";
}

}  // namespace
