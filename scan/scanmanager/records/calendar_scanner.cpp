// Calendar.sqlitedb: events (CalendarItem rows of entity type 2) and, before iOS 13, the
// reminders (entity type 3). An item whose entity type is NULL (seen in real stores) is read
// by what it holds: an event when it has a start date, a reminder when it has a due date
// and no start date. Dates are Apple time. Without its Calendar or Location table (a
// damaged copy) an item has no list or place.
#include "scan/data_type.h"
#include "scan/result_records.h"
#include "scan/scanmanager/core/apple_time.h"
#include "scan/scanmanager/core/record_rows.h"
#include "scan/scanmanager/core/store_tables.h"
#include "scan/scanmanager/records/scanners.h"

namespace {

constexpr int kEntityEvent = 2;
constexpr int kEntityReminder = 3;

// The title of the item's place, or NULL where the schema has no places.
std::string LocationColumn(ScanDatabase& database, const std::set<std::string>& items)
{
    if (!items.count("location_id") || !HasColumns(database.Columns("Location"), {"title"})) return "NULL";
    return "(SELECT l.title FROM Location l WHERE l.ROWID = c.location_id)";
}

std::string ListColumn(ScanDatabase& database, const std::set<std::string>& items)
{
    if (!items.count("calendar_id") || !HasColumns(database.Columns("Calendar"), {"title"})) return "NULL";
    return "(SELECT k.title FROM Calendar k WHERE k.ROWID = c.calendar_id)";
}

// " WHERE ..." for the items of the entity type, and those of no type that `holds` says are
// of it.
std::string ItemsOf(int entity, const std::string& holds)
{
    return " WHERE (c.entity_type = " + std::to_string(entity) + " OR (c.entity_type IS NULL AND " + holds + "))";
}

int CountItems(ScanDatabase& database, const std::string& where)
{
    Statement count(database, "SELECT count(*) FROM CalendarItem c" + where);
    return RowCount(count);
}

}  // namespace

ScanStatus ScanCalendar(ScanDatabase& database, ScanContext& context)
{
    const auto items = database.Columns("CalendarItem");
    if (items.empty()) return RecordTableMissing("CalendarItem");
    if (!HasColumns(items, {"summary", "start_date", "end_date"})) {
        return ScanStatus::Failure(ScanStatus::UnknownSchema, "CalendarItem lacks summary or its dates");
    }
    ReportMissingJoins(database, context.sink, DataTypeCalendar, {"Location"});
    const std::string where =
        items.count("entity_type") ? ItemsOf(kEntityEvent, "c.start_date IS NOT NULL") : std::string();
    const int total = CountItems(database, where);
    Statement rows(database, "SELECT c.summary, " + CoalesceColumns(items, "c", {"description"}) + ", " +
                                 LocationColumn(database, items) +
                                 ", c.start_date, c.end_date FROM CalendarItem c" + where +
                                 " ORDER BY c.start_date, c.ROWID");
    return ReadRecords<CalendarRecord>(rows, "CalendarItem", context, DataTypeCalendar, total,
                                       [&](CalendarRecord& record, Statement& row) {
        record.title = context.arena.Text(row.Text(0));
        record.notes = context.arena.Text(row.Text(1));
        record.location = context.arena.Text(row.Text(2));
        record.startTime = AppleSecondsToUnix(row.Real(3));
        record.endTime = AppleSecondsToUnix(row.Real(4));
    });
}

ScanStatus ScanCalendarReminders(ScanDatabase& database, ScanContext& context)
{
    const auto items = database.Columns("CalendarItem");
    if (items.empty()) return RecordTableMissing("CalendarItem");
    if (!HasColumns(items, {"summary", "entity_type", "due_date"})) {
        return ScanStatus::Failure(ScanStatus::UnknownSchema, "CalendarItem holds no reminders");
    }
    ReportMissingJoins(database, context.sink, DataTypeReminder, {"Calendar", "Location"});
    const std::string undated = items.count("start_date") ? "c.start_date IS NULL AND " : "";
    const std::string where = ItemsOf(kEntityReminder, undated + "c.due_date IS NOT NULL");
    const int total = CountItems(database, where);
    Statement rows(database, "SELECT c.summary, " + CoalesceColumns(items, "c", {"description"}) + ", " +
                                 ListColumn(database, items) + ", " + LocationColumn(database, items) + ", " +
                                 CoalesceColumns(items, "c", {"completion_date"}) +
                                 ", c.due_date FROM CalendarItem c" + where + " ORDER BY c.ROWID");
    return ReadRecords<ReminderRecord>(rows, "CalendarItem", context, DataTypeReminder, total,
                                       [&](ReminderRecord& record, Statement& row) {
        record.title = context.arena.Text(row.Text(0));
        record.notes = context.arena.Text(row.Text(1));
        record.listName = context.arena.Text(row.Text(2));
        record.location = context.arena.Text(row.Text(3));
        record.completed = !row.IsNull(4) && row.Real(4) != 0;
        record.dueTime = AppleSecondsToUnix(row.Real(5));
    });
}
