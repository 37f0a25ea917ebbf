// The tables of a database that the scanners read: the one that holds a type's records,
// without which the database is damaged, and those the records are read together with
// (names, places, bodies), without which the records are read all the same.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "scan/scanmanager/core/scan_context.h"
#include "scan/scanmanager/core/scan_database.h"
#include "scan/scanmanager/core/scan_status.h"

// Tells the sink, once, which of the tables the type's records are read together with the
// database lacks; nothing when it has them all.
void ReportMissingJoins(ScanDatabase& database, ScanSink& sink, std::uint32_t type,
                        std::initializer_list<const char*> joined);

// The failure of a database that lacks the table holding the type's records.
ScanStatus RecordTableMissing(std::string_view table);
