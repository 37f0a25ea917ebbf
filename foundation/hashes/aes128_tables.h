// AES lookup tables, computed at compile time from the GF(2^8) arithmetic of FIPS 197 (log
// and antilog tables of the generator 3, multiplicative inverse, affine transform with
// 0x63). Being constant, they need no build step and no guard against two threads setting
// up their first key at once.
//
// Words are little-endian: byte 0 of a column is its low byte.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

struct AesTables {
    std::array<std::uint8_t, 256> sbox{};
    // round[r][x]: the MixColumns column (2, 1, 1, 3) times S(x), rotated to place the byte
    // that came from row r.
    std::array<std::array<std::uint32_t, 256>, 4> round{};
    // last[r][x]: S(x) at byte position r, for the last round (no MixColumns).
    std::array<std::array<std::uint32_t, 256>, 4> last{};
    std::array<std::uint32_t, 10> roundConstants{};
};

namespace aes_detail {

// Multiplication by x in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
constexpr std::uint8_t TimesX(std::uint8_t value)
{
    return static_cast<std::uint8_t>((value << 1) ^ ((value & 0x80) ? 0x1b : 0x00));
}

constexpr AesTables BuildAesTables()
{
    std::array<std::uint8_t, 256> power{};  // power[i] = 3^i
    std::array<std::uint8_t, 256> logarithm{};
    std::uint8_t value = 1;
    for (int i = 0; i < 255; ++i) {
        power[i] = value;
        logarithm[value] = static_cast<std::uint8_t>(i);
        value = static_cast<std::uint8_t>(value ^ TimesX(value));  // times 3 = times (x + 1)
    }

    AesTables tables{};
    for (int x = 0; x < 256; ++x) {
        const std::uint8_t inverse = x == 0 ? 0 : power[(255 - logarithm[x]) % 255];
        const std::uint8_t s = static_cast<std::uint8_t>(
            inverse ^ std::rotl(inverse, 1) ^ std::rotl(inverse, 2) ^ std::rotl(inverse, 3) ^
            std::rotl(inverse, 4) ^ 0x63);
        tables.sbox[x] = s;

        const std::uint8_t twice = TimesX(s);
        const std::uint8_t thrice = static_cast<std::uint8_t>(twice ^ s);
        const std::uint32_t column = static_cast<std::uint32_t>(twice) |
                                     static_cast<std::uint32_t>(s) << 8 |
                                     static_cast<std::uint32_t>(s) << 16 |
                                     static_cast<std::uint32_t>(thrice) << 24;
        for (int row = 0; row < 4; ++row) {
            tables.round[row][x] = std::rotl(column, 8 * row);
            tables.last[row][x] = static_cast<std::uint32_t>(s) << (8 * row);
        }
    }

    std::uint8_t constant = 1;
    for (auto& roundConstant : tables.roundConstants) {
        roundConstant = constant;
        constant = TimesX(constant);
    }
    return tables;
}

}  // namespace aes_detail

inline constexpr AesTables kAesTables = aes_detail::BuildAesTables();
