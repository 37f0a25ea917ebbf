// Bookmarks of Safari's Bookmarks.db: rows of type 0 (folders are type 1).
#include "scan/data_type.h"
#include "scan/result_records.h"
#include "scan/scanmanager/core/record_rows.h"
#include "scan/scanmanager/core/store_tables.h"
#include "scan/scanmanager/records/scanners.h"

ScanStatus ScanBookmarks(ScanDatabase& database, ScanContext& context)
{
    const auto columns = database.Columns("bookmarks");
    if (columns.empty()) return RecordTableMissing("bookmarks");
    if (!HasColumns(columns, {"type", "title", "url"})) {
        return ScanStatus::Failure(ScanStatus::UnknownSchema, "bookmarks lacks type, title or url");
    }
    Statement count(database, "SELECT count(*) FROM bookmarks WHERE type = 0");
    const int total = RowCount(count);
    Statement rows(database, "SELECT title, url, " + CoalesceColumns(columns, "bookmarks", {"deleted"}) +
                                 " FROM bookmarks WHERE type = 0 ORDER BY " +
                                 (columns.count("order_index") ? "parent, order_index, " : "") + "rowid");
    return ReadRecords<BookMarkRecord>(rows, "bookmarks", context, DataTypeBookMark, total,
                                       [&](BookMarkRecord& record, Statement& row) {
        record.title = context.arena.Text(row.Text(0));
        record.url = context.arena.Text(row.Text(1));
        record.deleted = row.Int(2) != 0;
    });
}
