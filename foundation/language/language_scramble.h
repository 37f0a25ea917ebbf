// The scramble of language-file section streams, shared by the reader and by the tool that
// writes the files, so both always use the same mask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Fixed format constant; its upper 16 bits must stay zero so that only the first UTF-16
// unit of every pair of units changes.
inline constexpr std::uint32_t kLanguageScrambleMask = 0x00005A3Cu;
static_assert((kLanguageScrambleMask >> 16) == 0, "upper half of the mask must be zero");

// XORs every complete little-endian 32-bit word k with 4k + 4 < size with the mask: the last
// word (or the 1 to 3 trailing bytes) stays plain, so a stream of 4 bytes or less is plain.
// Applying it twice restores the bytes.
inline void ScrambleLanguageStream(std::span<std::uint8_t> bytes)
{
    for (std::size_t offset = 0; offset + 4 < bytes.size(); offset += 4) {
        bytes[offset] ^= static_cast<std::uint8_t>(kLanguageScrambleMask & 0xFF);
        bytes[offset + 1] ^= static_cast<std::uint8_t>((kLanguageScrambleMask >> 8) & 0xFF);
        // The upper two bytes of the mask are zero and leave bytes 2 and 3 as they are.
    }
}
