// One b-tree page of an SQLite file, read from its bytes: the header, the cell pointers,
// the cells of table pages and the page's free space (the free blocks and the gap between
// the cell pointers and the cell content). Every offset is checked against the page; a
// header that does not fit its page gives no page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/binary/byte_reader.h"

enum class PageType : std::uint8_t { IndexInterior = 2, TableInterior = 5, IndexLeaf = 10, TableLeaf = 13 };

// A run of unused bytes. A free block's first four bytes hold the free-block chain, written
// over whatever the block held before.
struct FreeRegion {
    std::size_t start = 0;
    std::size_t end = 0;
    bool freeBlock = false;
};

// Where a table leaf cell's parts lie in its page. A payload longer than the page keeps its
// first localSize bytes here and the rest on the overflow chain.
struct TableLeafCell {
    std::int64_t rowid = 0;
    std::uint64_t payloadSize = 0;
    std::size_t payloadOffset = 0;
    std::size_t localSize = 0;
    std::uint32_t overflowPage = 0;  // 0: the whole payload is local
    std::size_t end = 0;             // one past the cell's last byte
};

// The rowids a page of a table b-tree may hold by the keys above it: after < rowid <= upTo.
struct RowidRange {
    std::int64_t after = INT64_MIN;
    std::int64_t upTo = INT64_MAX;
    bool Holds(std::int64_t rowid) const { return rowid > after && rowid <= upTo; }
};

// A child of a table interior page; its range is unknown when a cell before it (or its own)
// cannot be read.
struct TableChild {
    std::uint32_t page = 0;
    std::optional<RowidRange> range;
};

// Bytes of a payload that a table leaf cell keeps on its page (SQLite's rule for usable
// size u).
std::size_t LocalPayloadSize(std::uint64_t payloadSize, std::uint32_t usableSize);

// Reads a table leaf cell at offset, which must lie whole before limit; nullopt otherwise,
// or when its sizes cannot be a cell (payload above maxPayload, rowid below 1).
std::optional<TableLeafCell> ReadTableLeafCell(std::span<const std::uint8_t> page, std::size_t offset,
                                               std::size_t limit, std::uint32_t usableSize,
                                               std::uint64_t maxPayload);

// The end of a table leaf cell that begins at offset, when it lies whole before limit and
// its record is well formed (its header announces exactly its payload); else nullopt.
std::optional<std::size_t> WellFormedCellEnd(std::span<const std::uint8_t> page, std::size_t offset,
                                             std::size_t limit, std::uint32_t usableSize);

class BTreePage {
public:
    // headerOffset is 100 on page 1 (after the database header), else 0.
    static std::optional<BTreePage> Parse(std::span<const std::uint8_t> page, std::size_t headerOffset,
                                          std::uint32_t usableSize);

    PageType Type() const { return type_; }
    std::size_t CellCount() const { return cellCount_; }
    // The offset of cell i; nullopt when its pointer leaves the cell content area.
    std::optional<std::size_t> CellOffset(std::size_t index) const
    {
        // inline: read for every cell of every page version the pass looks at
        if (index >= cellCount_) return std::nullopt;
        ByteReader reader = ByteReader(page_).At(cellPointers_ + 2 * index);
        const std::size_t offset = reader.U16();
        if (!reader.ok() || offset < contentStart_ || offset >= usable_) return std::nullopt;
        return offset;
    }
    // The children of a table interior page whose own range is `range`: each cell's left
    // child, then the right-most.
    std::vector<TableChild> Children(std::optional<RowidRange> range) const;
    // The free blocks, followed while their chain ascends inside the content area, and the
    // gap between the cell pointers and the content.
    std::vector<FreeRegion> FreeRegions() const;

private:
    BTreePage(std::span<const std::uint8_t> page, std::uint32_t usableSize) : page_(page), usable_(usableSize) {}

    std::span<const std::uint8_t> page_;
    std::uint32_t usable_;
    PageType type_ = PageType::TableLeaf;
    std::size_t cellPointers_ = 0;  // offset of the cell pointer array
    std::size_t cellCount_ = 0;
    std::size_t contentStart_ = 0;
    std::size_t firstFreeBlock_ = 0;
    std::uint32_t rightChild_ = 0;
};
