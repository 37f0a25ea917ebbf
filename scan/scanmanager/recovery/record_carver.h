// Finds the records in one version of one page and fits them to the target tables:
//  - the cells of a table leaf page that is free now, or older than the page's newest
//    version (their rowids are whole);
//  - cells in the free space of any b-tree page (the gap between the cell pointers and the
//    cell content, free blocks after their first cell; an interior or index page keeps
//    there what it held as a leaf, or before it was freed and taken again) and in the old
//    bytes of a free page that is no b-tree page, found at any offset where a cell decodes;
//  - the cell a free block starts with, whose first four bytes the free-block chain wrote
//    over: its record is decoded at each place its header can still begin, and kept only
//    when exactly one place gives a record of the table (its rowid is lost). A header that
//    lost its size is read as one serial type for each of the table's columns. A record
//    whose header is lost is given up;
//  - a record whose payload size and rowid were written over (by a longer array of cell
//    pointers), read from its header where that holds one serial type for each of a
//    table's columns and its identity is whole (its rowid is lost).
// A record ends where another begins inside the bytes it claims (a free block the gap took
// in claims bytes that later cells, blocks and records took again).
// A record whose tail was written over (by a cell written later into the free space, which
// may have been freed again since) keeps the values before it, when its rowid or identity
// still tells it from the live rows.
// Overflow chains are followed while they are intact: in the database as it is now, only
// through pages that are free leaves; in an older version, through that version's pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "scan/scanmanager/recovery/live_rows.h"
#include "scan/scanmanager/recovery/sqlite_record.h"
#include "scan/scanmanager/recovery/table_shape.h"

class DatabaseImage;
class PageOwners;
class ScanSink;

// Which version of a page is carved: it ranks the records found (higher is newer) and says
// how their overflow pages are read.
struct PageVersion {
    std::int64_t rank = 0;
    bool current = false;               // the page as the database reads it now
    std::optional<std::uint32_t> asOf;  // an older version: the last log frame it is as of
};

struct Candidate {
    std::optional<std::int64_t> rowid;
    std::vector<RecordValue> values;
    std::size_t shape = 0;    // the table it fits (for an unattributed one, the first of its shape)
    bool attributed = true;   // false: it fits several tables of one shape and no page names one
    std::int64_t rank = 0;
    // Found on a table leaf: of one rank, newer than a copy on an interior page (which keeps
    // what it held as a leaf before it was split) or a free page.
    bool onLeaf = false;
    std::uint32_t page = 0;
    bool rowidGone = false;  // the rowid was looked up when it was found: no live row has it
    std::optional<bool> identityLive;  // asked already: its identity names a live row
    // The columns whose value it holds whole: of the copies of one row, the one with the most
    // is the best (values are lost where its tail was written over, its overflow chain broke
    // or its header's first bytes were).
    std::uint32_t wholeColumns = 0;
};

// The records found, in the order found; each stays where it is as more are added.
using Candidates = std::deque<Candidate>;

class RecordCarver {
public:
    // pages: the caller's pages as they read now, which the carver reads too; a page being
    // carved is left as soon as the sink asks to stop.
    RecordCarver(DatabaseImage& image, const std::vector<TableShape>& shapes, const PageOwners& owners,
                 LiveRows& live, CurrentPages& pages, const ScanSink& sink);

    // owner: the shape whose table the page belongs to, when one does; takeCells: the page's
    // cells are no live rows of this version's database (a free page, an older version);
    // carvedNow: an older version's page as it reads now, when that was carved too (free
    // space the same in both is not read twice).
    void Carve(std::span<const std::uint8_t> page, std::uint32_t pageNumber, const PageVersion& version,
               std::optional<std::size_t> owner, bool takeCells, Candidates& found,
               std::span<const std::uint8_t> carvedNow = {});
    // The sink asks to stop (asked of it once in a while: this is polled for every offset
    // tried).
    bool StopRequested();
    // Carves the next page given as if it were the first: nothing is skipped as carved in a
    // newer version of it, and every overflow page may be read again (see ReadPayload).
    void StartItem()
    {
        spansPage_ = 0;
        carvedSpans_.clear();
        overflowOwners_.clear();
        lastChain_.reset();
    }

private:
    struct Fit {
        std::size_t shape;
        bool attributed;
    };
    class PageScan;

    // The shapes a record is tried against: the owner first, then one of each other shape.
    std::vector<std::size_t> TrialOrder(std::optional<std::size_t> owner) const;
    // Which table a record fits; nullopt when it fits none, or tables of several shapes.
    // outcome: FitRecord's, for the table it fits.
    std::optional<Fit> FitAny(const std::vector<std::size_t>& order, std::optional<std::size_t> owner,
                              std::span<const std::uint64_t> types, std::span<const std::uint8_t> body,
                              std::vector<RecordValue>& values, FitOutcome& outcome);
    // The payload of a cell: its local bytes and its overflow chain while that is intact
    // (values past a broken chain are lost). Between two StartItem calls an overflow page
    // (one version of it) is read for one cell only: a chain that runs into a page another
    // cell read is broken there, so cells that all point at one long chain read it once.
    // The cell that read a chain reads it again from memory.
    void ReadPayload(std::span<const std::uint8_t> page, std::size_t payloadOffset, std::size_t localSize,
                     std::uint64_t payloadSize, std::uint32_t overflowPage, const PageVersion& version,
                     std::vector<std::uint8_t>& payload);

    DatabaseImage& image_;
    const std::vector<TableShape>& shapes_;
    const PageOwners& owners_;
    LiveRows& live_;
    CurrentPages& pages_;
    CurrentPages livePages_;  // the leaves read to tell whether a rowid found on another page is live
    std::vector<std::size_t> groupSize_;      // per shape: how many shapes share its signature
    std::vector<std::size_t> firstOfGroups_;  // the first shape of each signature
    std::vector<std::vector<std::size_t>> trialOrders_;  // TrialOrder of each owner, then of none
    std::size_t maxColumns_ = 0;
    std::vector<std::uint8_t> overflowPage_;
    std::vector<RecordValue> trial_;
    std::vector<CellNow> cellsNow_;  // of the page carved, as it reads now
    std::vector<std::uint8_t> recordStarts_;  // per offset of the page carved: whether a record begins there
    // What was carved of page spansPage_, newest version first (see PageScan::CarvedSpan).
    std::uint32_t spansPage_ = 0;
    std::unordered_set<std::string> carvedSpans_;
    std::size_t overflowReads_ = 0;
    std::uint32_t pageNumber_ = 0;  // of the page being carved
    const ScanSink& sink_;
    std::size_t stopPolls_ = 0;
    // the cell that read each overflow page (a frame or the file's page)
    std::unordered_map<std::uint64_t, std::uint64_t> overflowOwners_;
    struct Chain {
        std::uint64_t cell;
        std::uint32_t first;
        std::uint64_t payloadSize;
        std::vector<std::uint8_t> bytes;  // the payload past the local part, as read
    };
    std::optional<Chain> lastChain_;
};
