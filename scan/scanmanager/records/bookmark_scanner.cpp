// Bookmarks of Safari's Bookmarks.db: rows of type 0 (folders are type 1, without an
// address); a row whose type is NULL is a bookmark when it has an address.
#include "scan/data_type.h"
#include "scan/result_records.h"
#include "scan/scanmanager/core/record_rows.h"
#include "scan/scanmanager/core/store_tables.h"
#include "scan/scanmanager/records/scanners.h"

// Counts the bookmark rows, then reads each one into a record, or returns a failure when the table
// is absent or lacks type, title or url.
ScanStatus ScanBookmarks(ScanDatabase& database, ScanContext& context)
{
    const auto columns = database.Columns("bookmarks");
    // An empty column set means the table is absent; that is reported as a missing table rather
    // than as a schema failure.
    if (columns.empty()) return RecordTableMissing("bookmarks");
    if (!HasColumns(columns, {"type", "title", "url"})) {
        return ScanStatus::Failure(ScanStatus::UnknownSchema, "bookmarks lacks type, title or url");
    }
    // The count and the row query share this clause, so the total matches the rows read. A
    // NULL-type row whose url is NULL is dropped too, since url <> '' is then NULL.
    const std::string bookmarkRows = " FROM bookmarks WHERE (type = 0 OR (type IS NULL AND url <> ''))";
    Statement count(database, "SELECT count(*)" + bookmarkRows);
    const int total = RowCount(count);
    // Column 2 is the deleted flag; any nonzero value marks the record deleted.
    Statement rows(database, "SELECT title, url, " + CoalesceColumns(columns, "bookmarks", {"deleted"}) +
                                 bookmarkRows + " ORDER BY " +
                                 (columns.count("order_index") ? "parent, order_index, " : "") + "rowid");
    return ReadRecords<BookMarkRecord>(rows, "bookmarks", context, DataTypeBookMark, total,
                                       [&](BookMarkRecord& record, Statement& row) {
        record.title = context.arena.Text(row.Text(0));
        record.url = context.arena.Text(row.Text(1));
        record.deleted = row.Int(2) != 0;
    });
}
