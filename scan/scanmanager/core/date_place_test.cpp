// Where a record whose date cannot be read stands in a list in date order: by its rowid
// between its neighbours, never first as if it were the oldest; at the end without a rowid
// or without a dated record to stand by.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "scan/scanmanager/core/date_place.h"

namespace {

struct Named {
    std::string name;
};

struct Row {
    const char* name;
    std::int64_t date;  // 0: cannot be read
    std::optional<std::int64_t> rowid;
};

std::string Order(const std::vector<Row>& rows, const DatedRowids<std::int64_t>& neighbours = {})
{
    std::vector<Named> names(rows.size());
    std::vector<PlacedRecord<std::int64_t, Named>> list;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        names[i].name = rows[i].name;
        list.push_back({{rows[i].date}, rows[i].rowid, rows[i].date > 0, &names[i]});
    }
    SortByPlace(list, neighbours);
    std::string order;
    for (const auto& entry : list) order += (order.empty() ? "" : " ") + entry.record->name;
    return order;
}

TEST(scan_date_place, AnUndatedRecordStandsByItsRowid)
{
    struct Case {
        const char* name;
        std::vector<Row> rows;  // in the order they were read
        std::string order;
    };
    const Case cases[] = {
        {"dated records by date", {{"b", 20, 2}, {"a", 10, 1}, {"c", 30, std::nullopt}}, "a b c"},
        {"after the one of the next lower rowid", {{"x", 0, 5}, {"a", 10, 1}, {"b", 20, 4}, {"c", 30, 9}},
         "a b x c"},
        {"before the first when its rowid is the lowest", {{"x", 0, 1}, {"a", 10, 4}, {"b", 20, 9}}, "x a b"},
        {"by the rowid, not by the dates around", {{"a", 10, 3}, {"b", 40, 4}, {"c", 20, 9}, {"x", 0, 5}},
         "a c b x"},
        {"at the end without a rowid", {{"x", 0, std::nullopt}, {"a", 10, 1}, {"b", 20, 2}}, "a b x"},
        {"at the end without a dated neighbour", {{"x", 0, 5}, {"a", 10, std::nullopt}}, "a x"},
        {"two by one neighbour keep their order", {{"x", 0, 5}, {"y", 0, 6}, {"a", 10, 1}, {"b", 20, 9}},
         "a x y b"},
        {"after every record of its neighbour's date", {{"x", 0, 5}, {"b", 10, 6}, {"a", 10, 1}, {"c", 11, 7}},
         "b a x c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Order(c.rows), c.order);
    }
}

TEST(scan_date_place, NeighboursKeptElsewhereCountToo)
{
    // The live messages of a chat (rowids 1, 4 and 9) are read apart from its recovered ones.
    DatedRowids<std::int64_t> live;
    live.Add(1, 10);
    live.Add(4, 40);
    live.Add(9, 90);
    const auto placeOf = [&](std::optional<std::int64_t> rowid) {
        std::vector<Named> names(1);
        std::vector<PlacedRecord<std::int64_t, Named>> list{{{0}, rowid, false, &names[0]}};
        SortByPlace(list, live);
        return list[0].place;
    };
    EXPECT_EQ(placeOf(5), (DatePlace<std::int64_t>{40, 1}));
    EXPECT_EQ(placeOf(0), (DatePlace<std::int64_t>{10, -1}));
    EXPECT_EQ(placeOf(std::nullopt), DatePlace<std::int64_t>::AtEnd());
    // a live message of date 40 comes before the one placed after it, one of 41 after it
    EXPECT_LT((DatePlace<std::int64_t>{40}), placeOf(5));
    EXPECT_LT(placeOf(5), (DatePlace<std::int64_t>{41}));
    EXPECT_LT(placeOf(0), (DatePlace<std::int64_t>{10}));
    EXPECT_LT((DatePlace<double>{1e300}), DatePlace<double>::AtEnd());
}

}  // namespace
