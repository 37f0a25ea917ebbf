// How much of a "-wal" file is the log: its header and its frames from the first on, up to
// the first frame that no log writes (page number 0: the zeros of a file that was made
// longer, or left sparse) or that the file cuts short. Frames of earlier runs of the log
// lie right after the frames of the current run, so nothing past that frame belongs to it.
#pragma once

#include <cstddef>
#include <cstdint>

// The parts of SQLite's log format that both the copy and the reader of a log look at.
namespace wal_format {
inline constexpr std::uint32_t kMagicLittleEndian = 0x377f0682;
inline constexpr std::uint32_t kMagicBigEndian = 0x377f0683;
inline constexpr std::size_t kHeaderBytes = 32;
inline constexpr std::size_t kFrameHeaderBytes = 24;
}  // namespace wal_format

// The bytes of the open file that belong to the log; 0 when it has no log header.
std::uint64_t WalLogBytes(int fd);
