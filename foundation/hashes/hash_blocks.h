// The block buffering that MD5 and SHA-1 share: both hash 64-byte blocks, keep the message
// length in bits as two 32-bit halves (low half first) and pad to 56 bytes modulo 64 before
// an 8-byte length. Full blocks go to the compression straight from the caller's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr std::size_t kHashBlockSize = 64;

// Bytes of padding (0x80, then zeros) that bring the buffered length to 56 modulo 64.
inline std::size_t HashPaddingSize(const std::uint32_t bitCount[2])
{
    constexpr std::size_t kLengthOffset = kHashBlockSize - 8;
    const std::size_t buffered = (bitCount[0] >> 3) % kHashBlockSize;
    return buffered < kLengthOffset ? kLengthOffset - buffered
                                    : kHashBlockSize + kLengthOffset - buffered;
}

template <class CompressBlock>
void AbsorbHashBlocks(std::uint32_t bitCount[2], std::uint8_t buffer[kHashBlockSize],
                      const void* data, std::size_t size, CompressBlock compress)
{
    if (size == 0) return;  // data may then be null
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t buffered = (bitCount[0] >> 3) % kHashBlockSize;

    const std::uint64_t bits = (static_cast<std::uint64_t>(bitCount[1]) << 32 | bitCount[0]) +
                               (static_cast<std::uint64_t>(size) << 3);
    bitCount[0] = static_cast<std::uint32_t>(bits);
    bitCount[1] = static_cast<std::uint32_t>(bits >> 32);

    if (buffered != 0) {
        const std::size_t room = kHashBlockSize - buffered;
        const std::size_t take = size < room ? size : room;
        std::memcpy(buffer + buffered, bytes, take);
        bytes += take;
        size -= take;
        if (take < room) return;
        compress(buffer);
    }
    for (; size >= kHashBlockSize; bytes += kHashBlockSize, size -= kHashBlockSize) compress(bytes);
    if (size != 0) std::memcpy(buffer, bytes, size);
}
