// SHA-1 (FIPS 180), written here; used for the file ids of backup manifests only.
#pragma once

#include <cstddef>
#include <cstdint>

struct Sha1Context {
    std::uint32_t state[5];
    std::uint32_t count[2];  // message length in bits, low half first
    std::uint8_t buffer[64];
};

void Sha1Init(Sha1Context& context);
void Sha1Update(Sha1Context& context, const void* data, std::size_t size);
// Writes the 20-byte digest, then zeroes the whole context: start again with Sha1Init.
void Sha1Final(Sha1Context& context, std::uint8_t digest[20]);
