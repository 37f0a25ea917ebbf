// Calls of CallHistory.storedata (ZCALLRECORD, iOS 8 and later; Apple time) or of the
// older call_history.db ("call"; Unix time, flags bit 0 = outgoing). Calls recovered from
// the database's free space and -wal come among them by time, marked deleted; one whose
// time was lost by its rowid (see date_place.h).
#include <cmath>
#include <optional>

#include "scan/data_type.h"
#include "scan/result_records.h"
#include "scan/scanmanager/core/apple_time.h"
#include "scan/scanmanager/records/deleted_records.h"
#include "scan/scanmanager/core/store_tables.h"
#include "scan/scanmanager/records/scanners.h"
#include "scan/scanmanager/recovery/deleted_rows.h"

namespace {

// ChooseQuery fills this for one schema. ScanCallHistory runs its select over recovered rows and,
// through WithLiveTable, over the live table, so both give their columns in the same order.
struct CallQuery {
    std::string table;
    std::string select;  // number, name, time, duration, outgoing; the table as kRecoveredRowSource
    bool appleTime;
    RecoveryTarget deleted;
    std::string liveDates;  // rowid and time of every live call
};

// Prefers ZCALLRECORD when it has all four needed columns and falls back to call; gives nullopt
// when neither table has them.
std::optional<CallQuery> ChooseQuery(ScanDatabase& database)
{
    // The select reads from kRecoveredRowSource aliased to the table's name, so its column
    // references hold for recovered rows as for live ones.
    const std::string source = " FROM " + std::string(kRecoveredRowSource) + " AS ";
    const auto records = database.Columns("ZCALLRECORD");
    if (HasColumns(records, {"ZADDRESS", "ZDATE", "ZDURATION", "ZORIGINATED"})) {
        return CallQuery{"ZCALLRECORD",
                         "SELECT ZADDRESS, " + CoalesceColumns(records, "ZCALLRECORD", {"ZNAME"}) +
                             ", ZDATE, ZDURATION, ZORIGINATED" + source + "ZCALLRECORD ORDER BY ZDATE",
                         true,
                         {"ZCALLRECORD",
                          {{"ZUNIQUE_ID"}, {"ZADDRESS", "ZDATE"}},
                          {ColumnRule::TimeIn("ZDATE", TimeUnit::AppleSeconds), ColumnRule::FlagIn("ZORIGINATED")}},
                         "SELECT Z_PK, ZDATE FROM ZCALLRECORD"};
    }
    const auto calls = database.Columns("call");
    if (HasColumns(calls, {"address", "date", "duration", "flags"})) {
        return CallQuery{"call",
                         "SELECT address, " + CoalesceColumns(calls, "call", {"name"}) +
                             ", date, duration, flags & 1" + source + "call ORDER BY date",
                         false,
                         {"call", {{"address", "date"}}, {ColumnRule::TimeIn("date", TimeUnit::UnixSeconds)}},
                         "SELECT ROWID, date FROM call"};
    }
    return std::nullopt;
}

}  // namespace

ScanStatus ScanCallHistory(ScanDatabase& database, ScanContext& context)
{
    // Both tables absent counts as a missing table; a table present but short of columns is an
    // unknown schema, below.
    if (database.MissingTables({"ZCALLRECORD", "call"}).size() == 2) return RecordTableMissing("ZCALLRECORD");
    const auto query = ChooseQuery(database);
    if (!query) return ScanStatus::Failure(ScanStatus::UnknownSchema, "neither ZCALLRECORD nor call has its columns");
    // the call time of the column in seconds since 1970, <= 0 when there is none
    const auto callTime = [&](Statement& row, int column) {
        // Apple seconds are converted; the older store already holds Unix seconds as integers.
        return query->appleTime ? AppleSecondsToUnix(row.Real(column)) : row.Int(column);
    };
    const auto fill = [&](CallHistoryRecord& record, Statement& row) {
        const std::string_view number = row.Text(0);
        record.number = context.arena.Text(number);
        const std::string_view name = row.Text(1);
        // An empty name is looked up among the contacts by the call's number.
        record.name = context.arena.Text(name.empty() ? context.contacts.Find(number) : name);
        record.time = callTime(row, 2);
        // Negative durations become 0 and fractions round to nearest: 12.6 gives 13, and -3.0
        // gives 0.
        record.duration = static_cast<std::int64_t>(std::llround(std::fmax(0.0, row.Real(3))));
        record.outgoing = row.Int(4) != 0;
    };
    // Places use the raw value of column 2, the one the live query orders by, so recovered and
    // live rows compare in the table's own unit.
    const auto time = [](Statement& row) { return DatePlace<double>{row.Real(2)}; };

    // Only one target is passed, so tables[0] holds this table's recovered rows.
    const DeletedRows recovered = ReadDeletedRows(database, {&query->deleted, 1}, context, query->table.c_str());
    DeletedRecords<CallHistoryRecord, DatePlace<double>> deleted;
    RecoveredRowQuery deletedRows(database, recovered.tables[0], query->select);
    deleted.AddQueried(deletedRows, context.arena, recovered.tables[0], fill, time, KeepAll{});
    // A call whose time is 0 or less is undated and takes its place by rowid. Live dates are read
    // only when such a call exists, and only live calls with a positive time are added.
    deleted.PlaceUndated([](const CallHistoryRecord& call) { return call.time > 0; },
                         [&](DatedRowids<double>& live) {
                             Statement rows(database, query->liveDates);
                             while (rows.Step()) {
                                 if (callTime(rows, 1) > 0) live.Add(rows.Int(0), rows.Real(1));
                             }
                         });

    // The total counts every live row, the same rows the live select reads.
    Statement count(database, "SELECT count(*) FROM " + query->table);
    const int total = RowCount(count);
    Statement rows(database, WithLiveTable(query->select, query->table));
    // Each recovered call goes in before the first live call with a later raw time. On a tie it
    // goes after the live call, and whatever remains follows the last live row.
    return ReadRecords<CallHistoryRecord>(rows, query->table, context, DataTypeCallHistory, total, fill,
                                          deleted.Between(time));
}
