#include "scan/scanmanager/recovery/wal_index.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#include "platform/binary/byte_reader.h"
#include "scan/scanmanager/core/scan_context.h"
#include "scan/scanmanager/core/scan_limits.h"
#include "scan/scanmanager/core/wal_extent.h"
#include "scan/scanmanager/recovery/btree_page.h"
#include "scan/scanmanager/recovery/page_file.h"
#include "scan/scanmanager/recovery/work_items.h"

namespace {

using wal_format::kFrameHeaderBytes;
using wal_format::kHeaderBytes;
using wal_format::kMagicBigEndian;
using wal_format::kMagicLittleEndian;
constexpr std::uint32_t kFormatVersion = 3007000;
constexpr std::size_t kHeaderChecksummed = 24;
constexpr std::size_t kFrameHeaderChecksummed = 8;
constexpr std::size_t kReadChunkBytes = 1 << 20;
// Chunks each thread reads before the frames read are followed in order.
constexpr std::size_t kChunksPerThread = 4;

struct Checksum {
    std::uint32_t s0 = 0;
    std::uint32_t s1 = 0;
    bool operator==(const Checksum&) const = default;
};

// SQLite's log checksum: pairs of 32-bit words in the byte order the magic names, summed
// into two running totals. size is a multiple of 8.
template <bool kSwap>
void AddWords(const std::uint8_t* bytes, std::size_t size, Checksum& sum)
{
    std::uint32_t s0 = sum.s0;
    std::uint32_t s1 = sum.s1;
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        std::uint32_t x0;
        std::uint32_t x1;
        std::memcpy(&x0, bytes + i, 4);
        std::memcpy(&x1, bytes + i + 4, 4);
        if constexpr (kSwap) {
            x0 = __builtin_bswap32(x0);
            x1 = __builtin_bswap32(x1);
        }
        s0 += x0 + s1;
        s1 += x1 + s0;
    }
    sum = {s0, s1};
}

void AddChecksum(bool bigEndian, const std::uint8_t* bytes, std::size_t size, Checksum& sum)
{
    // one loop per byte order: the whole log passes through it
    if (bigEndian != (std::endian::native == std::endian::big)) {
        AddWords<true>(bytes, size, sum);
    } else {
        AddWords<false>(bytes, size, sum);
    }
}

struct FrameHeader {
    std::uint32_t page = 0;
    std::uint32_t commitPageCount = 0;
    std::uint32_t salt1 = 0;
    std::uint32_t salt2 = 0;
    Checksum stored;

    bool SameSalts(const FrameHeader& other) const { return salt1 == other.salt1 && salt2 == other.salt2; }
};

FrameHeader ReadFrameHeader(std::span<const std::uint8_t> bytes)
{
    ByteReader reader(bytes);
    FrameHeader header;
    header.page = reader.U32();
    header.commitPageCount = reader.U32();
    header.salt1 = reader.U32();
    header.salt2 = reader.U32();
    header.stored.s0 = reader.U32();
    header.stored.s1 = reader.U32();
    return header;
}

// What a frame says of itself, found by whichever thread read it.
struct FrameFacts {
    FrameHeader header;
    bool holdsIndex = false;
    // its checksum follows from the one stored in the frame before it (the log header's,
    // for the first frame)
    bool follows = false;
};

Checksum FrameChecksum(bool bigEndian, Checksum seed, const std::uint8_t* frame, std::size_t pageSize)
{
    AddChecksum(bigEndian, frame, kFrameHeaderChecksummed, seed);
    AddChecksum(bigEndian, frame + kFrameHeaderBytes, pageSize, seed);
    return seed;
}

}  // namespace

std::uint64_t WalIndex::PageOffset(std::uint32_t frame) const
{
    return kHeaderBytes + std::uint64_t{frame} * frameBytes_ + kFrameHeaderBytes;
}

const std::vector<std::uint32_t>* WalIndex::FramesOf(std::uint32_t page) const
{
    const auto found = framesOfPage_.find(page);
    return found == framesOfPage_.end() ? nullptr : &found->second;
}

