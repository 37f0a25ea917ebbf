// Records of the phone's own data made from rows recovered from a database's free space
// and -wal: filled by the scanner's own query text run over each recovered row, marked
// deleted, and put into the scanner's chain among the live records where the live query's
// order places them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "scan/scanmanager/core/record_rows.h"
#include "scan/scanmanager/recovery/recovered_rows.h"

template <class Record>
class DeletedRecords {
public:
    // place: the value the live query orders by (the record's rowid, its time).
    void Add(double place, Record* record)
    {
        record->deleted = 1;
        records_.emplace_back(place, record);
    }

    // Runs the query (a RecoveredRowQuery, with the query's own parameters bound) over
    // every recovered row of its table and adds a record for each row it gives:
    // fill(record, row) as for a live row, then keep(record, row, recoveredRow) false drops
    // it; place(row) orders it.
    template <class Fill, class Place, class Keep>
    void AddQueried(RecoveredRowQuery& query, RecordArena& arena, const RecoveredTable& table, Fill fill, Place place,
                    Keep keep)
    {
        for (const RecoveredRow& row : table.rows) {
            if (!query.Run(row)) continue;
            auto* record = arena.New<Record>();
            fill(*record, query.Query());
            if (keep(*record, query.Query(), row)) Add(place(query.Query()), record);
        }
    }

    // The `between` of ReadRecords: before each live row the records placed before it
    // (livePlace(row) gives its place), after the last row the rest.
    template <class LivePlace>
    auto Between(LivePlace livePlace)
    {
        std::stable_sort(records_.begin(), records_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        return [this, livePlace](ChainBuilder<Record>& chain, Statement* row) {
            const double before = row ? livePlace(*row) : std::numeric_limits<double>::infinity();
            while (next_ < records_.size() && (!row || records_[next_].first < before)) {
                chain.Append(records_[next_++].second);
            }
        };
    }

private:
    std::vector<std::pair<double, Record*>> records_;
    std::size_t next_ = 0;
};

// Keeps every record.
struct KeepAll {
    template <class Record>
    bool operator()(const Record&, Statement&, const RecoveredRow&) const
    {
        return true;
    }
};
