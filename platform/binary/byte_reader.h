// The one bounds-checked reader for binary input: property lists, keybags, message blobs,
// HEIF boxes, picture headers.
//
// A read past the end yields 0 (or an empty span) and sets a failure flag that stays set;
// a failed reader is at its end. So a parser reads its fields straight on and checks ok()
// once. Plain U16/U32/U64 are big-endian (network order, the order of most containers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

class ByteReader {
public:
    ByteReader() = default;
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool ok() const { return !failed_; }
    void Fail() { failed_ = true; }
    // A reader over the same bytes at the offset; failed when the offset lies past the end.
    ByteReader At(std::uint64_t offset) const;
    std::size_t Size() const { return bytes_.size(); }
    std::size_t Position() const { return position_; }
    // 0 once failed.
    std::size_t Remaining() const { return failed_ ? 0 : bytes_.size() - position_; }
    bool AtEnd() const { return Remaining() == 0; }

    std::uint8_t U8();
    std::uint16_t U16();
    std::uint32_t U32();
    std::uint64_t U64();
    std::uint16_t U16Le();
    std::uint32_t U32Le();
    // A big-endian number of 0 to 8 bytes (0 bytes read as 0); a wider one fails.
    std::uint64_t UIntOfSize(unsigned bytes);
    // A base-128 varint of at most 10 bytes, low groups first.
    std::uint64_t Varint();

    // The next count bytes; empty (and failed) when fewer remain.
    std::span<const std::uint8_t> Bytes(std::uint64_t count);
    // A reader over the next count bytes.
    ByteReader Sub(std::uint64_t count) { return ByteReader(Bytes(count)); }
    void Skip(std::uint64_t count) { Bytes(count); }
    // Whether the next bytes are the expected ones; they are read either way.
    bool Matches(std::span<const std::uint8_t> expected);
    // The next byte without reading it; 0 at the end (not a failure).
    std::uint8_t Peek() const { return AtEnd() ? 0 : bytes_[position_]; }
    // Moves past the first occurrence of the pattern at or after the position; false (and
    // nothing moved, no failure) when it does not occur.
    bool SkipPast(std::string_view pattern);

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    bool failed_ = false;
};

// The readers every parser calls per byte stay inline.

inline ByteReader ByteReader::At(std::uint64_t offset) const
{
    ByteReader reader(bytes_);
    if (offset > bytes_.size()) {
        reader.failed_ = true;
    } else {
        reader.position_ = static_cast<std::size_t>(offset);
    }
    return reader;
}

inline std::span<const std::uint8_t> ByteReader::Bytes(std::uint64_t count)
{
    if (count > Remaining()) {
        failed_ = true;
        return {};
    }
    const auto bytes = bytes_.subspan(position_, static_cast<std::size_t>(count));
    position_ += bytes.size();
    return bytes;
}

inline std::uint8_t ByteReader::U8()
{
    if (Remaining() < 1) {
        failed_ = true;
        return 0;
    }
    return bytes_[position_++];
}

inline std::uint64_t ByteReader::UIntOfSize(unsigned bytes)
{
    if (bytes > 8) {
        failed_ = true;
        return 0;
    }
    std::uint64_t value = 0;
    for (const std::uint8_t byte : Bytes(bytes)) value = value << 8 | byte;
    return value;
}

inline std::uint16_t ByteReader::U16() { return static_cast<std::uint16_t>(UIntOfSize(2)); }
inline std::uint32_t ByteReader::U32() { return static_cast<std::uint32_t>(UIntOfSize(4)); }

// The first four bytes as a number; 0 for fewer than four bytes.
std::uint32_t BigEndian32(std::span<const std::uint8_t> bytes);
std::uint32_t LittleEndian32(std::span<const std::uint8_t> bytes);
