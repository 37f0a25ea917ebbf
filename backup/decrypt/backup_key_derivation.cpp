#include "backup/decrypt/backup_key_derivation.h"

#include <crypto++/hmac.h>
#include <crypto++/misc.h>
#include <crypto++/pwdbased.h>
#include <crypto++/sha.h>

#include <algorithm>
#include <array>

#include "backup/decrypt/decrypt_limits.h"

namespace {

using Sha256State = std::array<CryptoPP::word32, 8>;
using Sha256Block = std::array<CryptoPP::word32, 16>;
constexpr std::size_t kSha256BlockBytes = 64;
constexpr std::size_t kSha256DigestBytes = 32;

// The state after one compression of the HMAC key XOR `pad` (the inner or outer key block).
Sha256State KeyedState(const std::uint8_t (&key)[kSha256BlockBytes], std::uint8_t pad)
{
    Sha256Block block{};
    for (std::size_t i = 0; i < kSha256BlockBytes; ++i)
        block[i / 4] |= CryptoPP::word32{static_cast<std::uint8_t>(key[i] ^ pad)} << (24 - 8 * (i % 4));
    Sha256State state;
    CryptoPP::SHA256::InitState(state.data());
    CryptoPP::SHA256::Transform(state.data(), block.data());
    CryptoPP::SecureWipeArray(block.data(), block.size());
    return state;
}

// HMAC-SHA256 of a 32-byte message from the two keyed states: one compression each for the
// inner and the outer hash, the message block padded for 64 + 32 bytes.
void HmacOfDigest(const Sha256State& inner, const Sha256State& outer, Sha256State& digest)
{
    constexpr CryptoPP::word32 kLengthBits = (kSha256BlockBytes + kSha256DigestBytes) * 8;
    Sha256Block block{};
    block[8] = 0x80000000u;
    block[15] = kLengthBits;
    std::copy(digest.begin(), digest.end(), block.begin());
    digest = inner;
    CryptoPP::SHA256::Transform(digest.data(), block.data());
    std::copy(digest.begin(), digest.end(), block.begin());
    digest = outer;
    CryptoPP::SHA256::Transform(digest.data(), block.data());
    CryptoPP::SecureWipeArray(block.data(), block.size());
}

// PBKDF2-HMAC-SHA256 with the HMAC keys compressed once: the millions of rounds of the
// backup keybag then cost two SHA-256 compressions each.
SecretBytes FastPbkdf2HmacSha256(std::span<const std::uint8_t> secret,
                                 std::span<const std::uint8_t> salt, std::uint32_t iterations,
                                 std::size_t length)
{
    std::uint8_t key[kSha256BlockBytes] = {};
    if (secret.size() > kSha256BlockBytes)
        CryptoPP::SHA256().CalculateDigest(key, secret.data(), secret.size());
    else
        std::copy(secret.begin(), secret.end(), key);
    const Sha256State inner = KeyedState(key, 0x36);
    const Sha256State outer = KeyedState(key, 0x5c);

    SecretBytes derived(length);
    CryptoPP::HMAC<CryptoPP::SHA256> hmac(key, secret.size() > kSha256BlockBytes ? kSha256DigestBytes
                                                                                 : secret.size());
    CryptoPP::SecureWipeArray(key, sizeof key);
    for (std::uint32_t blockIndex = 1; (blockIndex - 1) * kSha256DigestBytes < length; ++blockIndex) {
        const std::uint8_t index[4] = {static_cast<std::uint8_t>(blockIndex >> 24),
                                       static_cast<std::uint8_t>(blockIndex >> 16),
                                       static_cast<std::uint8_t>(blockIndex >> 8),
                                       static_cast<std::uint8_t>(blockIndex)};
        std::uint8_t first[kSha256DigestBytes];
        hmac.Update(salt.data(), salt.size());
        hmac.Update(index, sizeof index);
        hmac.Final(first);

        Sha256State u{};
        for (std::size_t i = 0; i < kSha256DigestBytes; ++i)
            u[i / 4] |= CryptoPP::word32{first[i]} << (24 - 8 * (i % 4));
        Sha256State t = u;
        for (std::uint32_t round = 1; round < iterations; ++round) {
            HmacOfDigest(inner, outer, u);
            for (std::size_t w = 0; w < t.size(); ++w)
                t[w] ^= u[w];
        }
        const std::size_t offset = (blockIndex - 1) * kSha256DigestBytes;
        const std::size_t take = std::min(kSha256DigestBytes, length - offset);
        for (std::size_t i = 0; i < take; ++i)
            derived[offset + i] = static_cast<std::uint8_t>(t[i / 4] >> (24 - 8 * (i % 4)));
        CryptoPP::SecureWipeArray(first, sizeof first);
        CryptoPP::SecureWipeArray(u.data(), u.size());
        CryptoPP::SecureWipeArray(t.data(), t.size());
    }
    return derived;
}

const KeybagBytes* HeaderValue(const Keybag& keybag, const char* tag)
{
    const auto found = keybag.header.find(tag);
    return found == keybag.header.end() ? nullptr : &found->second;
}

bool IterationsInRange(std::uint32_t iterations)
{
    return iterations >= 1 && iterations <= kMaxKdfIterations;
}

}  // namespace

SecretBytes Pbkdf2HmacSha256(std::span<const std::uint8_t> secret,
                             std::span<const std::uint8_t> salt, std::uint32_t iterations,
                             std::size_t length)
{
    return FastPbkdf2HmacSha256(secret, salt, iterations, length);
}

SecretBytes Pbkdf2HmacSha1(std::span<const std::uint8_t> secret,
                           std::span<const std::uint8_t> salt, std::uint32_t iterations,
                           std::size_t length)
{
    // Only ten thousand rounds in a keybag: the library's own PBKDF2 is fast enough.
    SecretBytes key(length);
    CryptoPP::PKCS5_PBKDF2_HMAC<CryptoPP::SHA1> kdf;
    kdf.DeriveKey(key.data(), key.size(), 0, secret.data(), secret.size(), salt.data(),
                  salt.size(), iterations);
    return key;
}

KdfStatus DerivePasscodeKey(const Keybag& keybag, const SecretBytes& password,
                            SecretBytes& passcodeKey)
{
    const KeybagBytes* dpsl = HeaderValue(keybag, "DPSL");
    const KeybagBytes* dpic = HeaderValue(keybag, "DPIC");
    const KeybagBytes* salt = HeaderValue(keybag, "SALT");
    const KeybagBytes* iter = HeaderValue(keybag, "ITER");
    if (!dpsl || !dpic || !salt || !iter)
        return KdfStatus::kMissingParameter;
    const auto dpicCount = KeybagNumber(*dpic);
    const auto iterCount = KeybagNumber(*iter);
    if (!dpicCount || !iterCount)
        return KdfStatus::kMissingParameter;
    if (!IterationsInRange(*dpicCount) || !IterationsInRange(*iterCount))
        return KdfStatus::kIterationsOutOfRange;

    const SecretBytes firstKey =
        Pbkdf2HmacSha256(std::span(password.data(), password.size()), *dpsl, *dpicCount,
                         kPasscodeKeyBytes);
    passcodeKey = Pbkdf2HmacSha1(std::span(firstKey.data(), firstKey.size()), *salt,
                                 *iterCount, kPasscodeKeyBytes);
    return KdfStatus::kOk;
}
