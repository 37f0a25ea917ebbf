/*
 * Computes MD5 digests. Update feeds bytes through the shared block buffering of hash_blocks.h,
 * which calls Transform on each full 64-byte block. Final appends padding and the bit length
 * through the same Update path, then writes the state out as the digest. Between calls the context
 * keeps the running state, the bit count and a partly filled block, and both Final and the
 * destructor return it to its initial state. Md5Hex wraps one context for a zero-terminated text
 * and writes the digest as hexadecimal digits.
 */
#include "foundation/hashes/md5.h"

#include "foundation/hashes/crypto_words.h"
#include "foundation/hashes/hash_blocks.h"

#include <bit>
#include <cstring>

namespace {

constexpr std::uint32_t kInitialState[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

// Per-step shift amounts and sine-derived constants of RFC 1321, step 4.
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
    0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
    0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
    0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
    0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
    0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
    0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
    0xeb86d391};

}  // namespace

MD5_CTX::MD5_CTX()
{
    // padding_ is filled once here, 0x80 then 63 zeros: these are the bytes Final feeds before the
    // length.
    std::memset(padding_, 0, sizeof padding_);
    padding_[0] = 0x80;
    Restart();
}

MD5_CTX::~MD5_CTX()
{
    // Resets state, count and buffer, so none of the last message stays in the object when it
    // goes.
    Restart();
}

void MD5_CTX::Restart()
{
    std::memcpy(state_, kInitialState, sizeof state_);
    count_[0] = count_[1] = 0;
    std::memset(buffer_, 0, sizeof buffer_);
}

void MD5_CTX::Transform(const std::uint8_t block[64])
{
    std::uint32_t words[16];
    // Message words are read little-endian whatever the host's order, as MD5 defines them.
    for (int i = 0; i < 16; ++i) words[i] = LoadLittleEndian32(block + 4 * i);

    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    for (int step = 0; step < 64; ++step) {
        std::uint32_t mixed;
        int wordIndex;
        // Each 16-step round picks its own mixing function and word order. In round two, step 16
        // reads word (5*16+1)%16 = 1; in round three, step 32 reads word (3*32+5)%16 = 5.
        switch (step / 16) {
        case 0:
            mixed = (b & c) | (~b & d);
            wordIndex = step;
            break;
        case 1:
            mixed = (b & d) | (c & ~d);
            wordIndex = (5 * step + 1) % 16;
            break;
        case 2:
            mixed = b ^ c ^ d;
            wordIndex = (3 * step + 5) % 16;
            break;
        default:
            mixed = c ^ (b | ~d);
            wordIndex = (7 * step) % 16;
            break;
        }
        // The new b is built from the old a; the registers then shift one place each step, so
        // every value passes through all four positions.
        const std::uint32_t rotated =
            b + std::rotl(a + mixed + kSine[step] + words[wordIndex], kShift[step]);
        a = d;
        d = c;
        c = b;
        b = rotated;
    }
    // Adding the incoming state back, modulo 2^32, gives the chaining value for the next block.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

void MD5_CTX::Update(const void* data, std::size_t size)
{
    AbsorbHashBlocks(count_, buffer_, data, size,
                     [this](const std::uint8_t* block) { Transform(block); });
}

void MD5_CTX::Final(std::uint8_t digest[16])
{
    std::uint8_t length[8];
    // The length is captured before padding because the padding Updates below raise count_; it is
    // stored little-endian, low half first.
    StoreLittleEndian32(count_[0], length);
    StoreLittleEndian32(count_[1], length + 4);

    // A 3-byte message leaves 3 bytes buffered, so 53 bytes of padding bring it to 56 and the 8
    // length bytes complete one block. A 56-byte message takes 64 bytes of padding and a second
    // block.
    Update(padding_, HashPaddingSize(count_));
    Update(length, sizeof length);

    for (int i = 0; i < 4; ++i) StoreLittleEndian32(state_[i], digest + 4 * i);
    Restart();
}

void Md5Hex(const char* text, char* output, std::size_t outputSize)
{
    std::uint8_t digest[16];
    {
        MD5_CTX context;
        context.Update(text, std::strlen(text));
        context.Final(digest);
    }
    // The digest is computed before this check, so text must be a valid zero-terminated string
    // even when output is null.
    if (output == nullptr || outputSize == 0) return;

    static constexpr char kDigits[] = "0123456789abcdef";
    char hex[32];
    for (int i = 0; i < 16; ++i) {
        hex[2 * i] = kDigits[digest[i] >> 4];
        hex[2 * i + 1] = kDigits[digest[i] & 0x0f];
    }
    std::memset(output, 0, outputSize);
    // For outputSize 17, 16 digits are copied and byte 16 stays zero from the memset; with
    // outputSize 1 nothing is copied and the result is empty.
    std::memcpy(output, hex, outputSize - 1 < sizeof hex ? outputSize - 1 : sizeof hex);
}
