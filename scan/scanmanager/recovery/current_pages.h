// Pages as the database reads them now, one at a time, with their cells and rowids: an
// older version of a page is compared with its page as it is now. Each worker of the pass
// keeps its own.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

class DatabaseImage;

// A cell of a page as the database reads it now.
struct CellNow {
    std::uint32_t offset;
    std::uint32_t end;
    std::int64_t rowid;
};

class CurrentPages {
public:
    explicit CurrentPages(DatabaseImage& image) : image_(image) {}

    // The page as the database reads it now (empty when it cannot be read); valid until
    // another page is asked for.
    std::span<const std::uint8_t> Page(std::uint32_t page);
    // The page as it reads now, read already by the caller.
    void Know(std::uint32_t page, std::span<const std::uint8_t> bytes);
    // Know, unless the page is the one held already.
    void Offer(std::uint32_t page, std::span<const std::uint8_t> bytes)
    {
        if (page != page_ || bytes_.empty()) Know(page, bytes);
    }
    // The cells of the page, by offset; none when it is no table leaf. Valid until another
    // page is asked for.
    const std::vector<CellNow>& Cells(std::uint32_t page);
    // The rowids of the page's cells, in order.
    const std::vector<std::int64_t>& Rowids(std::uint32_t page);
    // Every cell of the page last asked for by Cells or Rowids was read.
    bool CellsWhole() const { return cellsWhole_; }

private:
    DatabaseImage& image_;
    std::uint32_t page_ = 0;  // the page in bytes_
    std::vector<std::uint8_t> bytes_;
    bool cellsRead_ = false;
    bool cellsWhole_ = false;
    std::vector<CellNow> cells_;
    bool rowidsRead_ = false;
    std::vector<std::int64_t> rowids_;
};
