// The loop every table scanner runs: one record per row, chained, with progress, until the
// rows end or the scan is stopped.
#pragma once

#include <cstdint>
#include <string>

#include "scan/scanmanager/core/scan_context.h"
#include "scan/scanmanager/core/scan_database.h"
#include "scan/scanmanager/core/scan_status.h"

// The count a "SELECT count(*) ..." statement gives; 0 when it gives none.
inline int RowCount(Statement& count)
{
    return count.Step() ? static_cast<int>(count.Int(0)) : 0;
}

// Fills a new record from each row with fill(record, rows) and hands the records over in
// chains; `source` names the rows' table when the query fails.
template <class Record, class Fill>
ScanStatus ReadRecords(Statement& rows, const std::string& source, ScanContext& context, std::uint32_t type,
                       int total, Fill fill)
{
    ProgressMeter progress(context.sink, type, total);
    ChainBuilder<Record> chain(context.sink, type);
    while (rows.Step()) {
        if (context.sink.StopRequested()) return ScanStatus::Failure(ScanStatus::Stopped, "stopped");
        auto* record = context.arena.New<Record>();
        fill(*record, rows);
        chain.Append(record);
        progress.Row();
    }
    if (!rows.ok()) return ScanStatus::Failure(ScanStatus::QueryFailed, source + ": " + rows.Error());
    progress.Done();
    return ScanStatus::Success();
}
