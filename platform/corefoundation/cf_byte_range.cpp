/*
 * A cursor over a fixed byte buffer: At makes a new reader at an offset, and Bytes, Byte and
 * BigEndian advance it. The first failed read clears ok_, and every later read then fails too.
 */
#include "platform/corefoundation/cf_byte_range.h"

CfByteRange CfByteRange::At(uint64_t offset) const
{
    CfByteRange range(data_, size_);
    // An offset past the end yields a reader that has already failed; offset == size is valid but
    // empty.
    if (offset > size_) {
        range.ok_ = false;
        range.position_ = size_;
    } else {
        range.position_ = static_cast<std::size_t>(offset);
    }
    return range;
}

const uint8_t* CfByteRange::Bytes(uint64_t count)
{
    // Comparing against size_ - position_ avoids overflow in position_ + count.
    if (!ok_ || count > size_ - position_) {
        ok_ = false;
        return nullptr;
    }
    const uint8_t* bytes = data_ + position_;
    position_ += static_cast<std::size_t>(count);
    return bytes;
}

uint8_t CfByteRange::Byte()
{
    const uint8_t* byte = Bytes(1);
    return byte ? *byte : 0;
}

uint64_t CfByteRange::BigEndian(unsigned width)
{
    // Widths outside 1 to 8 fail the reader, as a uint64_t holds at most 8 bytes.
    if (width < 1 || width > 8) {
        ok_ = false;
        return 0;
    }
    const uint8_t* bytes = Bytes(width);
    if (!bytes) return 0;
    uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i) value = (value << 8) | bytes[i];
    return value;
}
