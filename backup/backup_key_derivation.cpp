/*
 * Derives a backup's passcode key from its keybag in two PBKDF2 rounds: the password is stretched
 * with HMAC-SHA256 under the DPSL salt and DPIC count, and that result is stretched again with
 * HMAC-SHA1 under SALT and ITER. All four values come from the keybag's header map, and both
 * counts must lie within 1..kMaxKdfIterations before any hashing starts.
 */
#include "backup/backup_key_derivation.h"

#include <crypto++/pwdbased.h>
#include <crypto++/sha.h>

#include "backup/decrypt_limits.h"

namespace {

template <typename Hash>
SecretBytes Pbkdf2(std::span<const std::uint8_t> secret, std::span<const std::uint8_t> salt,
                   std::uint32_t iterations, std::size_t length)
{
    SecretBytes key(length);
    CryptoPP::PKCS5_PBKDF2_HMAC<Hash> kdf;
    // The 0 is Crypto++'s purpose byte; key is filled to its full size, so the result is exactly
    // length bytes.
    kdf.DeriveKey(key.data(), key.size(), 0, secret.data(), secret.size(), salt.data(),
                  salt.size(), iterations);
    return key;
}

const KeybagBytes* HeaderValue(const Keybag& keybag, const char* tag)
{
    const auto found = keybag.header.find(tag);
    return found == keybag.header.end() ? nullptr : &found->second;
}

bool IterationsInRange(std::uint32_t iterations)
{
    // A count of 0 is refused, and the upper cap bounds how long one derivation can run on a
    // number read from the keybag.
    return iterations >= 1 && iterations <= kMaxKdfIterations;
}

}  // namespace

SecretBytes Pbkdf2HmacSha256(std::span<const std::uint8_t> secret,
                             std::span<const std::uint8_t> salt, std::uint32_t iterations,
                             std::size_t length)
{
    return Pbkdf2<CryptoPP::SHA256>(secret, salt, iterations, length);
}

SecretBytes Pbkdf2HmacSha1(std::span<const std::uint8_t> secret,
                           std::span<const std::uint8_t> salt, std::uint32_t iterations,
                           std::size_t length)
{
    return Pbkdf2<CryptoPP::SHA1>(secret, salt, iterations, length);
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
    // A header value that KeybagNumber cannot read as a number counts as missing, not as out of
    // range.
    if (!dpicCount || !iterCount)
        return KdfStatus::kMissingParameter;
    if (!IterationsInRange(*dpicCount) || !IterationsInRange(*iterCount))
        return KdfStatus::kIterationsOutOfRange;

    // The first round's output, not the password, is the second round's secret, so the rounds must
    // run in this order.
    const SecretBytes firstKey =
        Pbkdf2HmacSha256(std::span(password.data(), password.size()), *dpsl, *dpicCount,
                         kPasscodeKeyBytes);
    passcodeKey = Pbkdf2HmacSha1(std::span(firstKey.data(), firstKey.size()), *salt,
                                 *iterCount, kPasscodeKeyBytes);
    return KdfStatus::kOk;
}
