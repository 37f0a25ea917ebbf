// A database copy and its -wal copy read as pages, one page at a time: the facts of the
// database header, and each page as the database reads it now (its newest committed frame,
// else the file), as the file holds it, or as one frame holds it. The reads may come from
// several threads at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/unique_fd.h"
#include "scan/scanmanager/core/scan_status.h"
#include "scan/scanmanager/recovery/sqlite_record.h"
#include "scan/scanmanager/recovery/wal_index.h"

class DatabaseImage {
public:
    // Opens the file and, when it is there, the "-wal" beside it, whose frames `workers`
    // threads check until the sink asks to stop.
    static ScanStatus Open(const std::string& path, std::size_t workers, const ScanSink& sink,
                           std::unique_ptr<DatabaseImage>& image);

    std::uint32_t PageSize() const { return pageSize_; }
    // The page bytes that hold content (the page size less the reserved bytes).
    std::uint32_t UsableSize() const { return usableSize_; }
    // Pages of the database as it reads now.
    std::uint32_t PageCount() const { return pageCount_; }
    TextEncoding Encoding() const { return encoding_; }
    std::uint32_t FirstFreelistTrunk() const { return freelistTrunk_; }
    const WalIndex& Wal() const { return wal_; }
    // The newest committed frame of the page; nullopt when the file holds its newest version.
    std::optional<std::uint32_t> NewestFrame(std::uint32_t page) const;

    // Each read fills bytes with one page and is false when the page is not there.
    bool ReadCurrent(std::uint32_t page, std::vector<std::uint8_t>& bytes);
    bool ReadFromFile(std::uint32_t page, std::vector<std::uint8_t>& bytes);
    bool ReadFrame(std::uint32_t frame, std::vector<std::uint8_t>& bytes);
    // The page as it read when the log ended with frame `asOf` (its newest frame up to
    // there, else the file); without asOf, as the file holds it.
    bool ReadAsOf(std::uint32_t page, std::optional<std::uint32_t> asOf, std::vector<std::uint8_t>& bytes);
    // The frame ReadAsOf reads; nullopt for the file.
    std::optional<std::uint32_t> FrameAsOf(std::uint32_t page, std::optional<std::uint32_t> asOf) const;
    // Up to count pages of the file from page first in one read; the number read.
    std::size_t ReadFileRun(std::uint32_t first, std::size_t count, std::vector<std::uint8_t>& bytes);

    // The bytes read so far from both files, and their paths.
    std::uint64_t BytesRead() const { return bytesRead_.load(std::memory_order_relaxed); }
    const std::vector<std::string>& Files() const { return files_; }

private:
    DatabaseImage() = default;
    bool ReadFileBytes(int fd, std::uint64_t offset, std::vector<std::uint8_t>& bytes);
    ScanStatus ReadHeader(std::size_t workers, const ScanSink& sink);

    UniqueFd file_;
    UniqueFd log_;
    std::uint64_t fileBytes_ = 0;
    std::uint32_t pageSize_ = 0;
    std::uint32_t usableSize_ = 0;
    std::uint32_t pageCount_ = 0;
    TextEncoding encoding_ = TextEncoding::Utf8;
    std::uint32_t freelistTrunk_ = 0;
    WalIndex wal_;
    std::atomic<std::uint64_t> bytesRead_ = 0;
    std::vector<std::string> files_;
};
