#include "scan/scanmanager/recovery/record_carver.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/binary/byte_reader.h"
#include "scan/scanmanager/core/scan_context.h"
#include "scan/scanmanager/core/scan_limits.h"
#include "scan/scanmanager/recovery/btree_page.h"
#include "scan/scanmanager/recovery/database_image.h"
#include "scan/scanmanager/recovery/live_rows.h"
#include "scan/scanmanager/recovery/page_owners.h"

namespace {

constexpr std::size_t kFreeBlockHeaderBytes = 4;
constexpr std::size_t kCellPointerBytes = 2;
// A cell starts with its payload size and rowid varints: two bytes at least, and in any
// real table at most a few; a header further in than this is not looked for.
constexpr std::size_t kMaxCellPrefixBytes = 13;
constexpr std::size_t kTrunkHeaderBytes = 8;
// Bytes too few for a free block, which a free block absorbs when it grows next to them.
constexpr std::size_t kMaxFragmentBytes = 3;
// Cells of one free block followed to choose between the readings of its first.
constexpr std::size_t kMaxTilingDepth = 32;
constexpr std::size_t kPageNumberBytes = 4;
// Offsets of one page looked at for cells written later into a record's space, in page
// sizes: deleted records look at their own bytes once or a few times; bytes crafted to be
// read at every offset cannot make a page cost more than this.
constexpr std::size_t kLaterCellPagesLooked = 16;

// A serial type of each length a number can have (0, 1, 2, 3, 4, 6 and 8 bytes).
constexpr std::uint64_t kNumberTypes[] = {8, 1, 2, 3, 4, 5, 6};

std::span<const std::uint8_t> Slice(std::span<const std::uint8_t> bytes, std::size_t from, std::size_t to)
{
    return bytes.subspan(from, to - from);
}

}  // namespace

// [SECTION] One page

class RecordCarver::PageScan {
public:
    // type: the page's, when it is a b-tree page
    PageScan(RecordCarver& carver, std::span<const std::uint8_t> page, std::uint32_t pageNumber,
             std::optional<PageType> type, const PageVersion& version, std::optional<std::size_t> owner,
             Candidates& found, std::span<const std::uint8_t> carvedNow)
        : carver_(carver), page_(page), pageNumber_(pageNumber), type_(type), version_(version), owner_(owner),
          found_(found), order_(carver.trialOrders_[owner.value_or(carver.shapes_.size())]), carvedNow_(carvedNow),
          laterCellLooks_(kLaterCellPagesLooked * page.size())
    {
    }

    void Cells(const BTreePage& parsed)
    {
        NoteCellsNow();
        const std::uint32_t usable = carver_.image_.UsableSize();
        for (std::size_t i = 0; i < parsed.CellCount() && !Full(); ++i) {
            const auto offset = parsed.CellOffset(i);
            if (!offset || LiveNow(*offset)) continue;
            const auto cell = ReadTableLeafCell(page_, *offset, page_.size(), usable, scan_limits::kMaxRecoveredRecordBytes);
            if (!cell) continue;
            CarvedSpan span(*this, 'C', *offset, cell->end);
            if (span.Seen()) continue;
            CellAt(*offset, page_.size(), true);
            span.Done();
        }
    }

    // A free block holds the cells freed into it one after the other, each with its first
    // four bytes written over by the free block it was before they merged. The gap holds
    // whole cells, and free blocks that joined it when the cell below them was freed.
    void Region(const FreeRegion& region)
    {
        if (std::all_of(page_.begin() + static_cast<std::ptrdiff_t>(region.start),
                        page_.begin() + static_cast<std::ptrdiff_t>(region.end),
                        [](std::uint8_t byte) { return byte == 0; })) {
            return;  // zeros hold no cell
        }
        if (!carvedNow_.empty() && std::equal(page_.begin() + static_cast<std::ptrdiff_t>(region.start),
                                              page_.begin() + static_cast<std::ptrdiff_t>(region.end),
                                              carvedNow_.begin() + static_cast<std::ptrdiff_t>(region.start))) {
            return;  // read already where the page is now
        }
        CarvedSpan span(*this, region.freeBlock ? 'F' : 'G', region.start, region.end);
        if (span.Seen()) return;
        tiles_.clear();
        regionEnd_ = region.end;
        std::size_t from = region.start;
        if (region.freeBlock) {
            from = DamagedRun(region.start, region.end, false).value_or(region.start + kFreeBlockHeaderBytes);
        } else {
            // the gap begins with what a longer array of cell pointers left: offsets past
            // themselves, up to the page's end
            while (from + kCellPointerBytes <= region.end) {
                const std::size_t pointer = std::size_t{page_[from]} << 8 | page_[from + 1];
                if (pointer < from + kCellPointerBytes || pointer >= carver_.image_.UsableSize()) break;
                from += kCellPointerBytes;
            }
        }
        Unanchored(from, region.end);
        span.Done();
    }

