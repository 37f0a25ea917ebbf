// Bookmarks of Safari's Bookmarks.db: rows of type 0 (folders are type 1).
#include "scan/data_type.h"
#include "scan/result_records.h"
#include "scan/scanmanager/scanners.h"

// Counts type-0 rows for the progress meter, then walks the same rows by parent and order_index
// when that column exists and by rowid otherwise, appending one record each. A stop request ends
// the walk with Stopped, and a statement error after the loop gives QueryFailed.
ScanStatus ScanBookmarks(ScanDatabase& database, ScanContext& context)
{
    const auto columns = database.Columns("bookmarks");
    if (!HasColumns(columns, {"type", "title", "url"})) {
        return ScanStatus::Failure(ScanStatus::UnknownSchema, "bookmarks lacks type, title or url");
    }
    Statement count(database, "SELECT count(*) FROM bookmarks WHERE type = 0");
    // A count statement that yields no row makes the total 0.
    ProgressMeter progress(context.sink, DataTypeBookMark, count.Step() ? static_cast<int>(count.Int(0)) : 0);
    ChainBuilder<BookMarkRecord> chain(context.sink, DataTypeBookMark);
    Statement rows(database, "SELECT title, url, " + CoalesceColumns(columns, "bookmarks", {"deleted"}) +
                                 " FROM bookmarks WHERE type = 0 ORDER BY " +
                                 (columns.count("order_index") ? "parent, order_index, " : "") + "rowid");
    while (rows.Step()) {
        if (context.sink.StopRequested()) return ScanStatus::Failure(ScanStatus::Stopped, "stopped");
        auto* record = context.arena.New<BookMarkRecord>();
        record->title = context.arena.Text(rows.Text(0));
        record->url = context.arena.Text(rows.Text(1));
        // Any nonzero deleted value marks the bookmark deleted.
        record->deleted = rows.Int(2) != 0;
        chain.Append(record);
        progress.Row();
    }
    if (!rows.ok()) return ScanStatus::Failure(ScanStatus::QueryFailed, "bookmarks: " + rows.Error());
    progress.Done();
    return ScanStatus::Success();
}
