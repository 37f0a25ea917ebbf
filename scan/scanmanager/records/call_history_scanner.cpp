// Calls of CallHistory.storedata (ZCALLRECORD, iOS 8 and later; Apple time) or of the
// older call_history.db ("call"; Unix time, flags bit 0 = outgoing).
#include <cmath>
#include <optional>

#include "scan/data_type.h"
#include "scan/result_records.h"
#include "scan/scanmanager/core/apple_time.h"
#include "scan/scanmanager/core/record_rows.h"
#include "scan/scanmanager/records/scanners.h"

namespace {

struct CallQuery {
    std::string table;
    std::string select;   // number, name, time, duration, outgoing
    bool appleTime;
};

std::optional<CallQuery> ChooseQuery(ScanDatabase& database)
{
    const auto records = database.Columns("ZCALLRECORD");
    if (HasColumns(records, {"ZADDRESS", "ZDATE", "ZDURATION", "ZORIGINATED"})) {
        return CallQuery{"ZCALLRECORD",
                         "SELECT ZADDRESS, " + CoalesceColumns(records, "ZCALLRECORD", {"ZNAME"}) +
                             ", ZDATE, ZDURATION, ZORIGINATED FROM ZCALLRECORD ORDER BY ZDATE",
                         true};
    }
    const auto calls = database.Columns("call");
    if (HasColumns(calls, {"address", "date", "duration", "flags"})) {
        return CallQuery{"call",
                         "SELECT address, " + CoalesceColumns(calls, "call", {"name"}) +
                             ", date, duration, flags & 1 FROM call ORDER BY date",
                         false};
    }
    return std::nullopt;
}

}  // namespace

ScanStatus ScanCallHistory(ScanDatabase& database, ScanContext& context)
{
    const auto query = ChooseQuery(database);
    if (!query) return ScanStatus::Failure(ScanStatus::UnknownSchema, "neither ZCALLRECORD nor call has its columns");
    Statement count(database, "SELECT count(*) FROM " + query->table);
    const int total = RowCount(count);
    Statement rows(database, query->select);
    return ReadRecords<CallHistoryRecord>(rows, query->table, context, DataTypeCallHistory, total,
                                          [&](CallHistoryRecord& record, Statement& row) {
        const std::string_view number = row.Text(0);
        record.number = context.arena.Text(number);
        const std::string_view name = row.Text(1);
        record.name = context.arena.Text(name.empty() ? context.contacts.Find(number) : name);
        record.time = query->appleTime ? AppleSecondsToUnix(row.Real(2)) : row.Int(2);
        record.duration = static_cast<std::int64_t>(std::llround(std::fmax(0.0, row.Real(3))));
        record.outgoing = row.Int(4) != 0;
    });
}
