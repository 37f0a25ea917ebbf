// Contacts of AddressBook.sqlitedb: ABPerson with its phone numbers (ABMultiValue property
// 3) and e-mail addresses (property 4). People recovered from the database's free space and
// -wal come among them by ROWID, marked deleted, with the numbers and addresses found for
// them (live rows, and recovered ones that name their ROWID).
#include <limits>
#include <map>

#include "scan/data_type.h"
#include "scan/result_records.h"
#include "scan/scanmanager/records/deleted_records.h"
#include "scan/scanmanager/core/store_tables.h"
#include "scan/scanmanager/records/scanners.h"
#include "scan/scanmanager/recovery/deleted_rows.h"

namespace {

// ABMultiValue.property values used both in the SQL subqueries and in the recovered-value lookup
// to tell phones from e-mail addresses.
constexpr int kPropertyPhone = 3;
constexpr int kPropertyEmail = 4;
// Positions of the columns of select below, in SELECT order; fill and place read rows by them, so
// both must change together.
enum Column { kFirst, kMiddle, kLast, kOrganization, kImage, kPhones, kEmails, kRowid };

// Order matters: tables[0] of the recovered rows is used as ABPerson and tables[1] as ABMultiValue
// below.
const RecoveryTarget kDeletedTargets[] = {
    {"ABPerson",
     {{"guid"}, {"ExternalUUID"}},
     {ColumnRule::TimeIn("CreationDate", TimeUnit::AppleSeconds, true),
      ColumnRule::TimeIn("ModificationDate", TimeUnit::AppleSeconds, true), ColumnRule::FlagIn("Kind")}},
    {"ABMultiValue",
     {{"guid"}, {"record_id", "property", "identifier"}},
     {ColumnRule::KeyIn("record_id", false), ColumnRule::KeyIn("property", false)}},
};

// The values of recovered ABMultiValue rows by their person and property.
using RecoveredValues = std::map<std::pair<std::int64_t, std::int64_t>, std::string>;

// Joins every recovered value of one person and property with ", " in row order, skipping empty
// values so no stray separator appears: two recovered phones of record 7 give key {7, 3} mapped to
// "a, b".
RecoveredValues CollectValues(const RecoveredTable& values)
{
    RecoveredValues collected;
    const RecoveredSelect select = SelectColumns(values, {{"record_id"}, {"property"}, {"value"}});
    for (const RecoveredRow& row : values.rows) {
        const RecoveredRowView value(values, row, select);
        if (value.Text(2).empty()) continue;
        std::string& joined = collected[{value.Int(0), value.Int(1)}];
        if (!joined.empty()) joined += ", ";
        joined += value.Text(2);
    }
    return collected;
}

}  // namespace

ScanStatus ScanAddressBook(ScanDatabase& database, ScanContext& context)
{
    const auto people = database.Columns("ABPerson");
    if (people.empty()) return RecordTableMissing("ABPerson");
    if (!HasColumns(people, {"First", "Last"})) {
        return ScanStatus::Failure(ScanStatus::UnknownSchema, "ABPerson lacks its columns");
    }
    ReportMissingJoins(database, context.sink, DataTypeAddressBook, {"ABMultiValue"});
    // without ABMultiValue (a damaged copy) people have no numbers or addresses
    const bool hasValues = HasColumns(database.Columns("ABMultiValue"), {"record_id", "property", "value"});
    const auto values = [&](int property) {
        if (!hasValues) return std::string("NULL");
        // A correlated subquery gathers all values of the property for the person; with none,
        // group_concat yields NULL.
        return "(SELECT group_concat(v.value, ', ') FROM ABMultiValue v WHERE v.record_id = p.ROWID AND v.property = " +
               std::to_string(property) + ")";
    };
    // The source is kRecoveredRowSource so one text serves both the recovered-row query and,
    // through WithLiveTable, the live ABPerson table.
    const std::string select =
        "SELECT p.First, " + CoalesceColumns(people, "p", {"Middle"}) + ", p.Last, " +
        CoalesceColumns(people, "p", {"Organization"}) + ", " + CoalesceColumns(people, "p", {"ImageURI"}) + ", " +
        values(kPropertyPhone) + ", " + values(kPropertyEmail) + ", p.ROWID FROM " + std::string(kRecoveredRowSource) +
        " AS p ORDER BY p.ROWID";
    const auto fill = [&](AddressBookRecord& record, Statement& row) {
        record.name = context.arena.Text(
            ContactDisplayName(row.Text(kFirst), row.Text(kMiddle), row.Text(kLast), row.Text(kOrganization)));
        record.headUrl = context.arena.Text(row.Text(kImage));
        record.phone = context.arena.Text(row.Text(kPhones));
        record.email = context.arena.Text(row.Text(kEmails));
    };
    // a person whose ROWID was written over goes after the others
    const auto place = [](Statement& row) {
        // The ROWID is returned as a double so that infinity can stand for a missing one.
        return row.IsNull(kRowid) ? std::numeric_limits<double>::infinity() : row.Real(kRowid);
    };

    const DeletedRows recovered = ReadDeletedRows(database, kDeletedTargets, context, "AddressBook.sqlitedb");
    const RecoveredValues recoveredValues = CollectValues(recovered.tables[1]);
    const auto withRecoveredValues = [&](AddressBookRecord& record, Statement&, const RecoveredRow& row) {
        // Only a recovered person that still has its ROWID can be matched to recovered values;
        // these are appended after the live ones, so live "1" and recovered "2" give "1, 2".
        if (row.rowid) {
            const std::pair<int, const char**> fields[] = {{kPropertyPhone, &record.phone},
                                                           {kPropertyEmail, &record.email}};
            for (const auto& [property, field] : fields) {
                const auto found = recoveredValues.find({*row.rowid, property});
                if (found == recoveredValues.end()) continue;
                const std::string live = *field ? *field : "";
                *field = context.arena.Text(live.empty() ? found->second : live + ", " + found->second);
            }
        }
        return record.name || record.phone || record.email;  // a person with nothing to show is no contact
    };
    DeletedRecords<AddressBookRecord> deleted;
    RecoveredRowQuery deletedPeople(database, recovered.tables[0], select);
    deleted.AddQueried(deletedPeople, context.arena, recovered.tables[0], fill, place, withRecoveredValues);

    Statement count(database, "SELECT count(*) FROM ABPerson");
    const int total = RowCount(count);
    Statement query(database, WithLiveTable(select, "ABPerson"));
    // deleted.Between(place) hands the recovered people to the reader ordered by the same place
    // value, so they are placed among the live rows by ROWID.
    return ReadRecords<AddressBookRecord>(query, "ABPerson", context, DataTypeAddressBook, total, fill,
                                          deleted.Between(place));
}
