/*
 * Checks base64 decoding and encoding against tables of text and byte pairs, each case named in
 * its failure message, and round-trips a buffer that covers every byte value.
 */
#include "foundation/text/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

struct Case {
    const char* name;
    std::string text;   // base64
    std::string bytes;  // decoded
};

TEST(Base64, DecodeStopsAtPadOrForeignCharacter)
{
    // Cases with zero bytes use the s suffix, so the string keeps the bytes after the first NUL.
    const Case cases[] = {
        {"empty", "", ""},
        {"full group", "TWFu", "Man"},
        {"two pads", "TQ==", "M"},
        {"one pad", "TWE=", "Ma"},
        {"unpadded rest of three", "TWE", "Ma"},
        {"unpadded rest of two", "TQ", "M"},
        {"single leftover dropped", "TWFuT", "Man"},
        {"line break stops", "TWFu\nTWFu", "Man"},
        {"blank stops", "TWFu TWFu", "Man"},
        {"pad in the middle ends", "TQ==TWFu", "M"},
        {"foreign first", "*TWFu", ""},
        {"plus and slash", "+/+/", "\xFB\xFF\xBF"},
        {"binary with zeros", "AAEA/w==", "\x00\x01\x00\xFF"s},
        {"high byte stops", "TWFu\xC3\xA9TWFu", "Man"},
    };
    for (const auto& c : cases) EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.name;
}

TEST(Base64, EncodePadsFinalGroup)
{
    const Case cases[] = {
        {"empty", "", ""},
        {"one byte", "TQ==", "M"},
        {"two bytes", "TWE=", "Ma"},
        {"three bytes", "TWFu", "Man"},
        {"RFC 4648 foobar", "Zm9vYmFy", "foobar"},
        {"all bit patterns of the alphabet ends", "+/+/", "\xFB\xFF\xBF"},
        {"zeros", "AAAA", "\x00\x00\x00"s},
    };
    for (const auto& c : cases) EXPECT_EQ(Base64Encode(c.bytes.data(), c.bytes.size()), c.text) << c.name;
    EXPECT_EQ(Base64Encode(nullptr, 0), "");
}

TEST(Base64, EveryByteValueRoundTripsWithoutLineBreaks)
{
    std::string all;
    // Steps of 7 share no factor with 256, so the first 256 entries take every byte value once;
    // 769 bytes leave one byte in the last group, which gets two pads.
    for (int i = 0; i < 256 * 3 + 1; ++i) all.push_back(static_cast<char>(i * 7));
    const std::string text = Base64Encode(all.data(), all.size());
    // 769 bytes round up to 257 groups, 1028 characters, with no line breaks inserted.
    EXPECT_EQ(text.size(), (all.size() + 2) / 3 * 4);
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(Base64Decode(text), all);
}

}  // namespace