    // Every offset where a cell decodes to a record of a table, and every free block that
    // the gap took in (a free block keeps its header when the content area grows over it:
    // its chain pointer is whatever block followed it then). Each offset is tried once for
    // a cell and once for a free block.
    void Unanchored(std::size_t from, std::size_t to)
    {
        regionEnd_ = to;
        std::size_t offset = from;
        std::size_t cellsTried = from;  // no cell begins at the offsets from `offset` up to here
        // where a free block was tried and gave nothing, by offset modulo 4: every block tried
        // lies within four bytes of `offset`
        std::array<std::size_t, kFreeBlockHeaderBytes> blocksFailed;
        blocksFailed.fill(SIZE_MAX);
        const auto blockAt = [&](std::size_t at) -> std::optional<std::size_t> {
            std::size_t& failed = blocksFailed[at % kFreeBlockHeaderBytes];
            if (failed == at) return std::nullopt;
            const auto end = DamagedRun(at, to, true);
            if (!end) failed = at;
            return end;
        };
        while (offset + 3 <= to && !Full()) {
            // a payload size of 0 begins no cell, nor a block of size 0 a free block: runs of
            // zeros are passed quickly
            const bool noBlock = offset + kFreeBlockHeaderBytes > to || (page_[offset + 2] == 0 && page_[offset + 3] == 0);
            if (page_[offset] == 0 && noBlock) {
                ++offset;
                continue;
            }
            // A cell here, or one that begins within the next three bytes: a cell or a free
            // block just after zeros reads as a free block at the zeros too (a last block, its
            // size the cell's payload size or the block's chain pointer), and the one after
            // the zeros is read.
            const std::size_t ahead = std::min(offset + kFreeBlockHeaderBytes, to);
            std::optional<std::size_t> end;
            for (std::size_t at = std::max(offset, cellsTried); at < ahead && !end; ++at) {
                if (page_[at] != 0) end = CellAt(at, to, false);  // a payload size of 0 begins no cell
                if (!end) cellsTried = at + 1;
            }
            // on a table leaf, a cell that is no target's row (another table's) is passed whole
            if (!end && type_ == PageType::TableLeaf) {
                end = WellFormedCellEnd(page_, offset, to, carver_.image_.UsableSize());
            }
            if (!end) {
                for (std::size_t later = offset + 1; later < ahead && !end && page_[offset] == 0; ++later) {
                    if (page_[later] != 0) end = blockAt(later);
                }
                if (!end) end = blockAt(offset);
            }
            // a record whose cell header was written over (by a longer cell-pointer array)
            if (!end) {
                if (const auto read = DamagedCellRead({offset, to, Lost::CellPrefix, true})) end = read->end;
            }
            offset = end ? *end : offset + 1;
        }
    }

private:
    // no more records from this page: it gave as many as a page can hold, or the scan stops
    bool Full() const { return added_ >= scan_limits::kMaxCandidatesPerPage || carver_.StopRequested(); }

    // Where the page as it reads now has its cells: an older version's cell that is still
    // there, byte for byte, is a live row and needs no decoding (a page the log rewrote many
    // times keeps most of its cells in every version).
    void NoteCellsNow()
    {
        if (carvedNow_.empty()) {
            carver_.cellsNow_.clear();
        } else {
            carver_.cellsNow_ = carver_.pages_.Cells(pageNumber_);
        }
    }

    // The page as it reads now is the one carved, or the one beside the older version
    // carved: its rowids are taken from the bytes at hand, not from a read of it again.
    void KnowPageNow()
    {
        if (version_.current) carver_.pages_.Offer(pageNumber_, page_);
    }

    // The cell at offset is one of the page as it reads now, byte for byte.
    bool LiveNow(std::size_t offset) const
    {
        const std::vector<CellNow>& now = carver_.cellsNow_;
        const auto cell = std::lower_bound(now.begin(), now.end(), offset,
                                           [](const CellNow& c, std::size_t at) { return c.offset < at; });
        if (cell == now.end() || cell->offset != offset || cell->end > page_.size()) return false;
        return std::equal(page_.begin() + static_cast<std::ptrdiff_t>(offset),
                          page_.begin() + static_cast<std::ptrdiff_t>(cell->end),
                          carvedNow_.begin() + static_cast<std::ptrdiff_t>(offset));
    }

    // Bytes of this page carved in a newer version of it, the same way, at the same place:
    // they give the same records again, only older, so they are not carved twice. Kept only
    // when carved whole and without an overflow chain (which each version reads as of its
    // own time).
    class CarvedSpan {
    public:
        CarvedSpan(PageScan& scan, char kind, std::size_t from, std::size_t to)
            : scan_(scan), overflowReads_(scan.carver_.overflowReads_)
        {
            key_.reserve(1 + 2 * sizeof(std::uint32_t) + (to - from));
            key_.push_back(kind);
            for (const std::size_t bound : {from, to}) {
                const auto value = static_cast<std::uint32_t>(bound);
                key_.append(reinterpret_cast<const char*>(&value), sizeof(value));
            }
            key_.append(reinterpret_cast<const char*>(scan.page_.data()) + from, to - from);
        }
        bool Seen() const { return scan_.carver_.carvedSpans_.count(key_) != 0; }
        void Done()
        {
            if (!scan_.Full() && overflowReads_ == scan_.carver_.overflowReads_) {
                scan_.carver_.carvedSpans_.insert(std::move(key_));
            }
        }

    private:
        PageScan& scan_;
        const std::size_t overflowReads_;
        std::string key_;
    };

    // The cells of a free block at offset (its size from its header, cut at `to`): each
    // read as a damaged cell, one after the other. The offset after the last one read;
    // nullopt when the first did not read, or the bytes are no free block (its size leaves
    // the page, or its chain goes back into it). stale: no block of the page's chain, whose
    // span may hold what was written since (see DamagedCell).
    std::optional<std::size_t> DamagedRun(std::size_t offset, std::size_t to, bool stale)
    {
        const auto size = BlockSizeAt(offset);
        if (!size) return std::nullopt;
        // a block the gap took in may reach into the cells written there since
        const std::size_t end = std::min(offset + *size, to);
        std::optional<std::size_t> after;
        for (std::size_t from = offset; from < end && !Full();) {
            const auto read = DamagedCellRead({from, end, Lost::BlockHeader, stale});
            if (!read) break;
            after = from = read->end;
            // a record that begins inside the block's span is read where it stands (a whole
            // cell with its rowid, a block of its own size)
            if (read->laterStart) break;
        }
        return after;
    }

