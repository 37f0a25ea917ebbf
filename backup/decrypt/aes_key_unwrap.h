// RFC 3394 AES key unwrap, as the backup keybag and the file records use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "backup/decrypt/secret_bytes.h"

// Unwraps `length` bytes (n+1 64-bit blocks, kMinWrappedKeyBytes..kMaxWrappedKeyBytes) with
// the 32-byte key-encryption key (AES-256). The result is the key (length - 8 bytes), or
// none when the length is out of range or the integrity check fails.
std::optional<SecretBytes> AesKeyUnwrap(const std::uint8_t* wrapped, std::size_t length,
                                        const std::uint8_t* kek);

inline constexpr std::size_t kKeyEncryptionKeyBytes = 32;
