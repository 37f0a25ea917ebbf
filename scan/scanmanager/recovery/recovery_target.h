// What a scanner asks of the deleted rows of one table: how a record must look to be taken
// for a row of it, and which columns name a row apart from its rowid.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The unit a time column counts in; a time is kept only within the years 2001 to 2100.
enum class TimeUnit : std::uint8_t {
    AppleSeconds,  // seconds since 2001 (Core Data, the address book)
    UnixSeconds,   // seconds since 1970 (old call history, WeChat)
    MessageDate,   // sms.db: seconds since 2001, or nanoseconds since iOS 11
};

struct ColumnRule {
    enum Kind : std::uint8_t {
        Time,    // a time in `unit`; NULL only when `optional`
        Key,     // a row key: an integer from 0 up (or NULL when `optional`)
        Flag,    // 0 or 1 (or NULL when `optional`)
        Equals,  // exactly `value` (a Core Data entity number)
        Present, // not NULL
    };

    std::string column;
    Kind kind = Key;
    TimeUnit unit = TimeUnit::UnixSeconds;
    bool optional = false;
    std::int64_t value = 0;

    static ColumnRule TimeIn(std::string column, TimeUnit unit, bool optional = false)
    {
        return {std::move(column), Time, unit, optional, 0};
    }
    static ColumnRule KeyIn(std::string column, bool optional = true)
    {
        return {std::move(column), Key, {}, optional, 0};
    }
    static ColumnRule FlagIn(std::string column, bool optional = true)
    {
        return {std::move(column), Flag, {}, optional, 0};
    }
    static ColumnRule EqualsIn(std::string column, std::int64_t value)
    {
        return {std::move(column), Equals, {}, false, value};
    }
    static ColumnRule PresentIn(std::string column) { return {std::move(column), Present, {}, false, 0}; }
};

struct RecoveryTarget {
    std::string table;
    // Columns that name a row besides its rowid (a GUID, a stanza id): a record that names
    // a live row is an older version of it. The first set the table has all of is used.
    std::vector<std::vector<std::string>> identities;
    // Rules on columns the table lacks are ignored.
    std::vector<ColumnRule> rules;
};
