/*
 * Reads one SQLite b-tree page from raw bytes: its header, cell pointers, table leaf cells,
 * interior children and free space. Parse checks the header against the usable size and records
 * where the pointer array and the content area lie. CellOffset, Children and FreeRegions then read
 * only within that trimmed span and check the reader's ok() before using a value.
 * ReadTableLeafCell locates a cell's payload and overflow pointer. WellFormedCellEnd adds the
 * check that the record header accounts for exactly that payload.
 */
#include "scan/scanmanager/recovery/btree_page.h"

#include "platform/binary/byte_reader.h"
#include "scan/scanmanager/recovery/sqlite_record.h"

namespace {

// An interior header is 4 bytes longer than a leaf header because it carries the right-most child
// page number. A free block begins with a 2-byte next pointer and a 2-byte size.
constexpr std::size_t kLeafHeaderBytes = 8;
constexpr std::size_t kInteriorHeaderBytes = 12;
constexpr std::size_t kFreeBlockHeaderBytes = 4;
// SQLite's most columns of a table or index.
constexpr std::size_t kMaxRecordColumns = 32767;

// Only these four bytes name a b-tree page; they match the PageType values.
bool IsPageType(std::uint8_t byte)
{
    return byte == 2 || byte == 5 || byte == 10 || byte == 13;
}

}  // namespace

// Worked example with usable 4096: maxLocal is 4061 and minLocal is 4084·32/255 − 23 = 489. A
// 5000-byte payload gives 489 + 4511 % 4092 = 908 local bytes, and a 100-byte payload stays whole.
std::size_t LocalPayloadSize(std::uint64_t payloadSize, std::uint32_t usableSize)
{
    const std::uint64_t maxLocal = usableSize - 35;
    if (payloadSize <= maxLocal) return static_cast<std::size_t>(payloadSize);
    const std::uint64_t minLocal = (usableSize - 12) * 32 / 255 - 23;
    const std::uint64_t surplus = minLocal + (payloadSize - minLocal) % (usableSize - 4);
    return static_cast<std::size_t>(surplus <= maxLocal ? surplus : minLocal);
}

std::optional<TableLeafCell> ReadTableLeafCell(std::span<const std::uint8_t> page, std::size_t offset,
                                               std::size_t limit, std::uint32_t usableSize,
                                               std::uint64_t maxPayload)
{
    if (limit > page.size() || offset >= limit) return std::nullopt;
    // Reading from page.first(limit) keeps every read of the cell before limit.
    ByteReader reader(page.first(limit));
    reader = reader.At(offset);
    TableLeafCell cell;
    cell.payloadSize = ReadSqliteVarint(reader);
    cell.rowid = static_cast<std::int64_t>(ReadSqliteVarint(reader));
    // A rowid varint of 2^63 or more turns negative through the cast and fails the rowid < 1 test.
    if (!reader.ok() || cell.payloadSize == 0 || cell.payloadSize > maxPayload || cell.rowid < 1) return std::nullopt;
    cell.payloadOffset = reader.Position();
    cell.localSize = LocalPayloadSize(cell.payloadSize, usableSize);
    reader.Skip(cell.localSize);
    if (cell.localSize < cell.payloadSize) cell.overflowPage = reader.U32();
    // Catches local bytes or an overflow pointer that would reach past limit.
    if (!reader.ok()) return std::nullopt;
    cell.end = reader.Position();
    return cell;
}

std::optional<std::size_t> WellFormedCellEnd(std::span<const std::uint8_t> page, std::size_t offset,
                                             std::size_t limit, std::uint32_t usableSize)
{
    // With no payload cap, only the record's own consistency decides.
    const auto cell = ReadTableLeafCell(page, offset, limit, usableSize, UINT64_MAX);
    if (!cell) return std::nullopt;
    RecordHeader header;
    const auto any = [](std::size_t, std::uint64_t) { return true; };
    // The sizes in the record header must add up to exactly the payload size, so a cell start
    // guessed inside free space rarely passes.
    if (!ReadRecordHeader(ByteReader(page.subspan(cell->payloadOffset, cell->localSize)), kMaxRecordColumns, header,
                          cell->payloadSize, any) ||
        header.headerSize + header.bodySize != cell->payloadSize) {
        return std::nullopt;
    }
    return cell->end;
}