    // The size of a free block whose header is at offset; nullopt when the bytes are no free
    // block's header (too small for a cell, leaving the page, or chained back into itself).
    // (Inline reads: asked at every offset a record's span is looked at.)
    std::optional<std::size_t> BlockSizeAt(std::size_t offset) const
    {
        if (offset + kFreeBlockHeaderBytes > page_.size()) return std::nullopt;
        const std::size_t next = std::size_t{page_[offset]} << 8 | page_[offset + 1];
        const std::size_t size = std::size_t{page_[offset + 2]} << 8 | page_[offset + 3];
        if (size < kFreeBlockHeaderBytes + 2 || offset + size > page_.size() ||
            (next != 0 && (next < offset + size || next + kFreeBlockHeaderBytes > page_.size()))) {
            return std::nullopt;
        }
        return size;
    }

    // A whole cell at offset, ending before limit; the offset after it when it gave a record.
    // intact: a cell of the page's own pointers, whose rowid is looked up before decoding.
    std::optional<std::size_t> CellAt(std::size_t offset, std::size_t limit, bool intact)
    {
        const std::uint32_t usable = carver_.image_.UsableSize();
        // a cell whose end was written over (by a cell written later, at the end of the gap
        // or of a free block that was taken in part) keeps its values up to there
        const auto cell = ReadTableLeafCell(page_, offset, page_.size(), usable, scan_limits::kMaxRecoveredRecordBytes);
        if (!cell || cell->payloadOffset >= limit) return std::nullopt;
        const bool cut = cell->end > limit;
        // the header must be local, announce exactly the payload's size and give types that
        // may stand in the columns of a table the record is tried against
        const auto local = Slice(page_, cell->payloadOffset, std::min(cell->payloadOffset + cell->localSize, limit));
        std::uint64_t fitting = order_.size() < 64 ? (std::uint64_t{1} << order_.size()) - 1 : ~std::uint64_t{0};
        const auto mayFit = [&](std::size_t position, std::uint64_t type) {
            if (order_.size() > 64) return true;
            for (std::uint64_t left = fitting; left != 0; left &= left - 1) {
                const auto trial = static_cast<std::size_t>(std::countr_zero(left));
                const TableShape& shape = carver_.shapes_[order_[trial]];
                if (position >= shape.columns.size() || !TypeMayStand(shape.columns[position], type)) {
                    fitting &= ~(std::uint64_t{1} << trial);
                }
            }
            return fitting != 0;
        };
        if (!ReadRecordHeader(ByteReader(local), carver_.maxColumns_, header_, cell->payloadSize, mayFit) ||
            header_.headerSize + header_.bodySize != cell->payloadSize) {
            return std::nullopt;
        }
        // A cell of the page's own table whose rowid is live is a live row, or an older copy of
        // one (an interior page keeps the cells it held as a leaf, most of them live rows):
        // its values are not decoded.
        if (owner_ && (intact || TypesFit(carver_.shapes_[*owner_], header_.types))) {
            KnowPageNow();
            if (carver_.live_.RowidLive(carver_.pages_, carver_.livePages_, *owner_, cell->rowid, pageNumber_)) {
                return std::min(cell->end, limit);
            }
        }
        std::span<const std::uint8_t> payload = local;
        if (!cut) {
            carver_.ReadPayload(page_, cell->payloadOffset, cell->localSize, cell->payloadSize, cell->overflowPage,
                                version_, payload_);
            payload = payload_;
        }
        const auto body = payload.subspan(std::min<std::size_t>(header_.headerSize, payload.size()));
        FitOutcome outcome;
        const auto fit = carver_.FitAny(order_, owner_, header_.types, body, values_, outcome);
        if (!fit) return std::nullopt;
        const bool owned = owner_ && fit->shape == *owner_;
        Add(cell->rowid, *fit, values_, outcome, owned);
        return std::min(cell->end, limit);
    }

    // Which bytes of a damaged cell were written over: its first four, by a free block's
    // header (the record's header may have begun among them), or all before its record's
    // header (its payload size and rowid), by a longer array of cell pointers.
    enum class Lost : std::uint8_t { BlockHeader, CellPrefix };
    struct DamagedCell {
        std::size_t start;
        std::size_t end;  // its bytes end there at the latest
        Lost lost;
        // Found by its bytes alone (a block the gap took in, a header after pointers): the span
        // it claims may hold any record written since. A block of the page's chain holds only
        // what was freed into it, and a cell written later into it ends where it ends.
        bool stale;
    };

    // A way to read a damaged cell as a record of a table: where its header and body lie.
    // Its values are decoded again only for the reading taken (most readings are only
    // compared), so trying them allocates nothing.
    struct Reading {
        std::size_t shape;
        std::size_t headerStart;
        std::uint64_t headerSize;
        std::uint64_t payloadSize;
        std::size_t lostLeading;  // leading values lost with the header's first bytes
        std::size_t typesAt;      // its serial types in types_
        std::size_t typeCount;
        std::size_t end;
        bool allColumns;  // a value for every column of the table
        bool tiles;       // the rest of the block reads as further damaged cells (or nothing)
        std::size_t limit;  // its bytes end there (the block's end, or a cell written later)
        bool cut;
        bool laterStart;  // another record begins at limit, inside the span the cell claims
    };

