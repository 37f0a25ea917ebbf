/*
 * Computes SHA-1 digests over a plain Sha1Context struct. Sha1Init sets the starting state, and
 * Sha1Update hands bytes to the shared block buffering, which calls Compress on each full 64-byte
 * block. Sha1Final pads, appends the length and writes the digest. Unlike MD5, words and the
 * length are big-endian, with the high half of the bit count first. Sha1Final zeroes the context,
 * so Sha1Init must be called again before the context is reused.
 */
#include "foundation/hashes/sha1.h"

#include "foundation/hashes/crypto_words.h"
#include "foundation/hashes/hash_blocks.h"

#include <bit>
#include <cstring>

namespace {

void Compress(std::uint32_t state[5], const std::uint8_t block[64])
{
    std::uint32_t schedule[80];
    // The first 16 schedule words are the block read big-endian; each later word is the XOR of
    // four earlier ones, rotated left by one.
    for (int t = 0; t < 16; ++t) schedule[t] = LoadBigEndian32(block + 4 * t);
    for (int t = 16; t < 80; ++t)
        schedule[t] =
            std::rotl(schedule[t - 3] ^ schedule[t - 8] ^ schedule[t - 14] ^ schedule[t - 16], 1);

    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int t = 0; t < 80; ++t) {
        std::uint32_t mixed, constant;
        // There are four 20-step rounds, each with its own mixing function and constant; rounds
        // two and four share the parity function.
        if (t < 20) {
            mixed = (b & c) | (~b & d);
            constant = 0x5a827999;
        } else if (t < 40) {
            mixed = b ^ c ^ d;
            constant = 0x6ed9eba1;
        } else if (t < 60) {
            mixed = (b & c) | (b & d) | (c & d);
            constant = 0x8f1bbcdc;
        } else {
            mixed = b ^ c ^ d;
            constant = 0xca62c1d6;
        }
        const std::uint32_t next = std::rotl(a, 5) + mixed + e + constant + schedule[t];
        e = d;
        d = c;
        // Only b is rotated as it moves into c; the new a combines the old a rotated by 5 with e,
        // the constant and the schedule word.
        c = std::rotl(b, 30);
        b = a;
        a = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

}  // namespace

void Sha1Init(Sha1Context& context)
{
    context.state[0] = 0x67452301;
    context.state[1] = 0xefcdab89;
    context.state[2] = 0x98badcfe;
    context.state[3] = 0x10325476;
    context.state[4] = 0xc3d2e1f0;
    context.count[0] = context.count[1] = 0;
    std::memset(context.buffer, 0, sizeof context.buffer);
}

void Sha1Update(Sha1Context& context, const void* data, std::size_t size)
{
    AbsorbHashBlocks(context.count, context.buffer, data, size,
                     [&context](const std::uint8_t* block) { Compress(context.state, block); });
}

void Sha1Final(Sha1Context& context, std::uint8_t digest[20])
{
    std::uint8_t length[8];
    // The high half of the bit count goes first, and both halves are big-endian.
    StoreBigEndian32(context.count[1], length);
    StoreBigEndian32(context.count[0], length + 4);

    // Aggregate initialisation makes the first byte 0x80 and the other 63 zero; HashPaddingSize
    // returns 1 to 64, so the read never runs past the array.
    static constexpr std::uint8_t kPadding[kHashBlockSize] = {0x80};
    Sha1Update(context, kPadding, HashPaddingSize(context.count));
    Sha1Update(context, length, sizeof length);

    for (int i = 0; i < 5; ++i) StoreBigEndian32(context.state[i], digest + 4 * i);
    std::memset(&context, 0, sizeof context);
}
