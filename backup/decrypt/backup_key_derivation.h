// The passcode key of an encrypted backup: PBKDF2-HMAC-SHA256 of the password with the
// keybag's "DPSL"/"DPIC", then PBKDF2-HMAC-SHA1 of that key with "SALT"/"ITER".
#pragma once

#include <cstdint>
#include <span>

#include "backup/decrypt/keybag.h"
#include "backup/decrypt/secret_bytes.h"

inline constexpr std::size_t kPasscodeKeyBytes = 32;

enum class KdfStatus { kOk, kMissingParameter, kIterationsOutOfRange };

// Checks the four parameters (iteration counts 1..kMaxKdfIterations) before deriving
// anything, then derives the 32-byte passcode key.
KdfStatus DerivePasscodeKey(const Keybag& keybag, const SecretBytes& password,
                            SecretBytes& passcodeKey);

SecretBytes Pbkdf2HmacSha256(std::span<const std::uint8_t> secret,
                             std::span<const std::uint8_t> salt, std::uint32_t iterations,
                             std::size_t length);
SecretBytes Pbkdf2HmacSha1(std::span<const std::uint8_t> secret,
                           std::span<const std::uint8_t> salt, std::uint32_t iterations,
                           std::size_t length);
