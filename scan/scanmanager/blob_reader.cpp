/*
 * Implements BlobReader's bounds checks: every read first asks Take for its bytes, and Take sets
 * the sticky failure flag when too few remain.
 */
#include "scan/scanmanager/blob_reader.h"

#include <algorithm>

bool BlobReader::Take(std::size_t count)
{
    // Compares count with the bytes left rather than adding it to position, so a huge count cannot
    // wrap around.
    if (failed_ || count > data_.size() - position_) {
        failed_ = true;
        return false;
    }
    return true;
}

std::uint8_t BlobReader::ReadByte()
{
    if (!Take(1)) return 0;
    return data_[position_++];
}

std::uint16_t BlobReader::ReadUint16Le()
{
    if (!Take(2)) return 0;
    const auto value = static_cast<std::uint16_t>(data_[position_] | data_[position_ + 1] << 8);
    position_ += 2;
    return value;
}

std::uint32_t BlobReader::ReadUint32Le()
{
    if (!Take(4)) return 0;
    std::uint32_t value = 0;
    // Little-endian: the bytes 01 02 03 04 give 0x04030201.
    for (int i = 3; i >= 0; --i) value = value << 8 | data_[position_ + static_cast<std::size_t>(i)];
    position_ += 4;
    return value;
}

std::uint64_t BlobReader::ReadVarint()
{
    std::uint64_t value = 0;
    // Seven bits per byte, low group first, and a clear top bit ends the value; for example, 0xAC
    // 0x02 gives 44 + 2 × 128 = 300.
    for (int shift = 0; shift < 70; shift += 7) {
        const std::uint8_t byte = ReadByte();
        if (failed_) return 0;
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return value;
    }
    failed_ = true;  // more than ten bytes: not a varint
    return 0;
}

std::span<const std::uint8_t> BlobReader::ReadBytes(std::size_t count)
{
    if (!Take(count)) return {};
    const auto bytes = data_.subspan(position_, count);
    position_ += count;
    return bytes;
}

bool BlobReader::SkipPast(std::string_view pattern)
{
    if (failed_ || pattern.empty()) return false;
    const auto rest = data_.subspan(position_);
    // Each byte is compared as an unsigned value against the pattern's chars.
    const auto found = std::search(rest.begin(), rest.end(), pattern.begin(), pattern.end(),
                                   [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
    if (found == rest.end()) return false;
    position_ += static_cast<std::size_t>(found - rest.begin()) + pattern.size();
    return true;
}
