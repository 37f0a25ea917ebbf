// Whether a recovered record is still a live row: its rowid is in the table (an older
// version of the row, found in free space or an older frame), or its identity columns name
// a live row (an older version whose rowid was written over). Live rows are read with
// SQLite, which sees the database as it is now: the table's key or an index answers, else
// one pass collects the table's identities when first needed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "scan/scanmanager/recovery/sqlite_record.h"
#include "scan/scanmanager/recovery/table_shape.h"

class DatabaseImage;
class PageOwners;
class ScanDatabase;
class Statement;

// The values at the positions compared as SQLite compares them (integral reals as
// integers): a hash, equal for values that are the same, and the comparison itself.
std::uint64_t ValuesHash(const std::vector<RecordValue>& values, std::span<const std::size_t> positions);
bool SameValues(const std::vector<RecordValue>& a, const std::vector<RecordValue>& b,
                std::span<const std::size_t> positions);

// A cell of a page as the database reads it now.
struct CellNow {
    std::uint32_t offset;
    std::uint32_t end;
    std::int64_t rowid;
};

class LiveRows {
public:
    LiveRows(ScanDatabase& database, DatabaseImage& image, const std::vector<TableShape>& shapes,
             const PageOwners& owners);
    ~LiveRows();
    LiveRows(const LiveRows&) = delete;
    LiveRows& operator=(const LiveRows&) = delete;

    // The rowid is a row of the shape's table now; the page the record was found on is
    // asked first (an older version of a page holds mostly rows that are still on it), and
    // answers alone when the rowid lies in its range.
    bool RowidLive(std::size_t shape, std::int64_t rowid, std::uint32_t foundOnPage);
    // The record's identity names a live row of the shape's table, or with wholeSignature
    // of any target table of the same shape.
    bool IdentityLive(std::size_t shape, bool wholeSignature, const std::vector<RecordValue>& values);
    // The page as the database reads it now (empty when it cannot be read); valid until
    // another page is asked for.
    std::span<const std::uint8_t> CurrentPage(std::uint32_t page);
    // The page as it reads now, read already by the caller.
    void KnowCurrentPage(std::uint32_t page, std::span<const std::uint8_t> bytes);
    // The cells of the page as it reads now, by offset; none when it is no table leaf.
    // Valid until another page is asked for.
    const std::vector<CellNow>& CellsOnPage(std::uint32_t page);
    // Every leaf page of a target table as the database reads it now: where no index
    // answers for a table's identity, the identities of its live rows are taken from its
    // pages, which the pass reads anyway, not from a query over the whole table.
    void NoteLeafPage(std::size_t shape, std::span<const std::uint8_t> page, std::uint32_t pageNumber);

private:
    struct TableRows;
    TableRows& Rows(std::size_t shape);
    Statement& ByRowid(std::size_t shape);
    Statement* ByIdentity(std::size_t shape);
    bool IdentityLiveIn(std::size_t shape, const std::vector<RecordValue>& values);
    const std::vector<std::int64_t>& RowidsOnPage(std::uint32_t page);

    ScanDatabase& database_;
    DatabaseImage& image_;
    const std::vector<TableShape>& shapes_;
    const PageOwners& owners_;
    std::vector<std::unique_ptr<TableRows>> rows_;
    bool indexedLoaded_ = false;
    std::unordered_set<std::string> indexed_;  // "TABLE.COLUMN" of columns an index leads with
    std::uint32_t cachedPage_ = 0;  // the page in pageBuffer_
    bool cellsRead_ = false;
    bool cellsWhole_ = false;  // every cell of the cached page was read
    std::vector<CellNow> cells_;
    bool rowidsRead_ = false;
    std::vector<std::int64_t> cachedRowids_;
    std::vector<std::uint8_t> pageBuffer_;
    std::vector<std::uint64_t> identityTypes_;
};
