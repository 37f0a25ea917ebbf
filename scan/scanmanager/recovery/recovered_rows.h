// Rows recovered from deleted data, and a positional view of one that reads like the row
// of a scanner's query: the scanners fill records from both with the same code.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scan/scanmanager/core/scan_database.h"
#include "scan/scanmanager/recovery/sqlite_record.h"

struct RecoveredRow {
    std::optional<std::int64_t> rowid;  // nullopt when the start of the cell was written over
    std::vector<RecordValue> values;    // one per column; NULL where the record had none
};

struct RecoveredTable {
    std::string table;
    std::vector<std::string> columns;
    int rowidColumn = -1;  // the INTEGER PRIMARY KEY column, which reads as the rowid
    std::vector<RecoveredRow> rows;

    // The position of the column (names compare without case); -1 when there is none.
    int Column(std::string_view name) const;
};

// The positions of a select list over a recovered table: each entry takes the first
// non-NULL of the listed columns, the way COALESCE does; a column the table lacks is NULL.
using RecoveredSelect = std::vector<std::vector<int>>;
RecoveredSelect SelectColumns(const RecoveredTable& table,
                              std::initializer_list<std::initializer_list<const char*>> select);

// Reads a recovered row by select-list position with SQLite's conversions of column values
// (Text of a number is empty: the scanners read numbers as numbers).
class RecoveredRowView {
public:
    RecoveredRowView(const RecoveredTable& table, const RecoveredRow& row, const RecoveredSelect& select);

    bool IsNull(int column) const { return Value(column).kind == RecordValue::Null; }
    std::int64_t Int(int column) const;
    double Real(int column) const;
    std::string_view Text(int column) const;
    std::span<const std::uint8_t> Blob(int column) const;
    const std::optional<std::int64_t>& Rowid() const { return row_.rowid; }

private:
    const RecordValue& Value(int column) const;

    const RecoveredRow& row_;
    const RecoveredSelect& select_;
    const int rowidColumn_;
    RecordValue rowid_;
};

// A live query's text run over recovered rows, one at a time, so that they are read with
// the very expressions and joins the live rows are read with. sql is the query with the
// placeholder kRecoveredRowSource where its table stands; the query's own parameters stay
// below kFirstRecoveredParameter.
inline constexpr std::string_view kRecoveredRowSource = "$recovered$";
inline constexpr int kFirstRecoveredParameter = 100;

class RecoveredRowQuery {
public:
    RecoveredRowQuery(ScanDatabase& database, const RecoveredTable& table, const std::string& sql);

    // Binds the row's values and steps: false when the query gives no row for it.
    bool Run(const RecoveredRow& row);
    // The query, for its own parameters and, after Run, the row read.
    Statement& Query() { return query_; }

private:
    const RecoveredTable& table_;
    Statement query_;
};

// The query with the placeholder replaced by the table's name (for the live rows) or by a
// subquery of one recovered row (columns aliased by name, values bound from
// kFirstRecoveredParameter on).
std::string WithLiveTable(const std::string& sql, const std::string& table);
std::string WithRecoveredRow(const std::string& sql, const RecoveredTable& table);

// Binds a value of its own kind.
void BindRecordValue(Statement& statement, int index, const RecordValue& value);
