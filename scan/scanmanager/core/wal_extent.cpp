/*
 * Measures how much of an open -wal file is the current log. It reads the header's magic and page
 * size with pread, and returns 0 if either is invalid. It then walks the frames in batches that
 * grow from one frame. The walk stops at the first frame whose page number is 0, at a short read,
 * or after scan_limits::kMaxWalFrames frames.
 */
#include "scan/scanmanager/core/wal_extent.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <span>
#include <vector>

#include "platform/binary/byte_reader.h"
#include "scan/scanmanager/core/scan_limits.h"

namespace {

using wal_format::kFrameHeaderBytes;
using wal_format::kHeaderBytes;
using wal_format::kMagicBigEndian;
using wal_format::kMagicLittleEndian;
// Bounds one batch: a 4096-byte page makes a frame of 4120 bytes, so a batch holds at most 254
// frames.
constexpr std::uint64_t kMaxBatchBytes = 1 << 20;

// Decodes the big-endian word at the offset; false on an error or a short read, leaving word as it
// was.
bool ReadWord(int fd, std::uint64_t offset, std::uint32_t& word)
{
    std::uint8_t bytes[4];
    if (::pread(fd, bytes, sizeof bytes, static_cast<off_t>(offset)) != static_cast<ssize_t>(sizeof bytes)) return false;
    word = BigEndian32(bytes);
    return true;
}

}  // namespace

std::uint64_t WalLogBytes(int fd)
{
    struct stat facts {};
    std::uint32_t magic = 0;
    std::uint32_t pageSize = 0;
    if (::fstat(fd, &facts) != 0 || !ReadWord(fd, 0, magic) || !ReadWord(fd, 8, pageSize)) return 0;
    // A page size must be a power of two from 512 to 65536; any other value means this is no log
    // header.
    if ((magic != kMagicLittleEndian && magic != kMagicBigEndian) || pageSize < 512 || pageSize > 65536 ||
        (pageSize & (pageSize - 1)) != 0) {
        return 0;
    }
    const auto fileBytes = static_cast<std::uint64_t>(facts.st_size);
    const std::uint64_t frameBytes = kFrameHeaderBytes + pageSize;
    // Only whole frames count: 32 + 3 * 4120 + 100 bytes gives 3 frames.
    const std::uint64_t fileFrames = fileBytes < kHeaderBytes ? 0
                                     : std::min<std::uint64_t>((fileBytes - kHeaderBytes) / frameBytes,
                                                               scan_limits::kMaxWalFrames);
    // Frames are read in batches that double up to a bound: a long log takes few reads, and
    // a short one followed by a long run of zeros is read little further than its end.
    const std::uint64_t maxBatch = std::max<std::uint64_t>(1, kMaxBatchBytes / frameBytes);
    std::vector<std::uint8_t> batch;
    std::uint64_t frames = 0;
    for (std::uint64_t batchFrames = 1; frames < fileFrames; batchFrames = std::min(2 * batchFrames, maxBatch)) {
        const std::uint64_t count = std::min(batchFrames, fileFrames - frames);
        batch.resize(static_cast<std::size_t>(count * frameBytes));
        const auto offset = static_cast<off_t>(kHeaderBytes + frames * frameBytes);
        const ssize_t got = ::pread(fd, batch.data(), batch.size(), offset);
        // A failed read counts no frames, and a partial one only its whole frames, so the walk
        // ends after this batch.
        const std::uint64_t whole = got < 0 ? 0 : static_cast<std::uint64_t>(got) / frameBytes;
        for (std::uint64_t i = 0; i < whole; ++i) {
            // A frame header's first word is its page number.
            if (BigEndian32(std::span<const std::uint8_t>(batch).subspan(i * frameBytes)) == 0) {
                return kHeaderBytes + (frames + i) * frameBytes;
            }
        }
        frames += whole;
        // A short read means the file ends earlier than fstat said, so the frames read so far are
        // the log.
        if (whole < count) break;
    }
    return kHeaderBytes + frames * frameBytes;
}