    // Of the readings of one table from `first` on: the only one; else the only one after
    // which the rest of the block reads as cells too; else the only one with every column
    // (a header read from the wrong byte loses columns); else none.
    std::optional<Reading> Choose(std::size_t first) const
    {
        const auto readings = std::span<const Reading>(readings_).subspan(first);
        if (readings.size() == 1) return readings.front();
        // a whole record is read before one whose tail was written over: only when no
        // reading is whole, a cut one is chosen, by the same marks
        const bool anyWhole = std::any_of(readings.begin(), readings.end(), [](const Reading& r) { return !r.cut; });
        for (const auto mark : {&Reading::tiles, &Reading::allColumns}) {
            const Reading* only = nullptr;
            std::size_t count = 0;
            for (const Reading& reading : readings) {
                if (reading.*mark && reading.cut != anyWhole) {
                    only = &reading;
                    ++count;
                }
            }
            if (count == 1) return *only;
        }
        return std::nullopt;
    }

    // Whether the free block from `from` to `end` reads as damaged cells one after the
    // other, up to a fragment of at most three bytes at its end. Deep runs are taken on
    // trust: the test only chooses between readings.
    bool Tiles(std::size_t from, std::size_t end, bool stale, std::size_t depth)
    {
        if (end - from <= kMaxFragmentBytes || depth > kMaxTilingDepth) return true;
        const std::uint64_t key = std::uint64_t{from} << 32 | end;
        if (const auto known = tiles_.find(key); known != tiles_.end()) return known->second;
        bool tiles = false;
        const std::size_t readingsMark = readings_.size();
        const std::size_t typesMark = types_.size();
        for (const std::size_t shape : order_) {
            ReadDamaged(shape, !(owner_ && shape == *owner_), {from, end, Lost::BlockHeader, stale}, depth + 1);
            tiles = std::any_of(readings_.begin() + static_cast<std::ptrdiff_t>(readingsMark), readings_.end(),
                                [](const Reading& reading) { return reading.tiles; });
            readings_.resize(readingsMark);
            types_.resize(typesMark);
            if (tiles) break;
        }
        tiles_[key] = tiles;
        return tiles;
    }

    // A damaged cell read as a record: where it ends, and whether another record begins there.
    struct Read {
        std::size_t end;
        bool laterStart;
    };

    // The damaged cell (the one a free block starts with, or one whose record's header stands
    // alone); where its record ends when one reading of it gives a record of a table.
    std::optional<Read> DamagedCellRead(const DamagedCell& cell)
    {
        readings_.clear();
        types_.clear();
        std::optional<Reading> taken;
        std::size_t chosen = 0;
        for (const std::size_t shape : order_) {
            const std::size_t first = readings_.size();
            ReadDamaged(shape, !(owner_ && shape == *owner_), cell, 0);
            const auto reading = Choose(first);
            readings_.resize(first);  // their types stay in types_ until the next block
            if (!reading) continue;
            ++chosen;
            if (!taken || (owner_ && reading->shape == *owner_)) taken = reading;
            if (owner_ && shape == *owner_) break;  // the page's own table wins
        }
        const bool owned = taken && owner_ && taken->shape == *owner_;
        if (!owned && chosen != 1) return std::nullopt;  // records of tables of different shapes: no guess
        const bool attributed = owned || carver_.groupSize_[taken->shape] == 1;
        std::vector<RecordValue> values;
        const FitOutcome outcome = ValuesOf(*taken, values);
        Add(std::nullopt, {taken->shape, attributed}, std::move(values), outcome);
        return Read{taken->end, taken->laterStart};
    }

    // Where a cell written later into the free space of a record begins, between from and
    // to: SQLite takes a new cell from the end of a free block, so that cell (or the free
    // block it left when it was freed in turn, merged into the one before) ends where the
    // record's cell or its block ends, and the bytes from there on are another record's.
    // In a stale span any other record that begins there ends it too (a block the gap took
    // in claims bytes that cells, blocks and records written since took again). SIZE_MAX
    // when none begins there (or the page's looks are spent).
    std::size_t LaterCellAt(std::size_t from, std::size_t to, std::size_t cellEnd, std::size_t blockEnd, bool stale)
    {
        const std::uint32_t usable = carver_.image_.UsableSize();
        const std::size_t limit = std::min(page_.size(), std::max(cellEnd, blockEnd));
        const auto endsThere = [&](std::size_t end) { return end == cellEnd || end == blockEnd; };
        for (std::size_t at = from; at + kFreeBlockHeaderBytes <= to && laterCellLooks_ > 0; ++at, --laterCellLooks_) {
            const auto size = BlockSizeAt(at);
            if (size && endsThere(at + *size) && DamagedCellFits({at, at + *size, Lost::BlockHeader, false}, false)) {
                return at;
            }
            const auto cell = ReadTableLeafCell(page_, at, limit, usable, scan_limits::kMaxRecoveredRecordBytes);
            if (cell && endsThere(cell->end) && WellFormedCellEnd(page_, at, cell->end, usable)) return at;
            if (stale && RecordBeginsAt(at)) return at;
        }
        return SIZE_MAX;
    }