std::optional<BTreePage> BTreePage::Parse(std::span<const std::uint8_t> page, std::size_t headerOffset,
                                          std::uint32_t usableSize)
{
    if (usableSize > page.size() || headerOffset >= usableSize) return std::nullopt;
    ByteReader reader(page.first(usableSize));
    reader = reader.At(headerOffset);
    const std::uint8_t type = reader.U8();
    if (!IsPageType(type)) return std::nullopt;
    // Trimming to usableSize keeps the reserved bytes at the page end out of every later read.
    BTreePage parsed(page.first(usableSize), usableSize);
    parsed.type_ = static_cast<PageType>(type);
    parsed.firstFreeBlock_ = reader.U16();
    parsed.cellCount_ = reader.U16();
    const std::size_t contentStart = reader.U16();
    // A stored 0 means 65536, which 16 bits cannot hold.
    parsed.contentStart_ = contentStart == 0 ? 65536 : contentStart;
    reader.Skip(1);  // fragmented bytes
    const bool interior = parsed.type_ == PageType::TableInterior || parsed.type_ == PageType::IndexInterior;
    if (interior) parsed.rightChild_ = reader.U32();
    parsed.cellPointers_ = headerOffset + (interior ? kInteriorHeaderBytes : kLeafHeaderBytes);
    // The pointer array must end by the content start. For example, 10 cells on a leaf page with
    // its header at 0 need contentStart ≥ 8 + 20 = 28. A content start of 65536 on a 4096-byte
    // page is rejected.
    if (!reader.ok() || parsed.cellPointers_ + 2 * parsed.cellCount_ > parsed.contentStart_ ||
        parsed.contentStart_ > usableSize) {
        return std::nullopt;
    }
    return parsed;
}

std::vector<TableChild> BTreePage::Children(std::optional<RowidRange> range) const
{
    std::vector<TableChild> children;
    if (type_ != PageType::TableInterior) return children;
    children.reserve(cellCount_ + 1);
    // each cell's key is the largest rowid of its child and bounds the next child from below
    bool bounded = range.has_value();
    std::int64_t after = range ? range->after : 0;
    for (std::size_t i = 0; i < cellCount_; ++i) {
        const auto offset = CellOffset(i);
        ByteReader reader = ByteReader(page_).At(offset.value_or(0));
        const std::uint32_t child = reader.U32();
        // The child of an unreadable cell is skipped, and the next child has no lower bound,
        // because this cell's key is unknown.
        if (!offset || !reader.ok()) {
            bounded = false;
            continue;
        }
        // The key varint follows the 4-byte child page number.
        const auto key = static_cast<std::int64_t>(ReadSqliteVarint(reader));
        std::optional<RowidRange> childRange;
        // For range (0,1000] with keys 10 and 50, the children get (0,10] and (10,50], and the
        // right child gets (50,1000].
        if (bounded && reader.ok()) childRange = RowidRange{after, key};
        children.push_back({child, childRange});
        // After a failed key, the next child is unbounded. Once a key is read again, the child
        // after it regains a lower bound.
        bounded = reader.ok();
        after = key;
    }
    std::optional<RowidRange> lastRange;
    if (bounded && range) lastRange = RowidRange{after, range->upTo};
    children.push_back({rightChild_, lastRange});
    return children;
}

std::vector<FreeRegion> BTreePage::FreeRegions() const
{
    std::vector<FreeRegion> regions;
    const std::size_t pointersEnd = cellPointers_ + 2 * cellCount_;
    if (pointersEnd < contentStart_) regions.push_back({pointersEnd, contentStart_, false});
    // A chain that goes backwards, overlaps itself or leaves the content area ends there:
    // every step moves forward, so it ends within the page.
    std::size_t block = firstFreeBlock_;
    std::size_t floor = contentStart_;
    while (block != 0 && block >= floor && block + kFreeBlockHeaderBytes <= usable_) {
        ByteReader reader = ByteReader(page_).At(block);
        const std::size_t next = reader.U16();
        const std::size_t size = reader.U16();
        // A size below 4 cannot hold the block's own header. For example, a block at 3000 of size
        // 100 gives [3000,3100), and the next block must start at 3100 or later.
        if (!reader.ok() || size < kFreeBlockHeaderBytes || block + size > usable_) break;
        regions.push_back({block, block + size, true});
        floor = block + size;
        block = next;
    }
    return regions;
}
