// Records of the phone's own data made from rows recovered from a database's free space
// and -wal: filled by the scanner's own query text run over each recovered row, marked
// deleted, and put into the scanner's chain among the live records where the live query's
// order places them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scan/scanmanager/core/date_place.h"
#include "scan/scanmanager/core/record_rows.h"
#include "scan/scanmanager/recovery/recovered_rows.h"

// Place: what the live query orders by (a record's rowid as a double, or its DatePlace).
template <class Record, class Place = double>
class DeletedRecords {
public:
    // place: the value the live query orders by (the record's rowid, its time).
    void Add(Place place, Record* record, std::optional<std::int64_t> rowid = std::nullopt)
    {
        record->deleted = 1;
        records_.push_back({place, rowid, record});
    }

    // Runs the query (a RecoveredRowQuery, with the query's own parameters bound) over
    // every recovered row of its table and adds a record for each row it gives:
    // fill(record, row) as for a live row, then keep(record, row, recoveredRow) false drops
    // it; place(row) orders it.
    template <class Fill, class PlaceOf, class Keep>
    void AddQueried(RecoveredRowQuery& query, RecordArena& arena, const RecoveredTable& table, Fill fill,
                    PlaceOf place, Keep keep)
    {
        for (const RecoveredRow& row : table.rows) {
            if (!query.Run(row)) continue;
            auto* record = arena.New<Record>();
            fill(*record, query.Query());
            if (keep(*record, query.Query(), row)) Add(place(query.Query()), record, row.rowid);
        }
    }

    // For places in date order: the records whose date cannot be read (dated(record)
    // false) take their place by rowid among the dated ones, the recovered ones and those
    // liveDates(DatedRowids&) adds (called only when there is an undated record).
    template <class Dated, class LiveDates>
    void PlaceUndated(Dated dated, LiveDates liveDates)
    {
        const auto undated = [&](const Entry& entry) { return !dated(*entry.record); };
        if (std::none_of(records_.begin(), records_.end(), undated)) return;
        DatedRowids<decltype(Place::date)> neighbours;
        liveDates(neighbours);
        PlaceUndatedAmong(records_, neighbours, undated);
    }

    // The `between` of ReadRecords: before each live row the records placed before it
    // (livePlace(row) gives its place), after the last row the rest.
    template <class LivePlace>
    auto Between(LivePlace livePlace)
    {
        std::stable_sort(records_.begin(), records_.end(),
                         [](const Entry& a, const Entry& b) { return a.place < b.place; });
        return [this, livePlace](ChainBuilder<Record>& chain, Statement* row) {
            const std::optional<Place> before = row ? std::optional<Place>(livePlace(*row)) : std::nullopt;
            while (next_ < records_.size() && (!before || records_[next_].place < *before)) {
                chain.Append(records_[next_++].record);
            }
        };
    }

private:
    struct Entry {
        Place place;
        std::optional<std::int64_t> rowid;
        Record* record;
    };

    std::vector<Entry> records_;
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
