// Rows that were deleted from a database and still lie in its files: in the freelist's
// pages, in the free blocks and gaps of the target tables' leaf pages, in the file's copy
// of pages the -wal replaced, and in -wal frames older than their page's newest committed
// frame (including frames an earlier run of the log left behind). The database copy and
// its -wal copy are read directly, page by page; SQLite only gives the schema and says
// which rows are live.
//
// A record is kept when it fits a target table (see table_shape.h) and is no live row:
// its rowid is not in the table and its identity names no live row. Versions and copies of
// one row (the same rowid, identity or values) give one row: the one with the most columns
// read whole, of those the newest (the -wal's latest frame first, the file's copy after the
// log's frames); it keeps the rowid any of them kept. A database that was vacuumed or written with
// secure_delete gives no rows; nothing is guessed.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "scan/scanmanager/core/scan_context.h"
#include "scan/scanmanager/core/scan_limits.h"
#include "scan/scanmanager/core/scan_status.h"
#include "scan/scanmanager/recovery/recovered_rows.h"
#include "scan/scanmanager/recovery/recovery_target.h"

class ScanDatabase;

struct DeletedRows {
    // One per target, in target order; no rows for a table the database lacks. Rows with a
    // rowid come first, by rowid; then those whose rowid was written over, newest first.
    std::vector<RecoveredTable> tables;
    // Rows of several target tables of one shape (the chat tables of a WeChat database)
    // found on pages no table owns now: which table they were in is unknown. One per shape,
    // named after its first table.
    std::vector<RecoveredTable> unattributed;
};

// Reads the deleted rows of the targets from the database's private copy. A failure (a
// file that cannot be read, a stop) leaves the rows found so far; the live scan goes on.
ScanStatus RecoverDeletedRows(ScanDatabase& database, std::span<const RecoveryTarget> targets, ScanContext& context,
                              DeletedRows& rows);
// RecoverDeletedRows for a scanner: what it finds; a failure other than a stop is logged
// with `what` (the database) and leaves the rows found until then.
DeletedRows ReadDeletedRows(ScanDatabase& database, std::span<const RecoveryTarget> targets, ScanContext& context,
                            const char* what);
// The threads that carve pages: one per core, up to a few.
std::size_t DefaultRecoveryWorkers();
// The same with the pages read from another copy of the files (a test damages one while
// SQLite reads the intact one for the schema), carved by `workers` threads (the rows found
// are the same for any number). The records found are kept while they take at most
// candidateBytes (then the pages after them are not read).
ScanStatus RecoverDeletedRowsFromCopy(ScanDatabase& database, const std::string& copyPath,
                                      std::span<const RecoveryTarget> targets, ScanContext& context, DeletedRows& rows,
                                      std::size_t workers = DefaultRecoveryWorkers(),
                                      std::uint64_t candidateBytes = scan_limits::kMaxCandidateBytes);
