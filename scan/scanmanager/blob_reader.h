// Bounds-checked reading of a byte blob: every binary decoder of the scan library reads
// through it. A read past the end returns 0 (or an empty span) and sets a flag that stays
// set, so a decoder reads straight on and checks ok() once at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

class BlobReader {
public:
    explicit BlobReader(std::span<const std::uint8_t> data) : data_(data) {}

    bool ok() const { return !failed_; }
    bool AtEnd() const { return position_ >= data_.size(); }
    std::size_t Remaining() const { return failed_ ? 0 : data_.size() - position_; }

    std::uint8_t ReadByte();
    std::uint16_t ReadUint16Le();
    std::uint32_t ReadUint32Le();
    // Protobuf base-128 varint of at most 10 bytes.
    std::uint64_t ReadVarint();
    // The next count bytes; an empty span and the error flag when fewer remain.
    std::span<const std::uint8_t> ReadBytes(std::size_t count);
    void Skip(std::size_t count) { ReadBytes(count); }
    // The next byte without consuming it; 0 at the end (no error).
    std::uint8_t PeekByte() const { return AtEnd() || failed_ ? 0 : data_[position_]; }

    // Moves to the first occurrence of the pattern at or after the position and past it;
    // false (position unchanged, no error) when it does not occur.
    bool SkipPast(std::string_view pattern);

private:
    bool Take(std::size_t count);

    std::span<const std::uint8_t> data_;
    std::size_t position_ = 0;
    bool failed_ = false;
};
