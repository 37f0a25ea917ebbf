// Contacts of AddressBook.sqlitedb: ABPerson with its phone numbers (ABMultiValue property
// 3) and e-mail addresses (property 4).
#include "scan/data_type.h"
#include "scan/result_records.h"
#include "scan/scanmanager/core/record_rows.h"
#include "scan/scanmanager/records/scanners.h"

namespace {
constexpr int kPropertyPhone = 3;
constexpr int kPropertyEmail = 4;
}

ScanStatus ScanAddressBook(ScanDatabase& database, ScanContext& context)
{
    const auto people = database.Columns("ABPerson");
    if (!HasColumns(people, {"First", "Last"}) ||
        !HasColumns(database.Columns("ABMultiValue"), {"record_id", "property", "value"})) {
        return ScanStatus::Failure(ScanStatus::UnknownSchema, "ABPerson or ABMultiValue lacks its columns");
    }
    Statement count(database, "SELECT count(*) FROM ABPerson");
    const int total = RowCount(count);

    const std::string values = " FROM ABMultiValue v WHERE v.record_id = p.ROWID AND v.property = ";
    Statement query(database,
                    "SELECT p.First, " + CoalesceColumns(people, "p", {"Middle"}) + ", p.Last, " +
                        CoalesceColumns(people, "p", {"Organization"}) + ", " + CoalesceColumns(people, "p", {"ImageURI"}) +
                        ", (SELECT group_concat(v.value, ', ')" + values + std::to_string(kPropertyPhone) +
                        "), (SELECT group_concat(v.value, ', ')" + values + std::to_string(kPropertyEmail) +
                        ") FROM ABPerson p ORDER BY p.ROWID");
    return ReadRecords<AddressBookRecord>(query, "ABPerson", context, DataTypeAddressBook, total,
                                          [&](AddressBookRecord& record, Statement& row) {
        record.name = context.arena.Text(ContactDisplayName(row.Text(0), row.Text(1), row.Text(2), row.Text(3)));
        record.headUrl = context.arena.Text(row.Text(4));
        record.phone = context.arena.Text(row.Text(5));
        record.email = context.arena.Text(row.Text(6));
    });
}
