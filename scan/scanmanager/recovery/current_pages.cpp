/*
 * Keeps one page's bytes at a time, together with the cells and sorted rowids parsed from them.
 * Changing the page clears both cached flags. Cells parses on its first call for the held page,
 * and Rowids builds on Cells, so each is computed once per held page. Know and Offer take bytes
 * that a caller has already read, so DatabaseImage is not read a second time.
 */
#include "scan/scanmanager/recovery/current_pages.h"

#include <algorithm>

#include "scan/scanmanager/core/scan_limits.h"
#include "scan/scanmanager/recovery/btree_page.h"
#include "scan/scanmanager/recovery/database_image.h"

void CurrentPages::Know(std::uint32_t page, std::span<const std::uint8_t> bytes)
{
    page_ = page;
    // Reset even when the page number is unchanged, since the bytes may differ.
    cellsRead_ = false;
    rowidsRead_ = false;
    bytes_.assign(bytes.begin(), bytes.end());
}

std::span<const std::uint8_t> CurrentPages::Page(std::uint32_t page)
{
    if (page != page_) {
        page_ = page;
        cellsRead_ = false;
        rowidsRead_ = false;
        // A failed read leaves no bytes, and Parse then gives no page, so Cells is empty.
        if (!image_.ReadCurrent(page, bytes_)) bytes_.clear();
    }
    return bytes_;
}

const std::vector<CellNow>& CurrentPages::Cells(std::uint32_t page)
{
    const auto bytes = Page(page);
    if (cellsRead_) return cells_;
    cellsRead_ = true;
    cellsWhole_ = false;
    cells_.clear();
    // On page 1, the b-tree header follows the 100-byte database header.
    const auto parsed = BTreePage::Parse(bytes, page == 1 ? 100 : 0, image_.UsableSize());
    if (!parsed || parsed->Type() != PageType::TableLeaf) return cells_;
    cellsWhole_ = true;
    for (std::size_t i = 0; i < parsed->CellCount(); ++i) {
        const auto offset = parsed->CellOffset(i);
        const auto cell = offset ? ReadTableLeafCell(bytes, *offset, bytes.size(), image_.UsableSize(),
                                                     scan_limits::kMaxRecoveredRecordBytes)
                                 : std::nullopt;
        if (cell) {
            cells_.push_back({static_cast<std::uint32_t>(*offset), static_cast<std::uint32_t>(cell->end), cell->rowid});
        } else {
            // A dropped cell is only recorded through CellsWhole, not listed.
            cellsWhole_ = false;
        }
    }
    // The pointer array is in key order, which need not follow the cells' byte positions.
    std::sort(cells_.begin(), cells_.end(), [](const CellNow& a, const CellNow& b) { return a.offset < b.offset; });
    return cells_;
}

const std::vector<std::int64_t>& CurrentPages::Rowids(std::uint32_t page)
{
    const std::vector<CellNow>& cells = Cells(page);
    if (rowidsRead_) return rowids_;
    rowidsRead_ = true;
    rowids_.clear();
    for (const CellNow& cell : cells) rowids_.push_back(cell.rowid);
    std::sort(rowids_.begin(), rowids_.end());
    return rowids_;
}
