// Contacts of AddressBook.sqlitedb: ABPerson with its phone numbers (ABMultiValue property
// 3) and e-mail addresses (property 4).
#include "scan/data_type.h"
#include "scan/result_records.h"
#include "scan/scanmanager/scanners.h"

namespace {
// ABMultiValue property codes selected by the two subqueries: phone numbers and e-mail addresses.
constexpr int kPropertyPhone = 3;
constexpr int kPropertyEmail = 4;
}

// Checks the schema and counts people for the progress meter. It then reads each person with one
// query whose two subqueries join that person's phone numbers and e-mail addresses with ", ",
// appending one record per row. A stop request returns Stopped, and a statement error found after
// the loop returns QueryFailed.
ScanStatus ScanAddressBook(ScanDatabase& database, ScanContext& context)
{
    const auto people = database.Columns("ABPerson");
    if (!HasColumns(people, {"First", "Last"}) ||
        !HasColumns(database.Columns("ABMultiValue"), {"record_id", "property", "value"})) {
        return ScanStatus::Failure(ScanStatus::UnknownSchema, "ABPerson or ABMultiValue lacks its columns");
    }
    Statement count(database, "SELECT count(*) FROM ABPerson");
    const int total = count.Step() ? static_cast<int>(count.Int(0)) : 0;

    // Shared tail of both correlated subqueries; each one appends its property code to it.
    const std::string values = " FROM ABMultiValue v WHERE v.record_id = p.ROWID AND v.property = ";
    Statement query(database,
                    "SELECT p.First, " + CoalesceColumns(people, "p", {"Middle"}) + ", p.Last, " +
                        CoalesceColumns(people, "p", {"Organization"}) + ", " + CoalesceColumns(people, "p", {"ImageURI"}) +
                        ", (SELECT group_concat(v.value, ', ')" + values + std::to_string(kPropertyPhone) +
                        "), (SELECT group_concat(v.value, ', ')" + values + std::to_string(kPropertyEmail) +
                        ") FROM ABPerson p ORDER BY p.ROWID");
    ProgressMeter progress(context.sink, DataTypeAddressBook, total);
    ChainBuilder<AddressBookRecord> chain(context.sink, DataTypeAddressBook);
    while (query.Step()) {
        if (context.sink.StopRequested()) return ScanStatus::Failure(ScanStatus::Stopped, "stopped");
        auto* record = context.arena.New<AddressBookRecord>();
        // The name joins first, middle and last with spaces and falls back to the organization
        // when all three are empty.
        record->name = context.arena.Text(ContactDisplayName(query.Text(0), query.Text(1), query.Text(2), query.Text(3)));
        record->headUrl = context.arena.Text(query.Text(4));
        record->phone = context.arena.Text(query.Text(5));
        record->email = context.arena.Text(query.Text(6));
        chain.Append(record);
        progress.Row();
    }
    if (!query.ok()) return ScanStatus::Failure(ScanStatus::QueryFailed, "ABPerson: " + query.Error());
    progress.Done();
    return ScanStatus::Success();
}
