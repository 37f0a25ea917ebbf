/*
 * Checks AesKeyUnwrap against the published RFC 3394 vectors, then against flipped bits, a wrong
 * key-encryption key and refused lengths. Also checks the partial-block and key-size refusals of
 * CBackupDecryptor::AesEcbDecrypt.
 */
#include "backup/decrypt/aes_key_unwrap.h"

#include <gtest/gtest.h>

#include <vector>

#include "backup/decrypt/backup_decryptor.h"
#include "backup/decrypt/tests/encrypted_backup_builder.h"

namespace {

const std::vector<std::uint8_t> kKek =
    HexBytes("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

// Lower-case hex, high nibble first, two digits per byte, so results compare directly with the
// vector strings.
std::string Hex(const SecretBytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const auto b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

struct UnwrapVector {
    const char* wrapped;
    const char* key;
};

// RFC 3394 sections 4.3, 4.5 and 4.6: 128-, 192- and 256-bit keys under a 256-bit KEK.
TEST(AesKeyUnwrap, PublishedVectors)
{
    const UnwrapVector vectors[] = {
        {"64e8c3f9ce0f5ba263e9777905818a2a93c8191e7d6e8ae7", "00112233445566778899aabbccddeeff"},
        {"a8f9bc1612c68b3ff6e6f4fbe30e71e4769c8b80a32cb8958cd5d17d6b254da1",
         "00112233445566778899aabbccddeeff0001020304050607"},
        {"28c9f404c4b810f4cbccb35cfb87f8263f5786e2d80ed326cbc7f0e71a99f43bfb988b9b7a02dd21",
         "00112233445566778899aabbccddeeff000102030405060708090a0b0c0d0e0f"},
    };
    for (const auto& vector : vectors) {
        const auto wrapped = HexBytes(vector.wrapped);
        const auto key = AesKeyUnwrap(wrapped.data(), wrapped.size(), kKek.data());
        ASSERT_TRUE(key) << vector.wrapped;
        EXPECT_EQ(Hex(*key), vector.key);
    }
}

// Any changed bit, in the check block or in the key, fails the integrity check; lengths
// outside whole 64-bit blocks and the limits are refused before any cipher work.
TEST(AesKeyUnwrap, RefusesDamagedAndMisSizedInput)
{
    const auto good = HexBytes(
        "28c9f404c4b810f4cbccb35cfb87f8263f5786e2d80ed326cbc7f0e71a99f43bfb988b9b7a02dd21");
    // Bytes 0 and 7 lie in the check semiblock, byte 8 starts the first key semiblock, and byte 39
    // is the last byte of the 40-byte input.
    for (const std::size_t flip : {std::size_t{0}, std::size_t{7}, std::size_t{8}, std::size_t{39}}) {
        auto damaged = good;
        damaged[flip] ^= 0x01;
        EXPECT_FALSE(AesKeyUnwrap(damaged.data(), damaged.size(), kKek.data())) << flip;
    }
    auto wrongKek = kKek;
    // One bit of the last key byte is changed, so the rounds still run but the check semiblock
    // must not come out as the integrity bytes.
    wrongKek[31] ^= 0x80;
    EXPECT_FALSE(AesKeyUnwrap(good.data(), good.size(), wrongKek.data()));

    // Every byte is 0xA6. Lengths 39 and 41 are no whole semiblocks, while 0, 8, 16 and 80 are
    // whole but must still be refused.
    const std::vector<std::uint8_t> big(80, 0xA6);
    for (const std::size_t length : {std::size_t{0}, std::size_t{8}, std::size_t{16},
                                     std::size_t{39}, std::size_t{41}, std::size_t{80}})
        EXPECT_FALSE(AesKeyUnwrap(big.data(), length, kKek.data())) << length;
}

TEST(AesEcbDecrypt, RefusesPartialBlocksAndBadKeyLengths)
{
    const std::vector<std::uint8_t> bytes(32, 0);
    // The 16-byte call uses the first half of kKek as an AES-128 key. 20 bytes leave a partial
    // block, and 31 bytes is no AES key size.
    EXPECT_TRUE(CBackupDecryptor::AesEcbDecrypt(bytes.data(), 32, kKek.data(), 32));
    EXPECT_TRUE(CBackupDecryptor::AesEcbDecrypt(bytes.data(), 16, kKek.data(), 16));
    EXPECT_FALSE(CBackupDecryptor::AesEcbDecrypt(bytes.data(), 20, kKek.data(), 32));
    EXPECT_FALSE(CBackupDecryptor::AesEcbDecrypt(bytes.data(), 16, kKek.data(), 31));
}

}  // namespace
