// AES-128 (FIPS 197) in electronic-codebook mode with PKCS#7 padding, written here; used to
// encipher the bodies of usage reports, which the report service expects in exactly this
// form. Never use it for anything new: ECB shows equal blocks as equal cipher blocks.
#pragma once

#include <cstdint>

// Pads the plain bytes with PKCS#7 (1 to 16 bytes of the pad length) and enciphers every
// 16-byte block on its own with the 16-byte key. On success returns 0 and hands out a
// malloc'ed buffer (the caller frees it with free) with its length, (size / 16 + 1) * 16.
// Returns -1 and hands out nothing for a null key, a null out pointer, a negative size, null
// plain bytes with a non-zero size, a cipher length beyond the int32 range, or a failed
// allocation.
int Aes128EcbEncrypt(const std::uint8_t* plain, std::int32_t plainSize, std::uint8_t** cipher,
                     std::int32_t* cipherSize, const std::uint8_t* key);
