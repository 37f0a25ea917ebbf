#include "scan/scanmanager/core/wal_extent.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/binary/byte_reader.h"
#include "scan/scanmanager/core/scan_limits.h"

namespace {

constexpr std::uint32_t kMagicLittleEndian = 0x377f0682;
constexpr std::uint32_t kMagicBigEndian = 0x377f0683;
constexpr std::uint64_t kHeaderBytes = 32;
constexpr std::uint64_t kFrameHeaderBytes = 24;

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
    if ((magic != kMagicLittleEndian && magic != kMagicBigEndian) || pageSize < 512 || pageSize > 65536 ||
        (pageSize & (pageSize - 1)) != 0) {
        return 0;
    }
    const auto fileBytes = static_cast<std::uint64_t>(facts.st_size);
    const std::uint64_t frameBytes = kFrameHeaderBytes + pageSize;
    std::uint64_t frames = 0;
    std::uint32_t page = 0;
    while (frames < scan_limits::kMaxWalFrames && kHeaderBytes + (frames + 1) * frameBytes <= fileBytes &&
           ReadWord(fd, kHeaderBytes + frames * frameBytes, page) && page != 0) {
        ++frames;
    }
    return kHeaderBytes + frames * frameBytes;
}
