/*
 * Checks MD5 against the published test messages through Md5Hex. Checks that splitting input
 * between two Update calls at any point gives the same digest with one reused context. Checks how
 * Md5Hex cuts and zero-fills output buffers of several sizes.
 */
#include "foundation/hashes/md5.h"

#include "foundation/hashes/test_hex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct DigestCase {
    const char* message;
    const char* digest;
};

// The test suite of RFC 1321, appendix A.5.
constexpr DigestCase kRfc1321Suite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5Test, Md5HexMatchesRfc1321Suite)
{
    for (const auto& c : kRfc1321Suite) {
        char hex[33];
        Md5Hex(c.message, hex, sizeof hex);
        EXPECT_STREQ(hex, c.digest) << '"' << c.message << '"';
    }
}

TEST(Md5Test, UpdatesSplitAnywhereGiveTheSameDigest)
{
    // 80 bytes: every split point crosses the block buffer differently.
    const std::string message = kRfc1321Suite[6].message;
    MD5_CTX context;
    // Splits 0 and 80 each include an empty Update; a split such as 64 fills exactly one block
    // before the second call.
    for (std::size_t split = 0; split <= message.size(); ++split) {
        context.Update(message.data(), split);
        context.Update(message.data() + split, message.size() - split);
        std::uint8_t digest[16];
        context.Final(digest);  // also returns the context to its initial state for the next
        EXPECT_EQ(ToHex(digest, sizeof digest), kRfc1321Suite[6].digest) << "split " << split;
    }
}

TEST(Md5Test, Md5HexCutsToTheBufferAndZeroFillsIt)
{
    const std::string full = "900150983cd24fb0d6963f7d28e17f72";  // "abc"
    // Each size is the outputSize passed in, and expected is the string the buffer then holds: at
    // most size - 1 digits, so 33 and 40 both give all 32.
    struct {
        std::size_t size;
        std::string expected;
    } const cases[] = {{40, full}, {33, full}, {32, full.substr(0, 31)},
                       {17, full.substr(0, 16)}, {2, full.substr(0, 1)}, {1, ""}};
    for (const auto& c : cases) {
        char buffer[40];
        // Filling with 'X' first shows both the zero fill below size and any write at or beyond
        // it.
        std::memset(buffer, 'X', sizeof buffer);
        Md5Hex("abc", buffer, c.size);
        EXPECT_EQ(std::string(buffer), c.expected) << "size " << c.size;
        for (std::size_t i = c.expected.size(); i < c.size; ++i)
            EXPECT_EQ(buffer[i], '\0') << "size " << c.size << " byte " << i;
        for (std::size_t i = c.size; i < sizeof buffer; ++i)
            EXPECT_EQ(buffer[i], 'X') << "size " << c.size << " wrote past the buffer at " << i;
    }
    // This only checks that the call returns; there is no buffer to inspect.
    Md5Hex("abc", nullptr, 33);  // a null buffer receives nothing
}

}  // namespace