ScanStatus WalIndex::Read(int fd, std::uint32_t pageSize, std::uint32_t usableSize, std::size_t workers,
                          const ScanSink& sink, WalIndex& index, std::uint64_t& bytesRead)
{
    index = WalIndex{};
    struct stat facts {};
    if (fstat(fd, &facts) != 0) return ScanStatus::Failure(ScanStatus::Damaged, "-wal: cannot read its size");
    const auto fileBytes = static_cast<std::uint64_t>(facts.st_size);
    if (fileBytes < kHeaderBytes) return ScanStatus::Success();  // an empty log is normal

    std::uint8_t headerBytes[kHeaderBytes];
    if (!ReadAt(fd, headerBytes, kHeaderBytes, 0)) return ScanStatus::Failure(ScanStatus::Damaged, "-wal: header unreadable");
    bytesRead += kHeaderBytes;
    ByteReader reader(headerBytes);
    const std::uint32_t magic = reader.U32();
    const std::uint32_t version = reader.U32();
    const std::uint32_t logPageSize = reader.U32();
    reader.Skip(4);  // checkpoint sequence
    FrameHeader current;
    current.salt1 = reader.U32();
    current.salt2 = reader.U32();
    const Checksum headerStored{reader.U32(), reader.U32()};
    // Without a known byte order or with pages of another size no frame can be read.
    if ((magic != kMagicLittleEndian && magic != kMagicBigEndian) || logPageSize != pageSize) {
        return ScanStatus::Success();
    }
    const bool bigEndian = magic == kMagicBigEndian;
    Checksum headerSum;
    AddChecksum(bigEndian, headerBytes, kHeaderChecksummed, headerSum);
    const bool headerValid = version == kFormatVersion && headerSum == headerStored;

    index.frameBytes_ = static_cast<std::uint32_t>(kFrameHeaderBytes + pageSize);
    // Only the frames that belong to the log, up to the first that no log writes (page 0):
    // they are followed up to there. A file that ends in such a frame (one made longer) is
    // measured first, so that its zeros are not read.
    std::uint64_t frameCount =
        std::min<std::uint64_t>((fileBytes - kHeaderBytes) / index.frameBytes_, scan_limits::kMaxWalFrames);
    std::uint8_t lastPage[4];
    const std::uint64_t lastFrame = kHeaderBytes + (frameCount - 1) * index.frameBytes_;
    if (frameCount != 0 && (!ReadAt(fd, lastPage, sizeof lastPage, lastFrame) || BigEndian32(lastPage) == 0)) {
        const std::uint64_t logBytes = std::min(fileBytes, WalLogBytes(fd));
        frameCount = logBytes < kHeaderBytes ? 0 : (logBytes - kHeaderBytes) / index.frameBytes_;
    }
    index.framePages_.assign(static_cast<std::size_t>(frameCount), 0);
    index.holdsIndex_.assign(static_cast<std::size_t>(frameCount), false);

    // The frames are read and checked by the threads a window of chunks at a time (a frame's
    // checksum follows from the one stored in the frame before it), then followed in order.
    const std::size_t framesPerChunk = std::max<std::size_t>(1, kReadChunkBytes / index.frameBytes_);
    const std::uint64_t chunks = (frameCount + framesPerChunk - 1) / framesPerChunk;
    const std::size_t window = std::max<std::size_t>(1, workers) * kChunksPerThread;
    std::vector<FrameFacts> windowFrames(window * framesPerChunk);
    std::vector<std::vector<std::uint8_t>> buffers(std::max<std::size_t>(1, workers));
    std::vector<char> unreadable(window);
    std::atomic<std::uint64_t> read = 0;
    bool inRun = headerValid;  // still inside the unbroken run of the current log
    std::optional<std::uint32_t> lastCommit;
    std::optional<FrameHeader> previous;
    bool logEnded = false;
    for (std::uint64_t firstChunk = 0; firstChunk < chunks && !logEnded; firstChunk += window) {
        const auto inWindow = static_cast<std::size_t>(std::min<std::uint64_t>(window, chunks - firstChunk));
        std::fill(unreadable.begin(), unreadable.end(), 0);
        ForEachItem(
            inWindow, buffers.size(),
            [&](std::size_t worker, std::size_t item) {
                const std::uint64_t first = (firstChunk + item) * framesPerChunk;
                const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(framesPerChunk, frameCount - first));
                std::vector<std::uint8_t>& chunk = buffers[worker];
                chunk.resize(count * index.frameBytes_);
                Checksum seed = headerStored;
                std::uint8_t before[kFrameHeaderBytes];
                const std::uint64_t offset = kHeaderBytes + first * index.frameBytes_;
                if ((first != 0 && !ReadAt(fd, before, kFrameHeaderBytes, offset - index.frameBytes_)) ||
                    !ReadAt(fd, chunk.data(), chunk.size(), offset)) {
                    unreadable[item] = 1;
                    return;
                }
                if (first != 0) seed = ReadFrameHeader({before, kFrameHeaderBytes}).stored;
                read += chunk.size() + (first != 0 ? kFrameHeaderBytes : 0);
                for (std::size_t k = 0; k < count; ++k) {
                    const std::uint8_t* bytes = chunk.data() + k * index.frameBytes_;
                    FrameFacts& frame = windowFrames[item * framesPerChunk + k];
                    frame.header = ReadFrameHeader({bytes, kFrameHeaderBytes});
                    const auto parsed = BTreePage::Parse({bytes + kFrameHeaderBytes, pageSize},
                                                         frame.header.page == 1 ? 100 : 0, usableSize);
                    frame.holdsIndex = parsed && (parsed->Type() == PageType::IndexLeaf ||
                                                  parsed->Type() == PageType::IndexInterior);
                    frame.follows = FrameChecksum(bigEndian, seed, bytes, pageSize) == frame.header.stored;
                    seed = frame.header.stored;
                }
            },
            [&sink] { return sink.StopRequested(); });
        if (sink.StopRequested()) {
            bytesRead += read;
            return ScanStatus::Failure(ScanStatus::Stopped, "stopped");
        }
        for (std::size_t item = 0; item < inWindow && !logEnded; ++item) {
            const std::uint64_t first = (firstChunk + item) * framesPerChunk;
            if (unreadable[item]) {
                bytesRead += read;
                return ScanStatus::Failure(ScanStatus::Damaged, "-wal: frame " + std::to_string(first) + " unreadable");
            }
            const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(framesPerChunk, frameCount - first));
            for (std::size_t k = 0; k < count; ++k) {
                const auto frame = static_cast<std::uint32_t>(first + k);
                const FrameFacts& frameFacts = windowFrames[item * framesPerChunk + k];
                const FrameHeader& header = frameFacts.header;
                if (header.page == 0) {
                    logEnded = true;
                    break;
                }
                index.framePages_[frame] = header.page;
                index.holdsIndex_[frame] = frameFacts.holdsIndex;
                if (inRun) {
                    inRun = header.SameSalts(current) && frameFacts.follows;
                    if (inRun && header.commitPageCount != 0) {
                        lastCommit = frame;
                        index.committedPageCount_ = header.commitPageCount;
                    }
                }
                // A frame of an earlier run: its checksum continues the one of the frame
                // before it when both belong to that run.
                if (!inRun && !(headerValid && header.SameSalts(current)) && previous &&
                    previous->SameSalts(header) && frameFacts.follows) {
                    index.staleFrames_.push_back(frame);
                }
                previous = header;
            }
        }
    }
    bytesRead += read;
    index.committedFrames_ = lastCommit ? *lastCommit + 1 : 0;
    for (std::uint32_t frame = 0; frame < index.committedFrames_; ++frame) {
        index.framesOfPage_[index.framePages_[frame]].push_back(frame);
    }
    return ScanStatus::Success();
}
