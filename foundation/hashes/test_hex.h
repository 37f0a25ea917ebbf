// Hexadecimal text of bytes, for comparing digests and cipher text with published vectors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Writes two lower-case digits per byte, high nibble first, so 0x0f gives "0f".
inline std::string ToHex(const std::uint8_t* bytes, std::size_t size)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < size; ++i) {
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 0x0f];
    }
    return hex;
}

inline std::vector<std::uint8_t> FromHex(const std::string& hex)
{
    std::vector<std::uint8_t> bytes;
    // Reads digit pairs in order; an odd last digit has no partner and is ignored.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}