    // Whether a record begins at offset, its local bytes inside the region being read: a
    // cell, a free block's damaged cell or a record whose cell header was written over, each
    // fitting a table tried on the page as it must wherever it is read. Answered once per
    // offset of the page.
    bool RecordBeginsAt(std::size_t offset)
    {
        enum : std::uint8_t { kUnknown, kNone, kBegins };
        std::vector<std::uint8_t>& known = carver_.recordStarts_;
        if (!startsKnown_) {
            known.assign(page_.size(), kUnknown);
            startsKnown_ = true;
        }
        if (known[offset] == kUnknown) {
            const auto size = BlockSizeAt(offset);
            const bool begins = CellFitsAt(offset) ||
                                (size && offset + *size <= regionEnd_ &&
                                 DamagedCellFits({offset, offset + *size, Lost::BlockHeader, false}, true)) ||
                                DamagedCellFits({offset, regionEnd_, Lost::CellPrefix, false}, true);
            known[offset] = begins ? kBegins : kNone;
        }
        return known[offset] == kBegins;
    }

    // A whole cell at offset, inside the region being read, whose local values fit a table
    // tried on the page.
    bool CellFitsAt(std::size_t offset)
    {
        const auto cell = ReadTableLeafCell(page_, offset, regionEnd_, carver_.image_.UsableSize(),
                                            scan_limits::kMaxRecoveredRecordBytes);
        if (!cell) return false;
        const auto local = Slice(page_, cell->payloadOffset, cell->payloadOffset + cell->localSize);
        if (!ReadRecordHeader(ByteReader(local), carver_.maxColumns_, laterHeader_) ||
            laterHeader_.headerSize + laterHeader_.bodySize != cell->payloadSize) {
            return false;
        }
        FitOutcome outcome;
        const auto body = local.subspan(std::min<std::size_t>(laterHeader_.headerSize, local.size()));
        const auto fit = carver_.FitAny(order_, owner_, laterHeader_.types, body, laterValues_, outcome);
        return fit && Telling(carver_.shapes_[fit->shape], laterValues_, outcome, false);
    }

    // The damaged cell has a header that fits a table tried on the page (and with `values`,
    // whose local values fit it too): what a cell freed in its turn leaves, and few other
    // bytes that read as a free block's header (small numbers of a record) do.
    bool DamagedCellFits(const DamagedCell& cell, bool values)
    {
        const std::uint32_t usable = carver_.image_.UsableSize();
        bool fits = false;
        for (const std::size_t trial : order_) {
            const TableShape& shape = carver_.shapes_[trial];
            DamagedHeaders(shape, cell, laterHeader_, laterTypes_,
                           [&](std::size_t headerStart, std::uint64_t headerSize, std::uint64_t bodySize,
                               std::span<const std::uint64_t> types, std::size_t lostLeading) {
                               if (fits || !TypesFit(shape, types, lostLeading)) return;
                               if (!values) {
                                   fits = true;
                                   return;
                               }
                               const std::size_t bodyStart = headerStart + static_cast<std::size_t>(headerSize);
                               const std::size_t localEnd =
                                   headerStart + LocalPayloadSize(headerSize + bodySize, usable);
                               const auto body =
                                   Slice(page_, bodyStart, std::max(bodyStart, std::min(localEnd, cell.end)));
                               FitOutcome outcome;
                               fits = FitRecord(shape, types, body, carver_.image_.Encoding(), laterValues_, lostLeading,
                                                &outcome) &&
                                      Telling(shape, laterValues_, outcome, cell.lost == Lost::CellPrefix);
                           });
            if (fits) return true;
        }
        return false;
    }

    // A record cut short, or one read from its header alone, names its row only by its
    // identity (its rowid is lost, and nothing anchors where it begins).
    static bool Telling(const TableShape& shape, const std::vector<RecordValue>& values, const FitOutcome& outcome,
                        bool headerOnly)
    {
        return (!outcome.cut && !headerOnly) || IdentityWhole(shape, values);
    }

    // The body of a record whose header starts at headerStart: its local bytes, or its
    // payload with the overflow chain read into payload_; up to limit when its local part
    // reaches past it (its tail and the overflow page number were written over).
    std::span<const std::uint8_t> BodyAt(std::size_t headerStart, std::uint64_t headerSize, std::uint64_t payloadSize,
                                         std::size_t limit)
    {
        const std::size_t localSize = LocalPayloadSize(payloadSize, carver_.image_.UsableSize());
        const std::size_t bodyStart = headerStart + static_cast<std::size_t>(headerSize);
        const std::size_t localEnd = headerStart + localSize + (localSize < payloadSize ? kPageNumberBytes : 0);
        if (localEnd > limit) return Slice(page_, bodyStart, std::max(bodyStart, std::min(limit, headerStart + localSize)));
        if (localSize >= payloadSize) return Slice(page_, bodyStart, headerStart + localSize);
        ByteReader pointer = ByteReader(page_).At(headerStart + localSize);
        carver_.ReadPayload(page_, headerStart, localSize, payloadSize, pointer.U32(), version_, payload_);
        return std::span<const std::uint8_t>(payload_).subspan(
            std::min<std::size_t>(static_cast<std::size_t>(headerSize), payload_.size()));
    }

    // The values of the reading taken, decoded again as they were when it was tried.
    FitOutcome ValuesOf(const Reading& reading, std::vector<RecordValue>& values)
    {
        const auto types = std::span<const std::uint64_t>(types_).subspan(reading.typesAt, reading.typeCount);
        FitOutcome outcome;
        FitRecord(carver_.shapes_[reading.shape], types,
                  BodyAt(reading.headerStart, reading.headerSize, reading.payloadSize, reading.limit),
                  carver_.image_.Encoding(), values, reading.lostLeading, &outcome);
        return outcome;
    }

