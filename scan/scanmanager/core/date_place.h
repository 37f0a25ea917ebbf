// Where a record stands in a list in date order. A record whose date cannot be read (one
// recovered with its date written over) is never put at the start of the list as if it
// were the oldest: it stands by its rowid between its neighbours, right after the dated
// record with the nearest lower rowid, else right before the one with the nearest higher
// rowid; without a rowid, or without a dated record to stand by, at the end.
#pragma once

#include <algorithm>
#include <compare>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <vector>

template <class Date>
struct DatePlace {
    Date date{};
    int side = 0;  // 0: at its own date; -1 right before, +1 right after the records of the date

    friend auto operator<=>(const DatePlace&, const DatePlace&) = default;

    static DatePlace AtEnd()
    {
        if constexpr (std::numeric_limits<Date>::has_infinity) {
            return {std::numeric_limits<Date>::infinity(), 1};
        } else {
            return {std::numeric_limits<Date>::max(), 1};
        }
    }
};

// The dates of a list's dated records by rowid, for placing the undated ones among them.
template <class Date>
class DatedRowids {
public:
    // The first date given for a rowid counts.
    void Add(std::int64_t rowid, Date date) { dates_.emplace(rowid, date); }
    bool Empty() const { return dates_.empty(); }

    DatePlace<Date> PlaceOf(std::optional<std::int64_t> rowid) const
    {
        if (!rowid) return DatePlace<Date>::AtEnd();
        const auto after = dates_.upper_bound(*rowid);
        if (after != dates_.begin()) return {std::prev(after)->second, 1};
        if (after != dates_.end()) return {after->second, -1};
        return DatePlace<Date>::AtEnd();
    }

private:
    std::map<std::int64_t, Date> dates_;
};

// One record of a list in date order.
template <class Date, class Record>
struct PlacedRecord {
    DatePlace<Date> place;               // the record's date; an undated one's is given by SortByPlace
    std::optional<std::int64_t> rowid;   // unknown for a recovered record whose start was written over
    bool dated = true;
    Record* record = nullptr;
};

// Gives each entry that undated(entry) names its place among the dated entries and those
// `neighbours` holds. Entry: a type with `place` and `rowid`.
template <class Date, class Entry, class Undated>
void PlaceUndatedAmong(std::vector<Entry>& entries, DatedRowids<Date>& neighbours, Undated undated)
{
    for (const Entry& entry : entries) {
        if (!undated(entry) && entry.rowid) neighbours.Add(*entry.rowid, entry.place.date);
    }
    for (Entry& entry : entries) {
        if (undated(entry)) entry.place = neighbours.PlaceOf(entry.rowid);
    }
}

// Places the undated entries among the dated ones of the list and those `neighbours`
// holds (records of the same list kept elsewhere), then sorts the list by place; entries of
// equal place keep their order. Entry: a PlacedRecord, or a type with its members.
template <class Date, class Entry>
void SortByPlace(std::vector<Entry>& entries, DatedRowids<Date> neighbours = {})
{
    PlaceUndatedAmong(entries, neighbours, [](const Entry& entry) { return !entry.dated; });
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.place < b.place; });
}
