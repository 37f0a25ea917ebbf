/*
 * Implements the sticky-error reader and the two four-byte integer decoders.
 */
#include "backup/byte_reader.h"

std::span<const std::uint8_t> ByteReader::ReadBytes(std::size_t count)
{
    // Once ok_ is false every later read fails, even one of zero bytes, so a parser can check once
    // at the end.
    if (!ok_ || count > Remaining()) {
        ok_ = false;
        return {};
    }
    const auto bytes = bytes_.subspan(position_, count);
    position_ += count;
    return bytes;
}

std::uint32_t ByteReader::ReadBigEndian32()
{
    return BigEndian32(ReadBytes(4));
}

std::uint32_t BigEndian32(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 4)
        return 0;
    // e.g. bytes 01 02 03 04 give 0x01020304.
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
}

std::uint32_t LittleEndian32(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 4)
        return 0;
    return std::uint32_t{bytes[3]} << 24 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[0]};
}
