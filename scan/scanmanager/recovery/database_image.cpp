/*
 * Opens a database copy and its -wal copy and serves pages either from the newest committed log
 * frame or from the file. Open calls ReadHeader, which takes the page size and reserved bytes from
 * the header. It then indexes the log through WalIndex::Read before choosing the page count,
 * because the log's last commit outranks the header. Finally it reads the newest page 1 for the
 * freelist head and the text encoding. Page reads go through ReadFileBytes or ReadFileRun, which
 * add to the atomic byte counter that BytesRead reports.
 */
#include "scan/scanmanager/recovery/database_image.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/binary/byte_reader.h"
#include "platform/files/regular_file.h"
#include "scan/scanmanager/core/backup_file.h"
#include "scan/scanmanager/core/scan_limits.h"
#include "scan/scanmanager/recovery/page_file.h"

namespace {

constexpr char kMagic[] = "SQLite format 3";  // with its zero: the file's first 16 bytes
constexpr std::size_t kDatabaseHeaderBytes = 100;
constexpr std::uint32_t kMinUsableSize = 480;  // SQLite refuses files with less
// The WAL header stores the page size at bytes 8 to 11.
constexpr std::size_t kLogPageSizeOffset = 8;

bool IsPageSize(std::uint32_t size)
{
    // size & (size − 1) clears the lowest set bit, so the result is zero only for a power of two.
    // For example, 4096 & 4095 = 0, while 3000 & 2999 ≠ 0.
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

}  // namespace

ScanStatus DatabaseImage::Open(const std::string& path, std::size_t workers, const ScanSink& sink,
                               std::unique_ptr<DatabaseImage>& image)
{
    // Cleared first, so any failure leaves the caller with no image.
    image.reset();
    std::unique_ptr<DatabaseImage> opened(new DatabaseImage());
    // The scan's own copies, opened as any outside file: regular files only, no link.
    OpenRegularFile(path, opened->file_);
    struct stat facts {};
    if (!opened->file_ || fstat(opened->file_.get(), &facts) != 0) {
        return ScanStatus::Failure(ScanStatus::NotADatabase, path + ": cannot open");
    }
    opened->fileBytes_ = static_cast<std::uint64_t>(facts.st_size);
    opened->files_.push_back(path);
    // A missing log is no error; only a log that opens is listed in files_.
    OpenRegularFile(path + "-wal", opened->log_);
    if (opened->log_) opened->files_.push_back(path + "-wal");
    if (ScanStatus status = opened->ReadHeader(workers, sink); !status.ok()) return status;
    image = std::move(opened);
    return ScanStatus::Success();
}

ScanStatus DatabaseImage::ReadHeader(std::size_t workers, const ScanSink& sink)
{
    // The page size comes from the file's header, or from the log's when the file is too
    // short to have one (a database that so far lives in its log only).
    std::uint8_t header[kDatabaseHeaderBytes] = {};
    // The header is read only when the file is at least 100 bytes long, and it counts only if the
    // 16 magic bytes match.
    const bool fileHasHeader = fileBytes_ >= kDatabaseHeaderBytes &&
                               ReadAt(file_.get(), header, kDatabaseHeaderBytes, 0) &&
                               std::memcmp(header, kMagic, sizeof kMagic) == 0;
    if (fileHasHeader) {
        bytesRead_ += kDatabaseHeaderBytes;
        ByteReader reader = ByteReader(header).At(16);
        const std::uint32_t size = reader.U16();
        // The 2-byte field at offset 16 cannot hold 65536, so a stored 1 stands for it.
        pageSize_ = size == 1 ? 65536 : size;
    } else if (log_) {
        std::uint8_t logSize[4];
        // If this read fails, pageSize_ stays 0 and the IsPageSize check below fails.
        if (ReadAt(log_.get(), logSize, sizeof logSize, kLogPageSizeOffset)) pageSize_ = BigEndian32(logSize);
    }
    if (!IsPageSize(pageSize_)) return ScanStatus::Failure(ScanStatus::NotADatabase, "no SQLite page size");
    // Byte 20 holds the reserved bytes per page. For example, a page size of 4096 with 8 reserved
    // bytes gives a usable size of 4088.
    usableSize_ = pageSize_ - header[20];
    if (usableSize_ < kMinUsableSize) return ScanStatus::Failure(ScanStatus::NotADatabase, "reserved bytes fill the page");

    if (log_) {
        std::uint64_t logBytes = 0;
        const ScanStatus status = WalIndex::Read(log_.get(), pageSize_, usableSize_, workers, sink, wal_, logBytes);
        // The log's bytes are counted even when indexing fails.
        bytesRead_ += logBytes;
        if (!status.ok()) return status;
    }
    // The page count: the last commit's in the log, else the header's while it is valid
    // (its "version valid for" equals the change counter) and the file holds that many.
    const std::uint64_t filePages = fileBytes_ / pageSize_;
    // The default is the whole pages the file holds. For example, 10000 bytes at 4096 bytes per
    // page gives 2.
    std::uint64_t pages = filePages;
    if (wal_.CommittedPageCount()) {
        pages = *wal_.CommittedPageCount();
    } else if (fileHasHeader) {
        ByteReader reader(header);
        const std::uint32_t changeCounter = reader.At(24).U32();
        const std::uint32_t headerPages = reader.At(28).U32();
        const std::uint32_t validFor = reader.At(92).U32();
        // The header's count is used only while it is valid, and it is clamped to the pages the
        // file actually holds.
        if (headerPages != 0 && validFor == changeCounter) pages = std::min<std::uint64_t>(headerPages, filePages);
    }
    pageCount_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(pages, scan_limits::kMaxRecoveryPages));