    // Calls found(headerStart, headerSize, bodySize, types, lostLeading) for every header the
    // damaged cell may have as a record of the shape's table (see ReadDamaged); header and
    // types are the buffers it reads them into.
    template <class Found>
    void DamagedHeaders(const TableShape& shape, const DamagedCell& cell, RecordHeader& header,
                        std::vector<std::uint64_t>& types, const Found& found) const
    {
        const std::size_t start = cell.start;
        const std::size_t columns = shape.columns.size();
        const auto mayStand = [&](std::size_t position, std::uint64_t type) {
            return TypeMayStand(shape.columns[position], type);
        };
        // A header that stands alone is told only by its types: one for each of the table's
        // columns, ending where its size says.
        if (cell.lost == Lost::CellPrefix) {
            // quickly: a header of one byte's size too short for the table's columns
            if (page_[start] < 0x80 && page_[start] <= columns) return;
            if (ReadRecordHeader(ByteReader(Slice(page_, start, cell.end)), columns, header, UINT64_MAX, mayStand) &&
                header.types.size() == columns) {
                found(start, header.headerSize, header.bodySize, header.types, 0);
            }
            return;
        }
        if (cell.end < start + kFreeBlockHeaderBytes + 2) return;  // no room for a header
        // The header lies whole after the overwritten bytes: it starts after the payload
        // size and rowid varints, whose length is unknown.
        for (std::size_t prefix = kFreeBlockHeaderBytes; prefix <= kMaxCellPrefixBytes; ++prefix) {
            const std::size_t headerStart = start + prefix;
            if (headerStart >= cell.end) break;
            ByteReader reader(Slice(page_, headerStart, cell.end));
            if (!ReadRecordHeader(reader, columns, header, UINT64_MAX, mayStand)) continue;
            found(headerStart, header.headerSize, header.bodySize, header.types, 0);
        }
        // The header began inside the overwritten bytes (two-byte prefix: payload and rowid
        // under 128 each; three bytes: one of them larger). Its size varint (one or two bytes)
        // is lost, and with a two-byte prefix also the first serial type. A rowid column's
        // type is always NULL; a number column's value is lost, and each length a number can
        // have is tried for it, the values after it read at their offsets.
        // Where the header ends is known only from the table: a type for each of its columns
        // (a header read short takes its own last bytes for values, and a record written
        // before columns were added is not told from one), ending where the size bytes say.
        const bool firstIsNumber = shape.columns[0].affinity == Affinity::Integer ||
                                   shape.columns[0].affinity == Affinity::Real;
        for (std::size_t prefix = 2; prefix < kFreeBlockHeaderBytes; ++prefix) {
            const std::size_t lost = kFreeBlockHeaderBytes - prefix;
            for (std::size_t sizeBytes = 1; sizeBytes <= 2; ++sizeBytes) {
                const bool lostType = lost > sizeBytes;
                const bool rowidFirst = shape.columns[0].rowidAlias;
                if (lost > sizeBytes + 1 || (lostType && !rowidFirst && !firstIsNumber)) continue;
                const bool sizeTailKept = lost < sizeBytes;  // the second size byte survived
                const std::size_t typesStart = start + kFreeBlockHeaderBytes + (sizeTailKept ? 1 : 0);
                const std::uint8_t sizeTail = page_[start + kFreeBlockHeaderBytes];
                if (sizeTailKept && (sizeTail & 0x80)) continue;
                // types[0] stands for the lost type, set below
                types.assign(lostType ? 1 : 0, 0);
                std::uint64_t bodySize = 0;
                ByteReader reader(Slice(page_, std::min(typesStart, cell.end), cell.end));
                while (types.size() < columns) {
                    const std::uint64_t type = ReadSqliteVarint(reader);
                    const auto length = SerialTypeLength(type);
                    if (!reader.ok() || !length || !mayStand(types.size(), type)) break;
                    types.push_back(type);
                    bodySize += *length;
                }
                if (types.size() != columns) continue;
                const std::size_t headerSize = typesStart + reader.Position() - (start + prefix);
                const bool sizeFits = sizeBytes == 1 ? headerSize < 0x80
                                                     : headerSize >= 0x80 && headerSize < 0x4000 &&
                                                           (!sizeTailKept || (headerSize & 0x7F) == sizeTail);
                if (!sizeFits) continue;
                if (!lostType || rowidFirst) {
                    found(start + prefix, headerSize, bodySize, types, 0);
                    continue;
                }
                for (const std::uint64_t numberType : kNumberTypes) {
                    types[0] = numberType;
                    found(start + prefix, headerSize, bodySize + *SerialTypeLength(numberType), types, 1);
                }
            }
        }
    }

