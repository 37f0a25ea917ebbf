// Whether a recovered record is still a live row: its rowid is in the table (an older
// version of the row, found in free space or an older frame), or its identity columns name
// a live row (an older version whose rowid was written over). Live rows are read with
// SQLite, which sees the database as it is now: the table's key or an index answers, else
// one pass collects the table's identities when first needed. The threads of the pass ask
// it at once: its queries take turns on the one connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "scan/scanmanager/recovery/current_pages.h"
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

class LiveRows {
public:
    LiveRows(ScanDatabase& database, DatabaseImage& image, const std::vector<TableShape>& shapes,
             const PageOwners& owners);
    ~LiveRows();
    LiveRows(const LiveRows&) = delete;
    LiveRows& operator=(const LiveRows&) = delete;

    // The rowid is a row of the shape's table now; the leaf the record was found on is
    // asked first, as pages reads it (an older version of a page holds mostly rows that are
    // still on it), and answers alone when the rowid lies in its range; else the leaf whose
    // range holds the rowid answers, as leaves reads it (records of one page ask a few
    // leaves, each many times); else SQLite.
    bool RowidLive(CurrentPages& pages, CurrentPages& leaves, std::size_t shape, std::int64_t rowid,
                   std::uint32_t foundOnPage);
    // The record's identity names a live row of the shape's table, or with wholeSignature
    // of any target table of the same shape. Asked once the pages are read.
    bool IdentityLive(std::size_t shape, bool wholeSignature, const std::vector<RecordValue>& values);
    // What one thread noted of the leaves it read, taken in by TakeLeafNotes.
    struct LeafNotes {
        std::vector<std::uint64_t> identities;
        // shape and end in identities of each leaf's identities, one leaf after the other
        std::vector<std::pair<std::size_t, std::size_t>> leaves;
        std::vector<std::size_t> incomplete;  // shapes of leaves that may hold rows unread
    };
    // Every leaf page of a target table as the database reads it now: where no index
    // answers for a table's identity, the identities of its live rows are taken from its
    // pages, which the pass reads anyway, not from a query over the whole table. Each thread
    // notes into its own notes; they are taken in once the pages are read.
    void NoteLeafPage(LeafNotes& notes, std::size_t shape, std::span<const std::uint8_t> page, std::uint32_t pageNumber) const;
    // Once, when the pages are read; the threads that noted them sort the tables' identities.
    void TakeLeafNotes(std::span<LeafNotes* const> notes);

private:
    struct TableRows;
    Statement& ByRowid(std::size_t shape);
    // The query for the shape's identity, when an index leads with it.
    Statement* ByIdentity(std::size_t shape);
    bool IdentityLiveIn(std::size_t shape, const std::vector<RecordValue>& values);
    // Adds the identities of the leaf's rows; false when a row's cannot be read there.
    bool LeafIdentities(const TableShape& table, std::span<const std::uint8_t> page, std::uint32_t pageNumber,
                        std::vector<std::uint64_t>& identities) const;

    ScanDatabase& database_;
    DatabaseImage& image_;
    const std::vector<TableShape>& shapes_;
    const PageOwners& owners_;
    std::vector<std::unique_ptr<TableRows>> rows_;  // one per shape
    std::mutex queries_;  // the connection and what its queries collected
};
