/*
 * Checks Aes128EcbEncrypt against published single-block and multi-block ECB vectors and checks
 * PKCS#7 padding at sizes around block edges. It also checks that equal plain blocks give equal
 * cipher blocks, and that each bad argument returns -1 and leaves the caller's out values
 * untouched.
 */
#include "foundation/hashes/aes128.h"

#include "foundation/hashes/test_hex.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The cipher buffer comes from malloc, so it is released with free and not delete.
struct FreeDeleter {
    void operator()(std::uint8_t* buffer) const { std::free(buffer); }
};

// Enciphers through the malloc'ed hand-out and returns the cipher text; empty on failure.
Bytes Encrypt(const Bytes& plain, const Bytes& key)
{
    std::uint8_t* cipher = nullptr;
    std::int32_t cipherSize = 0;
    if (Aes128EcbEncrypt(plain.data(), static_cast<std::int32_t>(plain.size()), &cipher,
                         &cipherSize, key.data()) != 0)
        return {};
    // Frees the buffer after the bytes are copied into the returned vector.
    std::unique_ptr<std::uint8_t, FreeDeleter> owned(cipher);
    return Bytes(cipher, cipher + cipherSize);
}

Bytes Block(const Bytes& bytes, std::size_t index)
{
    // Takes 16 bytes of the given block without a bounds check; the caller must be sure the block
    // exists.
    return Bytes(bytes.begin() + 16 * index, bytes.begin() + 16 * (index + 1));
}

const Bytes kSp80038aKey = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
// The cipher of a whole padding block (sixteen 0x10 bytes) under that key.
const std::string kSp80038aPadBlock = "a254be88e037ddd9d79fb6411c3f9df8";

TEST(Aes128EcbTest, Fips197AppendixC1Block)
{
    const Bytes cipher = Encrypt(FromHex("00112233445566778899aabbccddeeff"),
                                 FromHex("000102030405060708090a0b0c0d0e0f"));
    // One block of input gives two: the cipher block, then a whole padding block; only the first
    // is compared.
    ASSERT_EQ(cipher.size(), 32u);
    EXPECT_EQ(ToHex(cipher.data(), 16), "69c4e0d86a7b0430d8cdb78070b4c55a");
}

TEST(Aes128EcbTest, Sp80038aEcbVectorsThenAWholePaddingBlock)
{
    const Bytes cipher = Encrypt(FromHex("6bc1bee22e409f96e93d7e117393172a"
                                         "ae2d8a571e03ac9c9eb76fac45af8e51"
                                         "30c81c46a35ce411e5fbc1191a0a52ef"
                                         "f69f2445df4f9b17ad2b417be66c3710"),
                                 kSp80038aKey);
    // 64 bytes give 80: the four published cipher blocks, then the cipher of a block of sixteen
    // 0x10 bytes.
    EXPECT_EQ(ToHex(cipher.data(), cipher.size()),
              "3ad77bb40d7a3660a89ecaf32466ef97"
              "f5d3d58503b9699de785895a96fdbaaf"
              "43b1cd7f598ece23881b00e3ed030688"
              "7b0c785e27e8ad3f8223207104725dd4" +
                  kSp80038aPadBlock);
}

TEST(Aes128EcbTest, PadsWithPkcs7)
{
    // The sizes cover empty input, one byte, one short of a block, whole blocks and one over.
    for (std::size_t size : {0u, 1u, 15u, 16u, 17u, 31u, 32u}) {
        Bytes plain(size);
        for (std::size_t i = 0; i < size; ++i) plain[i] = static_cast<std::uint8_t>(i * 7 + 1);
        const Bytes cipher = Encrypt(plain, kSp80038aKey);
        ASSERT_EQ(cipher.size(), (size / 16 + 1) * 16) << size << " bytes";

        // The last block is the cipher of the rest followed by n bytes of value n; as ECB
        // blocks stand alone, it equals the first block of the padded text enciphered.
        const std::size_t fullBlocks = size / 16;
        Bytes padded(plain.begin() + 16 * fullBlocks, plain.end());
        // For 17 bytes: one full block, and the padded block holds byte 16 followed by 15 bytes of
        // value 15.
        padded.resize(16, static_cast<std::uint8_t>(16 - size % 16));
        // The reference padded block enciphers to 32 bytes itself; only its first block is
        // compared.
        EXPECT_EQ(Block(cipher, fullBlocks), Block(Encrypt(padded, kSp80038aKey), 0))
            << size << " bytes";
    }
    // Empty input enciphers to the padding block alone, the same constant the multi-block test
    // ends with.
    const Bytes empty = Encrypt({}, kSp80038aKey);
    EXPECT_EQ(ToHex(empty.data(), empty.size()), kSp80038aPadBlock);
}

TEST(Aes128EcbTest, EqualBlocksGiveEqualCipherBlocks)
{
    Bytes plain = FromHex("6bc1bee22e409f96e93d7e117393172a");
    // Doubling the block gives 32 bytes, so the cipher is two equal blocks plus a padding block,
    // 48 bytes in all.
    plain.insert(plain.end(), plain.begin(), plain.end());
    const Bytes cipher = Encrypt(plain, kSp80038aKey);
    ASSERT_EQ(cipher.size(), 48u);
    EXPECT_EQ(Block(cipher, 0), Block(cipher, 1));
    EXPECT_EQ(ToHex(cipher.data(), 16), "3ad77bb40d7a3660a89ecaf32466ef97");
}

TEST(Aes128EcbTest, RefusesBadArgumentsAndHandsOutNothing)
{
    const Bytes plain(20, 0x41);
    std::uint8_t sentinel = 0;
    struct {
        const char* what;
        const std::uint8_t* plain;
        std::int32_t size;
        bool nullCipher, nullCipherSize;
        const std::uint8_t* key;
    } const cases[] = {
        {"null key", plain.data(), 20, false, false, nullptr},
        {"negative size", plain.data(), -1, false, false, kSp80038aKey.data()},
        {"null plain with a size", nullptr, 20, false, false, kSp80038aKey.data()},
        {"null cipher pointer", plain.data(), 20, true, false, kSp80038aKey.data()},
        {"null length pointer", plain.data(), 20, false, true, kSp80038aKey.data()},
        {"cipher longer than int32", plain.data(), INT32_MAX, false, false, kSp80038aKey.data()},
    };
    for (const auto& c : cases) {
        // The sentinel values show whether a failing call wrote to either out value.
        std::uint8_t* cipher = &sentinel;
        std::int32_t cipherSize = 12345;
        // The INT32_MAX case passes every pointer check and is refused only by the output size
        // limit.
        EXPECT_EQ(Aes128EcbEncrypt(c.plain, c.size, c.nullCipher ? nullptr : &cipher,
                                   c.nullCipherSize ? nullptr : &cipherSize, c.key),
                  -1)
            << c.what;
        EXPECT_EQ(cipher, &sentinel) << c.what;
        EXPECT_EQ(cipherSize, 12345) << c.what;
    }
}

}  // namespace
