// Reminders of a Reminders store "Data-*.sqlite" (iOS 13 and later): table ZREMCDREMINDER
// from iOS 16, before that the ZREMCDOBJECT rows of the entity "REMCDReminder". Dates are
// Apple time; ZMARKEDFORDELETION marks a deleted reminder.
#include <optional>

#include "scan/data_type.h"
#include "scan/result_records.h"
#include "scan/scanmanager/core/apple_time.h"
#include "scan/scanmanager/core/record_rows.h"
#include "scan/scanmanager/core/store_tables.h"
#include "scan/scanmanager/records/scanners.h"

namespace {

// The from part is shared by the count query and the row query in ScanReminderStore, so the total
// and the rows read cover the same filtered rows.
struct StoreQuery {
    std::string from;     // table, alias r, and the row filter
    std::string select;   // title, notes, list, completed, due date, deleted
};

// Returns a SQL expression, not a name: a subquery on ZREMCDBASELIST by r.ZLIST, else the same
// subquery on ZREMCDOBJECT, else the literal NULL when the reminders have no ZLIST or neither list
// table has ZNAME.
std::string ListName(ScanDatabase& database, const std::set<std::string>& reminders)
{
    if (!reminders.count("ZLIST")) return "NULL";
    if (HasColumns(database.Columns("ZREMCDBASELIST"), {"ZNAME"})) {
        return "(SELECT b.ZNAME FROM ZREMCDBASELIST b WHERE b.Z_PK = r.ZLIST)";
    }
    if (HasColumns(database.Columns("ZREMCDOBJECT"), {"ZNAME"})) {
        return "(SELECT b.ZNAME FROM ZREMCDOBJECT b WHERE b.Z_PK = r.ZLIST)";
    }
    return "NULL";
}

// ZREMCDREMINDER is chosen when Columns reports any column for it; only an empty column set
// switches to ZREMCDOBJECT.
std::optional<StoreQuery> ChooseQuery(ScanDatabase& database, ScanSink& sink)
{
    std::string table = "ZREMCDREMINDER";
    std::string filter;
    auto columns = database.Columns(table);
    // The lambda captures columns by reference, so after the switch to ZREMCDOBJECT it coalesces
    // that table's title columns.
    const auto title = [&] { return CoalesceColumns(columns, "r", {"ZTITLE1", "ZTITLE"}); };
    if (!columns.empty()) {
        ReportMissingJoins(database, sink, DataTypeReminder, {"ZREMCDBASELIST"});
    } else {
        table = "ZREMCDOBJECT";
        columns = database.Columns(table);
        if (!columns.count("Z_ENT")) return std::nullopt;
        ReportMissingJoins(database, sink, DataTypeReminder, {"Z_PRIMARYKEY"});
        // a row without its entity (or all rows, in a damaged copy without the entity
        // names) is a reminder when it is titled and in a list
        const std::string titledInList =
            columns.count("ZLIST") && title() != "NULL" ? "r.ZLIST IS NOT NULL AND " + title() + " IS NOT NULL" : "";
        if (HasColumns(database.Columns("Z_PRIMARYKEY"), {"Z_ENT", "Z_NAME"})) {
            // For example, with entity names and the fallback test this gives " WHERE (r.Z_ENT =
            // (SELECT ... 'REMCDReminder') OR (r.Z_ENT IS NULL AND r.ZLIST IS NOT NULL AND <title>
            // IS NOT NULL))".
            filter = " WHERE (r.Z_ENT = (SELECT Z_ENT FROM Z_PRIMARYKEY WHERE Z_NAME = 'REMCDReminder')" +
                     (titledInList.empty() ? "" : " OR (r.Z_ENT IS NULL AND " + titledInList + ")") + ")";
        } else if (!titledInList.empty()) {
            filter = " WHERE " + titledInList;
        } else {
            // Neither entity names nor a title-and-list test exist, so nothing tells reminders
            // apart from other objects.
            return std::nullopt;
        }
    }
    // For ZREMCDREMINDER this is the only schema check; a table with no title column yields no
    // query.
    if (title() == "NULL") return std::nullopt;
    return StoreQuery{" FROM " + table + " r" + filter,
                      "SELECT " + title() + ", " + CoalesceColumns(columns, "r", {"ZNOTES"}) + ", " +
                          ListName(database, columns) + ", " + CoalesceColumns(columns, "r", {"ZCOMPLETED"}) + ", " +
                          CoalesceColumns(columns, "r", {"ZCOMPLETIONDATE"}) + ", " + CoalesceColumns(columns, "r", {"ZDUEDATE"}) +
                          ", " + CoalesceColumns(columns, "r", {"ZMARKEDFORDELETION"})};
}

}  // namespace

ScanStatus ScanReminderStore(ScanDatabase& database, ScanContext& context)
{
    // Only both tables missing counts as a missing record table; with one present, ChooseQuery
    // decides.
    if (database.MissingTables({"ZREMCDREMINDER", "ZREMCDOBJECT"}).size() == 2) return RecordTableMissing("ZREMCDREMINDER");
    const auto query = ChooseQuery(database, context.sink);
    if (!query) return ScanStatus::Failure(ScanStatus::UnknownSchema, "no reminder table with a title");
    Statement count(database, "SELECT count(*)" + query->from);
    const int total = RowCount(count);
    // Ordering by Z_PK keeps the read order fixed from one scan to the next.
    Statement rows(database, query->select + query->from + " ORDER BY r.Z_PK");
    return ReadRecords<ReminderRecord>(rows, "reminders", context, DataTypeReminder, total,
                                       [&](ReminderRecord& record, Statement& row) {
        record.title = context.arena.Text(row.Text(0));
        record.notes = context.arena.Text(row.Text(1));
        record.listName = context.arena.Text(row.Text(2));
        // Columns follow the select order: 0 title, 1 notes, 2 list, 3 completed, 4 completion
        // date, 5 due date, 6 deleted. A reminder counts as completed by its flag or by a nonzero
        // completion date.
        record.completed = row.Int(3) != 0 || (!row.IsNull(4) && row.Real(4) != 0);
        record.dueTime = AppleSecondsToUnix(row.Real(5));
        record.deleted = row.Int(6) != 0;
    });
}
