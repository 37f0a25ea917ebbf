// The one bounds-checked reader of the binary property-list parser. A read past the end
// returns 0 (or null) and sets an error flag that stays set.
#pragma once

#include <cstddef>
#include <cstdint>

class CfByteRange {
public:
    CfByteRange(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // A reader over the same bytes, positioned at the offset.
    CfByteRange At(uint64_t offset) const;

    uint8_t Byte();
    // An unsigned big-endian number of 1 to 8 bytes.
    uint64_t BigEndian(unsigned width);
    // The next count bytes, or null when fewer remain.
    const uint8_t* Bytes(uint64_t count);

    std::size_t Size() const { return size_; }
    bool ok() const { return ok_; }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
    bool ok_ = true;
};
