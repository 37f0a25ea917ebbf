/*
 * Checks AttributedBodyText against fixture blobs from the test-data directory, against blobs
 * built by hand from one shared prefix, and against cut and bit-flipped copies of the fixtures.
 * Each fixture case pairs a file with its expected text, or with nullptr when no text may come
 * back. The hand-built cases append a length and characters to kPrefix, so that each way of
 * reading the length is reached, along with the fallback for a length that runs past the data.
 */
#include "scan/scanmanager/records/typedstream.h"

#include "platform/text/utf.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A missing or unreadable fixture gives an empty vector, which DecodeToTheirText rejects with
// ASSERT_FALSE. Without that check, a missing file could pass as a sample that has no text.
std::vector<std::uint8_t> ReadFixture(const std::string& name)
{
    std::ifstream file(std::string(TESSALY_TESTDATA_DIR) + "/typedstream/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Copies every char of the view, including any zero bytes, because the view carries its own
// length.
std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

struct SampleCase {
    const char* file;
    const char* text;  // nullptr: no text
};

class RealSamples : public testing::TestWithParam<SampleCase> {};

TEST_P(RealSamples, DecodeToTheirText)
{
    const auto blob = ReadFixture(GetParam().file);
    ASSERT_FALSE(blob.empty());
    const auto text = AttributedBodyText(blob);
    // A nullptr text means the sample must give nullopt, not an empty string.
    if (GetParam().text) {
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, GetParam().text);
    } else {
        EXPECT_FALSE(text.has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, RealSamples,
    testing::Values(SampleCase{"AttributedBodyTextOnly", "Noter test"},
                    SampleCase{"AttributedBodyTextOnly2", "Test 3"},
                    SampleCase{"WeirdText", "\U0001D58D\U0001D58A\U0001D591\U0001D591\U0001D594 "
                                            "\U0001D59C\U0001D594\U0001D597\U0001D591\U0001D589"},
                    SampleCase{"URL", "https://github.com/ReagentX/Logria"},
                    SampleCase{"MultiPart", "\uFFFCtest 1\uFFFCtest 2 \uFFFCtest 3"},
                    SampleCase{"ExtraData", "This is parsing"},
                    SampleCase{"Blank", nullptr}));

// The explicit length of 36 keeps every byte of the literal. The prefix ends with the class name
// and the byte-run type that AttributedBodyText skips past, so whatever a case appends is read as
// the length.
const std::string kPrefix = std::string("\x04\x0bstreamtyped\x81\xe8\x03\x84\x01@\x84\x84\x84\x08NSString\x01\x94\x84\x01+", 36);

TEST(AttributedBodyText, DamagedOrForeignBlobsGiveNoText)
{
    const std::vector<std::vector<std::uint8_t>> cases = {
        {},
        Bytes("bplist00"),
        Bytes(kPrefix.substr(0, 20)),                    // cut before the string
        Bytes(kPrefix),                                  // cut before the length
        Bytes(kPrefix + "\x05" "abc"),                   // length past the end, no end tag
        Bytes(kPrefix + "\x81\x10"),                     // int16 length cut short
        Bytes(kPrefix + "\x83" "abc\x86"),               // a tag that is no length
        Bytes(kPrefix + "\x02\xff\xfe\x86"),             // not UTF-8
        Bytes(std::string("\x04\x0bstreamtypeX", 13) + kPrefix.substr(13) + "\x01" "a\x86"),
    };
    // The index is streamed so that a failure names the case that gave text.
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_FALSE(AttributedBodyText(cases[i]).has_value()) << i;
}

TEST(AttributedBodyText, LongLengthsUseTheWideForms)
{
    // 300 is above the one-byte form, which holds values below 0x80, so the length needs the 0x81
    // or 0x82 tag. The bytes 0x2c and 0x01 read little-endian give 0x2c + 1·256 = 300.
    const std::string text(300, 'x');
    const std::string int16 = kPrefix + "\x81" + std::string("\x2c\x01", 2) + text + "\x86";
    // value_or("") turns a nullopt into a failed comparison instead of an exception.
    EXPECT_EQ(AttributedBodyText(Bytes(int16)).value_or(""), text);
    // The explicit length of 4 keeps the two zero bytes, which would otherwise end the literal.
    const std::string int32 = kPrefix + "\x82" + std::string("\x2c\x01\x00\x00", 4) + text + "\x86";
    EXPECT_EQ(AttributedBodyText(Bytes(int32)).value_or(""), text);
}

}  // namespace

namespace {

// Cut and bit-flipped copies of every real sample: any answer is fine, reading outside the
// blob is not (the sanitizer build watches).
TEST(AttributedBodyText, DamagedCopiesOfTheSamplesAreReadSafely)
{
    for (const char* name : {"AttributedBodyTextOnly", "WeirdText", "URL", "MultiPart", "ExtraData", "Blank"}) {
        const auto blob = ReadFixture(name);
        // Every proper prefix of the blob is tried, from empty up to one byte short.
        for (std::size_t size = 0; size < blob.size(); ++size) {
            const auto text = AttributedBodyText(std::span(blob).first(size));
            EXPECT_TRUE(!text || IsValidUtf8(*text)) << name << " cut at " << size;
        }
        for (std::size_t i = 0; i < blob.size(); ++i) {
            auto flipped = blob;
            // Flipping the top bit can turn a length byte into a tag, or a character into a
            // non-UTF-8 byte. The result is ignored.
            flipped[i] ^= 0x80;
            AttributedBodyText(flipped);
        }
    }
}

}  // namespace
