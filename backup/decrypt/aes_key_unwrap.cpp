/*
 * Reverses an RFC 3394 key wrap. The first 8 bytes start the check register a and the rest are the
 * n semiblocks r. Six rounds walk r from last to first, each step decrypting a (with the step
 * count folded in) joined to one semiblock as a single AES block. The key is returned only when a
 * ends as eight integrity bytes.
 */
#include "backup/decrypt/aes_key_unwrap.h"

#include <crypto++/misc.h>

#include <cstring>

#include "backup/decrypt/backup_decryptor.h"
#include "backup/decrypt/decrypt_limits.h"

namespace {

constexpr std::size_t kSemiBlock = 8;
constexpr std::uint8_t kIntegrityByte = 0xA6;

}  // namespace

std::optional<SecretBytes> AesKeyUnwrap(const std::uint8_t* wrapped, std::size_t length,
                                        const std::uint8_t* kek)
{
    if (length < kMinWrappedKeyBytes || length > kMaxWrappedKeyBytes || length % kSemiBlock != 0)
        return std::nullopt;
    // n is the number of key semiblocks: 24 input bytes give n = 2, and 40 give n = 4.
    const std::size_t n = length / kSemiBlock - 1;

    SecretBytes a(wrapped, kSemiBlock);
    SecretBytes r(wrapped + kSemiBlock, n * kSemiBlock);
    SecretBytes block(2 * kSemiBlock);
    for (int j = 5; j >= 0; --j) {
        for (std::size_t i = n; i >= 1; --i) {
            // t is XORed into the low end of A, a big-endian 64-bit value.
            std::uint64_t t = n * static_cast<std::uint64_t>(j) + i;
            std::memcpy(block.data(), a.data(), kSemiBlock);
            // Only the non-zero low bytes of t are touched. With n = 2, j = 5 and i = 2, t = 12
            // changes block[7] alone.
            for (int b = 7; b >= 0 && t != 0; --b, t >>= 8)
                block[b] ^= static_cast<std::uint8_t>(t);
            std::memcpy(block.data() + kSemiBlock, r.data() + (i - 1) * kSemiBlock, kSemiBlock);

            const auto plain = CBackupDecryptor::AesEcbDecrypt(block.data(), block.size(), kek,
                                                               kKeyEncryptionKeyBytes);
            if (!plain)
                return std::nullopt;
            std::memcpy(a.data(), plain->data(), kSemiBlock);
            std::memcpy(r.data() + (i - 1) * kSemiBlock, plain->data() + kSemiBlock, kSemiBlock);
        }
    }
    for (std::size_t b = 0; b < kSemiBlock; ++b) {
        if (a[b] != kIntegrityByte)
            return std::nullopt;
    }
    return r;
}
