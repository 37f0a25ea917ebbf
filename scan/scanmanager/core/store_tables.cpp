/*
 * Reports a database's missing joined tables to the sink as one comma-separated list, and turns a
 * missing record table into a Damaged failure.
 */
#include "scan/scanmanager/core/store_tables.h"

#include <string>

void ReportMissingJoins(ScanDatabase& database, ScanSink& sink, std::uint32_t type,
                        std::initializer_list<const char*> joined)
{
    std::string names;
    // A report lacking two tables reads "a, b"; nothing is reported when none is missing.
    for (const std::string& table : database.MissingTables(joined)) names += (names.empty() ? "" : ", ") + table;
    if (!names.empty()) sink.TablesMissing(type, names);
}

ScanStatus RecordTableMissing(std::string_view table)
{
    return ScanStatus::Failure(ScanStatus::Damaged, "the table " + std::string(table) + " that holds the records is missing");
}
