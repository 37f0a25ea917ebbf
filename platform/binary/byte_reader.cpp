/*
 * Out-of-line reads of ByteReader, built on the header's Bytes, U8 and UIntOfSize. A short read
 * therefore returns 0 or an empty span and sets failed_, after which Remaining reports 0. The free
 * BigEndian32 and LittleEndian32 compose four bytes and give 0 for shorter spans.
 */
#include "platform/binary/byte_reader.h"

#include <algorithm>

std::uint64_t ByteReader::U64()
{
    return UIntOfSize(8);
}

std::uint16_t ByteReader::U16Le()
{
    const auto bytes = Bytes(2);
    // An empty span from a failed Bytes gives 0. Bytes {0x12, 0x34} give 0x3412.
    return bytes.empty() ? 0 : static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

std::uint32_t ByteReader::U32Le()
{
    return LittleEndian32(Bytes(4));
}

std::uint64_t ByteReader::Varint()
{
    std::uint64_t value = 0;
    // Shifts 0, 7, …, 63: ten groups cover 64 bits. For example 0x96, 0x01 gives 0x16 | 1 << 7 =
    // 150.
    for (int shift = 0; shift < 70; shift += 7) {
        const std::uint8_t byte = U8();
        if (failed_) return 0;
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return value;
    }
    // A tenth byte that still has its high bit set ends the loop here.
    failed_ = true;  // more than ten bytes: not a varint
    return 0;
}

bool ByteReader::Matches(std::span<const std::uint8_t> expected)
{
    const auto bytes = Bytes(expected.size());
    // The bytes are consumed even on a mismatch. On short input the span is empty and ok() is
    // false.
    return ok() && std::equal(expected.begin(), expected.end(), bytes.begin(), bytes.end());
}

bool ByteReader::SkipPast(std::string_view pattern)
{
    if (failed_ || pattern.empty()) return false;
    const auto rest = bytes_.subspan(position_);
    const auto found = std::search(rest.begin(), rest.end(), pattern.begin(), pattern.end(),
                                   [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
    if (found == rest.end()) return false;
    // Moves to just past the match: in "abcNSxy", "NS" is found at 3, so the position becomes 5.
    position_ += static_cast<std::size_t>(found - rest.begin()) + pattern.size();
    return true;
}

std::uint32_t BigEndian32(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 4) return 0;
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

std::uint32_t LittleEndian32(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 4) return 0;
    return std::uint32_t{bytes[3]} << 24 | std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[1]} << 8 | bytes[0];
}