    // The newest page 1 has the newest freelist head and the text encoding.
    std::vector<std::uint8_t> first;
    // A page 1 that cannot be read is no error. The image opens with no freelist head and UTF-8.
    if (pageCount_ == 0 || !ReadCurrent(1, first) || first.size() < kDatabaseHeaderBytes) return ScanStatus::Success();
    ByteReader reader(first);
    freelistTrunk_ = reader.At(32).U32();
    const std::uint32_t encoding = reader.At(56).U32();
    // Only 2 and 3, the two UTF-16 byte orders, change the UTF-8 default.
    if (encoding == 2 || encoding == 3) encoding_ = static_cast<TextEncoding>(encoding);
    return ScanStatus::Success();
}

std::optional<std::uint32_t> DatabaseImage::NewestFrame(std::uint32_t page) const
{
    const auto* frames = wal_.FramesOf(page);
    if (!frames) return std::nullopt;
    // FrameAsOf's upper_bound relies on the frames rising, so back() is the newest.
    return frames->back();
}

bool DatabaseImage::ReadFileBytes(int fd, std::uint64_t offset, std::vector<std::uint8_t>& bytes)
{
    bytes.resize(pageSize_);
    if (!ReadAt(fd, bytes.data(), pageSize_, offset)) return false;
    // Counted only after a successful read.
    bytesRead_ += pageSize_;
    return true;
}

bool DatabaseImage::ReadCurrent(std::uint32_t page, std::vector<std::uint8_t>& bytes)
{
    // Pages beyond the count as the database now reads are refused, even when the file holds them.
    if (page == 0 || page > pageCount_) return false;
    if (const auto frame = NewestFrame(page)) return ReadFrame(*frame, bytes);
    return ReadFromFile(page, bytes);
}

bool DatabaseImage::ReadFromFile(std::uint32_t page, std::vector<std::uint8_t>& bytes)
{
    // The page must lie whole in the file. For example, page 3 at 4096 bytes per page needs 12288
    // bytes.
    if (page == 0 || std::uint64_t{page} * pageSize_ > fileBytes_) return false;
    return ReadFileBytes(file_.get(), std::uint64_t{page - 1} * pageSize_, bytes);
}

bool DatabaseImage::ReadFrame(std::uint32_t frame, std::vector<std::uint8_t>& bytes)
{
    if (!log_) return false;
    return ReadFileBytes(log_.get(), wal_.PageOffset(frame), bytes);
}

std::optional<std::uint32_t> DatabaseImage::FrameAsOf(std::uint32_t page, std::optional<std::uint32_t> asOf) const
{
    if (!asOf) return std::nullopt;
    const auto* frames = wal_.FramesOf(page);
    if (!frames) return std::nullopt;
    // The frame just before the first frame past asOf is the newest at or before asOf. For frames
    // {3,7,12}, asOf 10 gives 7, and asOf 2 gives none, so the file is read.
    const auto after = std::upper_bound(frames->begin(), frames->end(), *asOf);
    if (after == frames->begin()) return std::nullopt;
    return *(after - 1);
}

bool DatabaseImage::ReadAsOf(std::uint32_t page, std::optional<std::uint32_t> asOf, std::vector<std::uint8_t>& bytes)
{
    if (const auto frame = FrameAsOf(page, asOf)) return ReadFrame(*frame, bytes);
    return ReadFromFile(page, bytes);
}

std::size_t DatabaseImage::ReadFileRun(std::uint32_t first, std::size_t count, std::vector<std::uint8_t>& bytes)
{
    if (first == 0) return 0;
    const std::uint64_t filePages = fileBytes_ / pageSize_;
    if (first > filePages) return 0;
    // For example, with 10 pages in the file, first 8 and count 5 gives 3.
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, filePages - first + 1));
    bytes.resize(count * pageSize_);
    // A failed read returns 0 even though bytes was already resized.
    if (!ReadAt(file_.get(), bytes.data(), bytes.size(), std::uint64_t{first - 1} * pageSize_)) return 0;
    bytesRead_ += bytes.size();
    return count;
}
