// The one bounds-checked reader for binary structures taken from a backup.
//
// A read past the end yields zero or an empty span and sets an error flag that stays set,
// so a parser reads on and checks ok() once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t Remaining() const { return bytes_.size() - position_; }
    bool ok() const { return ok_; }

    // The next `count` bytes; empty (and the flag set) when fewer remain.
    std::span<const std::uint8_t> ReadBytes(std::size_t count);
    std::uint32_t ReadBigEndian32();

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    bool ok_ = true;
};

// The first four bytes as a big-endian number; 0 for fewer than four bytes.
std::uint32_t BigEndian32(std::span<const std::uint8_t> bytes);
// The first four bytes as a little-endian number; 0 for fewer than four bytes.
std::uint32_t LittleEndian32(std::span<const std::uint8_t> bytes);
