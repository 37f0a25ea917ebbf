// The frames of a database's write-ahead log ("-wal"), checked the way SQLite checks them:
// the header and every frame carry cumulative checksums and the header's salts, and the
// frames up to the last commit frame of the unbroken run are the database's newest pages.
// Frames that an earlier run of the log left behind (other salts) hold older versions of
// pages; those are kept when their checksum follows from the frame before them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "scan/scanmanager/core/scan_status.h"

class ScanSink;

class WalIndex {
public:
    // Reads every frame of the open -wal; a log whose header does not check out has no
    // committed frames (SQLite ignores it), but its frames may still be stale ones.
    // pageSize and usableSize are the database's; the frames are read by `workers` threads
    // until the sink asks to stop; bytesRead counts what was read.
    static ScanStatus Read(int fd, std::uint32_t pageSize, std::uint32_t usableSize, std::size_t workers,
                           const ScanSink& sink, WalIndex& index, std::uint64_t& bytesRead);

    std::uint32_t FrameBytes() const { return frameBytes_; }
    // File offset of the page bytes of frame i.
    std::uint64_t PageOffset(std::uint32_t frame) const;
    std::uint32_t PageOf(std::uint32_t frame) const { return framePages_[frame]; }
    // The frame holds a page of an index, whose cells are no rows.
    bool HoldsIndex(std::uint32_t frame) const { return holdsIndex_[frame]; }

    // The database's page count after the last commit; nullopt without a committed frame.
    std::optional<std::uint32_t> CommittedPageCount() const { return committedPageCount_; }
    // The committed frames of a page, oldest first; null when the log has none.
    const std::vector<std::uint32_t>* FramesOf(std::uint32_t page) const;
    // The committed frames, 0 to CommittedFrames() - 1.
    std::uint32_t CommittedFrames() const { return committedFrames_; }
    // Frames of earlier runs of the log, in file order.
    const std::vector<std::uint32_t>& StaleFrames() const { return staleFrames_; }
    const std::unordered_map<std::uint32_t, std::vector<std::uint32_t>>& Pages() const { return framesOfPage_; }

private:
    std::uint32_t frameBytes_ = 0;
    std::vector<std::uint32_t> framePages_;  // page number of every frame in the file
    std::vector<bool> holdsIndex_;
    std::uint32_t committedFrames_ = 0;
    std::optional<std::uint32_t> committedPageCount_;
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> framesOfPage_;
    std::vector<std::uint32_t> staleFrames_;
};
