/*
 * Checks SHA-1 against published digests and against edge lengths around the 56-byte padding
 * boundary, each fed in several chunk sizes. Also checks that Sha1Final leaves every byte of the
 * context zero.
 */
#include "foundation/hashes/sha1.h"

#include "foundation/hashes/test_hex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

std::string Sha1Hex(const std::string& message, std::size_t chunkSize)
{
    Sha1Context context;
    Sha1Init(context);
    // An empty message makes no Update call at all; the last chunk is shorter when the size is not
    // a multiple of chunkSize.
    for (std::size_t offset = 0; offset < message.size(); offset += chunkSize)
        Sha1Update(context, message.data() + offset, std::min(chunkSize, message.size() - offset));
    std::uint8_t digest[20];
    Sha1Final(context, digest);
    return ToHex(digest, sizeof digest);
}

TEST(Sha1Test, MatchesPublishedDigests)
{
    struct {
        std::string message;
        const char* digest;
    } const cases[] = {
        // FIPS 180 examples.
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        // 55 bytes pad within the block, 56 need a second block, 64 a whole padding block.
        {std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {std::string(56, 'a'), "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
        {std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
    };
    for (const auto& c : cases)
        for (std::size_t chunk : {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{997},
                                  std::max<std::size_t>(c.message.size(), 1)})
            EXPECT_EQ(Sha1Hex(c.message, chunk), c.digest)
                << c.message.size() << " bytes in chunks of " << chunk;
}

TEST(Sha1Test, FinalZeroesTheContext)
{
    Sha1Context context;
    Sha1Init(context);
    Sha1Update(context, "abc", 3);
    std::uint8_t digest[20];
    Sha1Final(context, digest);
    // The context is read as raw bytes, so state, count and buffer are all checked.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&context);
    EXPECT_TRUE(std::all_of(bytes, bytes + sizeof context, [](std::uint8_t b) { return b == 0; }));
}

}  // namespace
