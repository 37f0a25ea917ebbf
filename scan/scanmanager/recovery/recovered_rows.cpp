/*
 * Reads recovered rows the way a scanner reads live query rows, and runs live query text over them
 * one row at a time. SelectColumns turns each select-list entry into the positions of the columns
 * the table has; RecoveredRowView then takes the first non-NULL of them and converts it as SQLite
 * would. RecoveredRowQuery rewrites its SQL once, at construction, so the placeholder becomes a
 * one-row subquery of parameters; each Run then rebinds those parameters from a row and steps.
 */
#include "scan/scanmanager/recovery/recovered_rows.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <strings.h>

#include "scan/scanmanager/recovery/table_shape.h"

namespace {

const RecordValue kNull;

bool SameName(std::string_view a, std::string_view b)
{
    // Lengths are compared first, so strncasecmp reads exactly that many bytes and neither view
    // needs a terminating NUL.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

int RecoveredTable::Column(std::string_view name) const
{
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (SameName(columns[i], name)) return static_cast<int>(i);
    }
    return -1;
}

RecoveredSelect SelectColumns(const RecoveredTable& table,
                              std::initializer_list<std::initializer_list<const char*>> select)
{
    RecoveredSelect positions;
    for (const auto& names : select) {
        std::vector<int>& entry = positions.emplace_back();
        for (const char* name : names) {
            // A name the table lacks adds nothing, and an entry left empty reads as NULL in Value.
            if (const int column = table.Column(name); column >= 0) entry.push_back(column);
        }
    }
    return positions;
}

RecoveredRowView::RecoveredRowView(const RecoveredTable& table, const RecoveredRow& row, const RecoveredSelect& select)
    : row_(row), select_(select), rowidColumn_(table.rowidColumn)
{
    // Set only when the row kept its rowid; the rowid column reads from this value, not from the
    // record.
    if (row.rowid) rowid_ = RecordValue{RecordValue::Integer, *row.rowid, 0, {}};
}

const RecordValue& RecoveredRowView::Value(int column) const
{
    // A select position outside the list reads as NULL rather than failing.
    if (column < 0 || static_cast<std::size_t>(column) >= select_.size()) return kNull;
    for (const int position : select_[static_cast<std::size_t>(column)]) {
        const RecordValue& value = position == rowidColumn_ ? rowid_ : row_.values[static_cast<std::size_t>(position)];
        if (value.kind != RecordValue::Null) return value;
    }
    return kNull;
}

std::int64_t RecoveredRowView::Int(int column) const
{
    const RecordValue& value = Value(column);
    switch (value.kind) {
    case RecordValue::Integer:
        return value.integer;
    case RecordValue::Real:
        // SQLite's conversion: toward zero, clamped to the integer range
        if (!std::isfinite(value.real)) return 0;
        // The cast of a double beyond the int64 range is undefined, so values near the limits are
        // clamped before it.
        if (value.real >= 9.2e18) return INT64_MAX;
        if (value.real <= -9.2e18) return INT64_MIN;
        return static_cast<std::int64_t>(value.real);
    case RecordValue::Text: {
        std::int64_t parsed = 0;
        const char* begin = value.bytes.data();
        while (begin != value.bytes.data() + value.bytes.size() && *begin == ' ') ++begin;
        std::from_chars(begin, value.bytes.data() + value.bytes.size(), parsed);
        return parsed;
    }
    default:
        return 0;
    }
}

double RecoveredRowView::Real(int column) const
{
    const RecordValue& value = Value(column);
    switch (value.kind) {
    case RecordValue::Integer:
        return static_cast<double>(value.integer);
    case RecordValue::Real:
        return value.real;
    case RecordValue::Text:
        // Text with no number at its start gives 0.
        return std::strtod(value.bytes.c_str(), nullptr);
    default:
        return 0;
    }
}

std::string_view RecoveredRowView::Text(int column) const
{
    const RecordValue& value = Value(column);
    if (value.kind != RecordValue::Text && value.kind != RecordValue::Blob) return {};
    return value.bytes;
}

std::span<const std::uint8_t> RecoveredRowView::Blob(int column) const
{
    const std::string_view bytes = Text(column);
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// [SECTION] Live queries over recovered rows

std::string WithLiveTable(const std::string& sql, const std::string& table)
{
    std::string replaced = sql;
    // The search resumes past the text just inserted, so a name that contains the placeholder is
    // not replaced again. For "SELECT * FROM $recovered$ r" and "messages", the result is "SELECT
    // * FROM messages r".
    for (std::size_t at = replaced.find(kRecoveredRowSource); at != std::string::npos;
         at = replaced.find(kRecoveredRowSource, at + table.size())) {
        replaced.replace(at, kRecoveredRowSource.size(), table);
    }
    return replaced;
}

std::string WithRecoveredRow(const std::string& sql, const RecoveredTable& table)
{
    std::string source = "(SELECT ";
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        // With two columns a and b, this builds "(SELECT ?100 AS a, ?101 AS b)", with the names
        // quoted by QuotedName.
        source += (i ? ", ?" : "?") + std::to_string(kFirstRecoveredParameter + static_cast<int>(i)) + " AS " +
                  QuotedName(table.columns[i]);
    }
    return WithLiveTable(sql, source + ")");
}

RecoveredRowQuery::RecoveredRowQuery(ScanDatabase& database, const RecoveredTable& table, const std::string& sql)
    : table_(table), query_(database, WithRecoveredRow(sql, table))
{
}

bool RecoveredRowQuery::Run(const RecoveredRow& row)
{
    // Clears the last step before rebinding. This needs row.values to hold one value per column of
    // the table.
    query_.Reset();
    for (std::size_t i = 0; i < table_.columns.size(); ++i) {
        const int index = kFirstRecoveredParameter + static_cast<int>(i);
        // The rowid stands in for the INTEGER PRIMARY KEY column, whose record value SQLite stores
        // as NULL.
        if (static_cast<int>(i) == table_.rowidColumn && row.rowid) {
            query_.Bind(index, *row.rowid);
        } else {
            BindRecordValue(query_, index, row.values[i]);
        }
    }
    return query_.Step();
}

void BindRecordValue(Statement& statement, int index, const RecordValue& value)
{
    switch (value.kind) {
    case RecordValue::Integer: statement.Bind(index, value.integer); break;
    case RecordValue::Real: statement.Bind(index, value.real); break;
    case RecordValue::Text: statement.Bind(index, std::string_view(value.bytes)); break;
    case RecordValue::Blob:
        statement.BindBlob(index, {reinterpret_cast<const std::uint8_t*>(value.bytes.data()), value.bytes.size()});
        break;
    default: statement.BindNull(index); break;
    }
}
