// Test and bench support: protobuf messages written field by field, the way WeChat stores
// its contact blobs and session files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace protobuf_writer {

inline std::string Varint(std::uint64_t value)
{
    std::string out;
    do {
        std::uint8_t byte = value & 0x7F;
        value >>= 7;
        if (value) byte |= 0x80;
        out.push_back(static_cast<char>(byte));
    } while (value);
    return out;
}

// A length-delimited field (a string, bytes or a nested message).
inline std::string Field(std::uint64_t number, std::string_view payload)
{
    return Varint(number << 3 | 2) + Varint(payload.size()) + std::string(payload);
}

inline std::string VarintField(std::uint64_t number, std::uint64_t value)
{
    return Varint(number << 3) + Varint(value);
}

}  // namespace protobuf_writer