    // Every reading of the damaged cell as a record of the shape's table, added to readings_.
    // allColumnsOnly: only a record with a value for every column counts (see FitAny).
    void ReadDamaged(std::size_t shapeIndex, bool allColumnsOnly, const DamagedCell& cell, std::size_t depth)
    {
        const TableShape& shape = carver_.shapes_[shapeIndex];
        const std::size_t columns = shape.columns.size();
        const std::size_t first = readings_.size();
        // The header gives the payload's size, and with it where the cell's local part ends
        // and, for a long payload, the overflow page number that follows it.
        const auto tryBody = [&](std::size_t headerStart, std::uint64_t headerSize, std::uint64_t bodySize,
                                 std::span<const std::uint64_t> types, std::size_t lostLeading) {
            if (allColumnsOnly && types.size() != columns) return;
            const std::uint64_t payloadSize = headerSize + bodySize;
            if (payloadSize > scan_limits::kMaxRecoveredRecordBytes) return;
            const std::size_t localSize = LocalPayloadSize(payloadSize, carver_.image_.UsableSize());
            const std::size_t cellEnd = headerStart + localSize + (localSize < payloadSize ? kPageNumberBytes : 0);
            // a cell whose tail was written over keeps its header whole
            const std::size_t bodyStart = headerStart + static_cast<std::size_t>(headerSize);
            if (cellEnd > cell.end && bodyStart > cell.end) return;
            if (!TypesFit(shape, types, lostLeading)) return;
            const std::size_t later = LaterCellAt(bodyStart, std::min(cellEnd, cell.end), cellEnd, cell.end, cell.stale);
            const std::size_t limit = std::min(cell.end, later);
            const auto body = BodyAt(headerStart, headerSize, payloadSize, limit);
            FitOutcome outcome;
            if (!FitRecord(shape, types, body, carver_.image_.Encoding(), values_, lostLeading, &outcome)) return;
            if (!Telling(shape, values_, outcome, cell.lost == Lost::CellPrefix)) return;
            readings_.push_back({shapeIndex, headerStart, headerSize, payloadSize, lostLeading, types_.size(),
                                 types.size(), std::min(cellEnd, limit), types.size() == columns, false, limit,
                                 outcome.cut, later != SIZE_MAX});
            types_.insert(types_.end(), types.begin(), types.end());
        };
        DamagedHeaders(shape, cell, header_, lostHeaderTypes_, tryBody);
        if (readings_.size() - first < 2 && depth == 0) return;  // nothing to choose between
        // by index: the tiling test adds readings of its own after these (and takes them away)
        for (std::size_t i = first, last = readings_.size(); i < last; ++i) {
            const bool tiles = Tiles(readings_[i].end, cell.end, cell.stale, depth);
            readings_[i].tiles = tiles;
        }
    }

    // values: copied from the buffers the cells are read into, or decoded for a reading taken.
    // A record whose values were lost is kept only when its rowid or identity tells it from
    // the live rows.
    void Add(std::optional<std::int64_t> rowid, const Fit& fit, std::vector<RecordValue> values,
             const FitOutcome& outcome, bool rowidGone = false)
    {
        if (outcome.cut && !rowid && !IdentityWhole(carver_.shapes_[fit.shape], values)) return;
        found_.push_back({rowid, std::move(values), fit.shape, fit.attributed, version_.rank,
                          type_ == PageType::TableLeaf, pageNumber_, rowidGone, {},
                          static_cast<std::uint32_t>(outcome.wholeColumns)});
        ++added_;
    }

    RecordCarver& carver_;
    std::span<const std::uint8_t> page_;
    const std::uint32_t pageNumber_;
    const std::optional<PageType> type_;
    const PageVersion& version_;
    const std::optional<std::size_t> owner_;
    Candidates& found_;
    const std::vector<std::size_t>& order_;
    const std::span<const std::uint8_t> carvedNow_;
    std::size_t added_ = 0;
    std::size_t laterCellLooks_;  // offsets LaterCellAt may still look at
    RecordHeader header_;
    std::vector<std::uint8_t> payload_;
    std::vector<RecordValue> values_;
    std::vector<Reading> readings_;  // the readings being chosen between, and those of the tiling test after them
    std::vector<std::uint64_t> types_;  // the readings' serial types
    std::vector<std::uint64_t> lostHeaderTypes_;
    // LaterCellAt's, read while a reading's are in use
    RecordHeader laterHeader_;
    std::vector<std::uint64_t> laterTypes_;
    std::vector<RecordValue> laterValues_;
    std::size_t regionEnd_ = 0;  // of the free space being read
    bool startsKnown_ = false;   // RecordBeginsAt's answers are cleared for this page
    std::unordered_map<std::uint64_t, bool> tiles_;  // Tiles() of the block being read, by its bounds
};

// [SECTION] The carver

RecordCarver::RecordCarver(DatabaseImage& image, const std::vector<TableShape>& shapes, const PageOwners& owners,
                           LiveRows& live, CurrentPages& pages, const ScanSink& sink)
    : image_(image), shapes_(shapes), owners_(owners), live_(live), pages_(pages), livePages_(image), sink_(sink)
{
    std::vector<std::size_t> groupSizes;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        maxColumns_ = std::max(maxColumns_, shapes[i].columns.size());
        if (shapes[i].group >= groupSizes.size()) {
            groupSizes.resize(shapes[i].group + 1, 0);
            firstOfGroups_.push_back(i);
        }
        ++groupSizes[shapes[i].group];
    }
    for (const TableShape& shape : shapes) groupSize_.push_back(groupSizes[shape.group]);
    for (std::size_t owner = 0; owner < shapes.size(); ++owner) trialOrders_.push_back(TrialOrder(owner));
    trialOrders_.push_back(TrialOrder(std::nullopt));
}

bool RecordCarver::StopRequested()
{
    constexpr std::size_t kPollEvery = 256;
    return ++stopPolls_ % kPollEvery == 0 && sink_.StopRequested();
}

std::vector<std::size_t> RecordCarver::TrialOrder(std::optional<std::size_t> owner) const
{
    std::vector<std::size_t> order;
    order.reserve(firstOfGroups_.size() + 1);
    if (owner) order.push_back(*owner);
    for (const std::size_t first : firstOfGroups_) {
        if (!owner || shapes_[first].group != shapes_[*owner].group) order.push_back(first);
    }
    return order;
}

