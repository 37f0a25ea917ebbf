/*
 * Tests FormatFileSize against two language files: an English one with singular and plural Byte
 * words, and a German one whose word is 40 units long. The tests cover unit choice at each
 * boundary, single-precision rounding, cuts to small buffers and where the Byte word comes from.
 * SetUp writes both files and selects id 0, which maps to en.dat. Tests may switch LanguageId, and
 * the fixture restores it afterwards.
 */
#include "foundation/language/file_size_text.h"

#include "foundation/language/language_test_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kGiB = 1ull << 30;

class FileSizeTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The "_one" key gives the form the tests expect for a count of 1 (" Byte"); every other
        // count takes " Bytes".
        folder_.Write("en.dat", {{"UI", {{L"Byte", L" Bytes"}, {L"Byte_one", L" Byte"}}}});
        // 40 units is longer than the formatter keeps: ByteWordComesFromTheLanguageAndIsCut
        // expects only 31 of them after the count.
        folder_.Write("de.dat", {{"UI", {{L"Byte", std::wstring(40, L'b')}}}});
        LanguageId = 0;
    }

    // The text written into a buffer of the given size in bytes, and whether anything
    // beyond the allowed characters was touched.
    static std::wstring Format(std::uint64_t size, std::size_t bufferBytes = 260 * sizeof(wchar_t))
    {
        const std::size_t chars = bufferBytes / sizeof(wchar_t);
        // Four guard characters past the allowed ones must stay '#', or the formatter wrote beyond
        // bufferBytes.
        std::vector<wchar_t> buffer(chars + 4, L'#');
        EXPECT_EQ(FormatFileSize(size, buffer.data(), bufferBytes), 1);
        for (std::size_t i = chars; i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], L'#') << "wrote past the buffer at " << i;
        // When bufferBytes is below one wchar_t, no terminator fits, so the first character is
        // returned as it is and an untouched buffer reads as "#".
        return chars == 0 ? std::wstring(buffer.data(), 1) : std::wstring(buffer.data());
    }

    TempLanguageFolder folder_;
};

TEST_F(FileSizeTextTest, PicksTheUnitAtTheBoundaries)
{
    const std::pair<std::uint64_t, const wchar_t*> cases[] = {
        {0, L"0 Bytes"},
        {1, L"1 Byte"},
        {2, L"2 Bytes"},
        {1024, L"1024 Bytes"},
        {1025, L"1.00KB"},
        {1536, L"1.50KB"},
        {1048576, L"1024.00KB"},
        {1048577, L"1.00MB"},
        {1572864, L"1.50MB"},
        {kGiB, L"1024.00MB"},
        {kGiB + 1, L"1.00GB"},
        {5 * kGiB, L"5.00GB"},
        {(1ull << 32) + 1, L"4.00GB"},
        {1ull << 40, L"1024.00GB"},
        {UINT64_MAX, L"17179869184.00GB"},
    };
    for (const auto& [size, text] : cases) EXPECT_EQ(Format(size), text) << size;
}

TEST_F(FileSizeTextTest, ComputesInSinglePrecision)
{
    // 16777217 is the first integer that single precision cannot hold: it becomes 16777216.
    EXPECT_EQ(Format(16777217 * kGiB), L"16777216.00GB");
}

TEST_F(FileSizeTextTest, WritesAtMostTheBufferAllows)
{
    const std::pair<std::size_t, const wchar_t*> cases[] = {
        {4 * sizeof(wchar_t), L"1.5"},
        {1 * sizeof(wchar_t), L""},
        {sizeof(wchar_t) + 1, L""},
        {sizeof(wchar_t) - 1, L"#"},  // no room even for the terminator: untouched
        {0, L"#"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(Format(1536, bytes), text) << bytes;
    EXPECT_EQ(FormatFileSize(1536, nullptr, 100), 1);
}

TEST_F(FileSizeTextTest, ByteWordComesFromTheLanguageAndIsCut)
{
    LanguageId = 1141;
    EXPECT_EQ(Format(7), L"7" + std::wstring(31, L'b'));
    LanguageId = 864;  // no ar.dat: no word
    EXPECT_EQ(Format(7), L"7");
}

}  // namespace
