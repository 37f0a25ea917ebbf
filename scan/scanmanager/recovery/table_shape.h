// The shape of a target table as its schema gives it (column count, declared types, NOT
// NULL, the INTEGER PRIMARY KEY that is the rowid, the columns that hold GUIDs) with the
// scanner's rules on top, and the test of a decoded record against it: a record is a row of
// the table only when every value it holds could stand in that column, and it holds some
// value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "scan/scanmanager/recovery/recovery_target.h"
#include "scan/scanmanager/recovery/sqlite_record.h"

class ScanDatabase;

// A column's type affinity, by SQLite's rules on its declared type.
enum class Affinity : std::uint8_t { Integer, Text, Blob, Real, Numeric };
Affinity AffinityOf(std::string_view declaredType);

// The name in double quotes, for the table and column names of the targets.
std::string QuotedName(std::string_view name);

struct ShapeColumn {
    std::string name;
    Affinity affinity = Affinity::Blob;
    bool notNull = false;
    bool rowidAlias = false;  // stored as NULL: the value is the cell's rowid
    // A column named as a GUID's whose newest live rows hold nothing but GUIDs (a message's
    // guid, its account_guid): a value there is a GUID, or NULL where the column allows it.
    bool guid = false;
    std::optional<ColumnRule> rule;
    // The kinds of value that may stand in the column, one bit per RecordValue::Kind: its
    // affinity, NOT NULL, the rowid's NULL and the rule's kind (see TypeMayStand).
    std::uint8_t kinds = 0;
};

// The serial types of a GUID's text: 36 bytes in UTF-8, 72 in UTF-16.
inline constexpr std::uint64_t kGuidTextTypes[] = {12 + 2 * 36 + 1, 12 + 2 * 72 + 1};

// Whether a value of the serial type may stand in the column (its value unread).
inline bool TypeMayStand(const ShapeColumn& column, std::uint64_t serialType)
{
    if (column.guid && serialType != 0 && serialType != kGuidTextTypes[0] && serialType != kGuidTextTypes[1]) {
        return false;
    }
    return (column.kinds >> SerialTypeKind(serialType) & 1) != 0;
}

struct TableShape {
    std::size_t target = 0;  // position of the target it serves
    std::string table;
    std::uint32_t rootPage = 0;
    std::vector<ShapeColumn> columns;
    std::size_t minColumns = 1;         // a record of the table holds at least these
    // Positions of the identity columns. A target that names none has every column but the
    // rowid for identity (wholeRow): a copy of a live row whose rowid was written over still
    // names that row.
    std::vector<std::size_t> identity;
    bool wholeRow = false;
    std::string signature;              // the same for tables whose records look alike
    std::size_t group = 0;              // numbers the signatures, from 0
};

// The shapes of the targets the database has as tables with rowids, in target order.
std::vector<TableShape> ReadTableShapes(ScanDatabase& database, std::span<const RecoveryTarget> targets);

// Whether values of the serial types could stand in the shape's columns, rules included:
// the quick test before FitRecord decodes anything.
bool TypesFit(const TableShape& shape, std::span<const std::uint64_t> types, std::size_t lostLeading = 0);

// What FitRecord read of a record it may take for what survives.
struct FitOutcome {
    bool cut = false;              // values were lost
    std::size_t wholeColumns = 0;  // columns besides the rowid whose value was read whole
};

// Decodes the values of a record of the given serial types from its body. body may end
// early (an overflow chain that broke, a tail written over): the values past its end are
// lost and read as NULL, which a rule that needs them refuses; so are the first
// lostLeading values, whose types only give their lengths. values gets one entry per
// column of the shape.
//
// With `outcome` given, a record whose body ended early is taken for what survives: a text
// keeps its whole characters up to where it ends (see DecodeTextStart; an identity or a GUID
// only whole), the rules spare the values lost, and something besides the identity must
// have survived; the outcome tells what was lost.
bool FitRecord(const TableShape& shape, std::span<const std::uint64_t> types, std::span<const std::uint8_t> body,
               TextEncoding encoding, std::vector<RecordValue>& values, std::size_t lostLeading = 0,
               FitOutcome* outcome = nullptr);
// Whether the values name a row of the table apart from its rowid: none of its identity
// columns is NULL, and they are not the whole row.
bool IdentityWhole(const TableShape& shape, const std::vector<RecordValue>& values);
