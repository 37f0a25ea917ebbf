/*
 * Enciphers with AES-128 in ECB mode with PKCS#7 padding, using the tables built at compile time.
 * ExpandKey turns the key into 44 round-key words. EncryptBlock runs nine table-driven rounds and
 * a last round without MixColumns. Aes128EcbEncrypt checks its arguments, allocates the output,
 * enciphers each full block, then enciphers one more block made of the leftover bytes and the pad.
 */
#include "foundation/hashes/aes128.h"

#include "foundation/hashes/aes128_tables.h"
#include "foundation/hashes/crypto_words.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr int kAesBlockSize = 16;
constexpr int kAes128Rounds = 10;
// Four words for each of the 11 round keys (the first key plus one per round): 44.
constexpr int kAes128ScheduleWords = 4 * (kAes128Rounds + 1);

using AesKeySchedule = std::uint32_t[kAes128ScheduleWords];

std::uint32_t SubWord(std::uint32_t word)
{
    // last[r][x] places S(x) at byte r, so the XOR of the four lookups applies the S-box to each
    // byte in place.
    const auto& last = kAesTables.last;
    return last[0][word & 0xff] ^ last[1][(word >> 8) & 0xff] ^ last[2][(word >> 16) & 0xff] ^
           last[3][word >> 24];
}

void ExpandKey(const std::uint8_t key[16], AesKeySchedule schedule)
{
    for (int i = 0; i < 4; ++i) schedule[i] = LoadLittleEndian32(key + 4 * i);
    for (int i = 4; i < kAes128ScheduleWords; ++i) {
        std::uint32_t word = schedule[i - 1];
        // RotWord moves byte 1 to byte 0: in a little-endian word, a right rotation.
        if (i % 4 == 0) word = SubWord(std::rotr(word, 8)) ^ kAesTables.roundConstants[i / 4 - 1];
        schedule[i] = schedule[i - 4] ^ word;
    }
}

void EncryptBlock(const AesKeySchedule schedule, const std::uint8_t* in, std::uint8_t* out)
{
    std::uint32_t state[4];
    // Round key 0 is added before the first round.
    for (int c = 0; c < 4; ++c) state[c] = LoadLittleEndian32(in + 4 * c) ^ schedule[c];

    const auto& round = kAesTables.round;
    // Rounds 1 to 9: each round table lookup combines SubBytes, ShiftRows and MixColumns, and
    // round key r is added.
    for (int r = 1; r < kAes128Rounds; ++r) {
        std::uint32_t next[4];
        // ShiftRows takes row k of column c from column c + k.
        for (int c = 0; c < 4; ++c)
            next[c] = round[0][state[c] & 0xff] ^ round[1][(state[(c + 1) % 4] >> 8) & 0xff] ^
                      round[2][(state[(c + 2) % 4] >> 16) & 0xff] ^
                      round[3][state[(c + 3) % 4] >> 24] ^ schedule[4 * r + c];
        // The state is replaced only after all four columns are built, because each column reads
        // three of the others.
        std::memcpy(state, next, sizeof state);
    }

    const auto& last = kAesTables.last;
    for (int c = 0; c < 4; ++c) {
        const std::uint32_t word = last[0][state[c] & 0xff] ^
                                   last[1][(state[(c + 1) % 4] >> 8) & 0xff] ^
                                   last[2][(state[(c + 2) % 4] >> 16) & 0xff] ^
                                   last[3][state[(c + 3) % 4] >> 24] ^
                                   schedule[4 * kAes128Rounds + c];
        StoreLittleEndian32(word, out + 4 * c);
    }
}

}  // namespace

int Aes128EcbEncrypt(const std::uint8_t* plain, std::int32_t plainSize, std::uint8_t** cipher,
                     std::int32_t* cipherSize, const std::uint8_t* key)
{
    if (key == nullptr || cipher == nullptr || cipherSize == nullptr || plainSize < 0) return -1;
    if (plain == nullptr && plainSize != 0) return -1;

    const std::int64_t outputSize =
        (static_cast<std::int64_t>(plainSize) / kAesBlockSize + 1) * kAesBlockSize;
    // For INT32_MAX, (134217727 + 1) * 16 = 2147483648, one past the int32 range, so it is refused
    // before any allocation.
    if (outputSize > std::numeric_limits<std::int32_t>::max()) return -1;
    auto* output = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(outputSize)));
    if (output == nullptr) return -1;

    AesKeySchedule schedule;
    ExpandKey(key, schedule);

    const std::int32_t fullBlocks = plainSize / kAesBlockSize;
    for (std::int32_t block = 0; block < fullBlocks; ++block)
        EncryptBlock(schedule, plain + block * kAesBlockSize, output + block * kAesBlockSize);

    // The rest of the input and the PKCS#7 pad make the last block: n bytes of value n.
    const int rest = plainSize % kAesBlockSize;
    const int padSize = kAesBlockSize - rest;
    std::uint8_t lastBlock[kAesBlockSize];
    // With nothing left over, nothing is copied, so an empty input with a null pointer is never
    // read.
    if (rest != 0) std::memcpy(lastBlock, plain + fullBlocks * kAesBlockSize, rest);
    // A rest of 5 gives 11 bytes of value 11; a rest of 0 gives a whole block of 16s.
    std::memset(lastBlock + rest, padSize, padSize);
    EncryptBlock(schedule, lastBlock, output + fullBlocks * kAesBlockSize);

    *cipher = output;
    *cipherSize = static_cast<std::int32_t>(outputSize);
    // The caller now owns output and must release it with free.
    return 0;
}