std::optional<RecordCarver::Fit> RecordCarver::FitAny(const std::vector<std::size_t>& order,
                                                      std::optional<std::size_t> owner,
                                                      std::span<const std::uint64_t> types,
                                                      std::span<const std::uint8_t> body,
                                                      std::vector<RecordValue>& values, FitOutcome& outcome)
{
    std::optional<Fit> fit;
    std::vector<RecordValue>& trial = trial_;
    for (const std::size_t shape : order) {
        // A record with fewer values than the table has columns (written before columns were
        // added) is taken only on the table's own pages.
        const bool owned = owner && shape == *owner;
        if (!owned && types.size() != shapes_[shape].columns.size()) continue;
        FitOutcome trialOutcome;
        if (!FitRecord(shapes_[shape], types, body, image_.Encoding(), trial, 0, &trialOutcome)) continue;
        if (owner && shape == *owner) {
            values.swap(trial);
            outcome = trialOutcome;
            return Fit{shape, true};
        }
        if (fit) return std::nullopt;  // rows of tables of two shapes: no guess
        fit = Fit{shape, groupSize_[shape] == 1};
        values = trial;
        outcome = trialOutcome;
    }
    return fit;
}

void RecordCarver::ReadPayload(std::span<const std::uint8_t> page, std::size_t payloadOffset, std::size_t localSize,
                               std::uint64_t payloadSize, std::uint32_t overflowPage, const PageVersion& version,
                               std::vector<std::uint8_t>& payload)
{
    const auto local = page.subspan(payloadOffset, localSize);
    payload.assign(local.begin(), local.end());
    if (payloadSize <= localSize) return;
    ++overflowReads_;
    // the cell: where it lies in which version of which page
    const std::uint64_t cell = (std::uint64_t{pageNumber_} << 32) ^ (static_cast<std::uint64_t>(version.rank) << 16) ^
                               payloadOffset;
    if (lastChain_ && lastChain_->cell == cell && lastChain_->first == overflowPage &&
        lastChain_->payloadSize == payloadSize) {
        payload.insert(payload.end(), lastChain_->bytes.begin(), lastChain_->bytes.end());
        return;
    }
    const std::size_t perPage = image_.UsableSize() - kPageNumberBytes;
    std::uint64_t remaining = payloadSize - localSize;
    std::uint32_t next = overflowPage;
    std::unordered_set<std::uint32_t> seen;
    while (remaining > 0 && seen.size() < scan_limits::kMaxOverflowPages) {
        // A chain ends where it leaves the file, comes back to itself or, in the database as
        // it is now, runs into a page that is no free leaf (reused, or a trunk that wrote
        // over the page's first bytes); or where another cell read the page.
        if (next < 2 || next > image_.PageCount() || !seen.insert(next).second) break;
        if (version.current && !owners_.IsFreeLeaf(next)) break;
        const auto frame = version.current ? image_.NewestFrame(next) : image_.FrameAsOf(next, version.asOf);
        const std::uint64_t where = frame ? (std::uint64_t{1} << 32 | *frame) : next;
        if (overflowOwners_.emplace(where, cell).first->second != cell) break;
        const bool read = version.current ? image_.ReadCurrent(next, overflowPage_)
                                          : image_.ReadAsOf(next, version.asOf, overflowPage_);
        if (!read) break;
        ByteReader reader(overflowPage_);
        const std::uint32_t after = reader.U32();
        const bool last = remaining <= perPage;
        if (last != (after == 0)) break;  // a chain of another length: not this record's
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, perPage));
        const auto bytes = reader.Bytes(take);
        payload.insert(payload.end(), bytes.begin(), bytes.end());
        remaining -= take;
        next = after;
    }
    lastChain_ = Chain{cell, overflowPage, payloadSize, {payload.begin() + static_cast<std::ptrdiff_t>(localSize), payload.end()}};
}

void RecordCarver::Carve(std::span<const std::uint8_t> page, std::uint32_t pageNumber, const PageVersion& version,
                         std::optional<std::size_t> owner, bool takeCells, Candidates& found,
                         std::span<const std::uint8_t> carvedNow)
{
    const std::uint32_t usable = image_.UsableSize();
    if (page.size() < usable || shapes_.empty()) return;
    pageNumber_ = pageNumber;
    if (pageNumber != spansPage_) {
        spansPage_ = pageNumber;
        carvedSpans_.clear();
    }
    const auto parsed = BTreePage::Parse(page, pageNumber == 1 ? 100 : 0, usable);
    PageScan scan(*this, page, pageNumber, parsed ? std::optional(parsed->Type()) : std::nullopt, version, owner, found,
                  carvedNow.size() == page.size() ? carvedNow : page.first(0));
    if (parsed) {
        // An index page's free space holds the index's own old cells, which read as rows of
        // narrow tables (an index on two columns of a three-column table gives its rowid
        // as the third value): it is not read.
        if (parsed->Type() == PageType::IndexLeaf || parsed->Type() == PageType::IndexInterior) return;
        // An interior page keeps in its free space what the page held before: the cells of
        // a leaf that was split, of a freed page that was taken again.
        if (takeCells && parsed->Type() == PageType::TableLeaf) scan.Cells(*parsed);
        for (const FreeRegion& region : parsed->FreeRegions()) scan.Region(region);
        return;
    }
    // No b-tree page: a free page's old bytes (an overflow page, a trunk past its list).
    if (owner) return;
    std::size_t from = 0;
    if (version.current && owners_.IsFreeTrunk(pageNumber)) {
        ByteReader reader = ByteReader(page).At(kPageNumberBytes);
        const std::uint64_t leaves = reader.U32();
        from = static_cast<std::size_t>(std::min<std::uint64_t>(usable, kTrunkHeaderBytes + leaves * kPageNumberBytes));
    }
    scan.Unanchored(from, usable);
}
