#include "scan/scanmanager/recovery/table_shape.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <unordered_map>

#include "scan/scanmanager/core/apple_time.h"
#include "scan/scanmanager/core/scan_database.h"

namespace {

// 2001-01-01 and 2101-01-01 00:00 UTC: a time of a deleted row lies in the years 2001-2100.
constexpr std::int64_t kEarliestTime = 978307200;
constexpr std::int64_t kLatestTime = 4133980800;
// Row keys of the tables read stay far below 2^31; a larger "key" is another column's bytes.
constexpr std::int64_t kMaxKey = INT32_MAX;

std::string Upper(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::optional<std::size_t> PositionOf(const std::vector<ShapeColumn>& columns, std::string_view name)
{
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (SameName(columns[i].name, name)) return i;
    }
    return std::nullopt;
}

// Converts a number in the rule's unit to Unix seconds; NULL, text, blob and non-finite reals give
// nullopt. Unix-second reals are clamped to ±1e15 before flooring so the conversion to int64 stays
// in range, and message dates are taken only as integers.
std::optional<std::int64_t> UnixTimeOf(const RecordValue& value, TimeUnit unit)
{
    if (value.kind != RecordValue::Integer && value.kind != RecordValue::Real) return std::nullopt;
    const bool real = value.kind == RecordValue::Real;
    if (real && !std::isfinite(value.real)) return std::nullopt;
    switch (unit) {
    case TimeUnit::AppleSeconds:
        return AppleSecondsToUnix(real ? value.real : static_cast<double>(value.integer));
    case TimeUnit::UnixSeconds:
        return real ? static_cast<std::int64_t>(std::floor(std::clamp(value.real, -1e15, 1e15))) : value.integer;
    case TimeUnit::MessageDate:
        return real ? std::nullopt : std::optional(MessageDateToUnix(value.integer));
    }
    return std::nullopt;
}

// Time, Key and Flag let a NULL through only when the rule is optional; Equals and Present refuse
// it either way. A time must fall in [kEarliestTime, kLatestTime), a key in 0..kMaxKey, a flag be
// 0 or 1.
bool Obeys(const ColumnRule& rule, const RecordValue& value)
{
    const bool null = value.kind == RecordValue::Null;
    switch (rule.kind) {
    case ColumnRule::Time: {
        if (null) return rule.optional;
        const auto time = UnixTimeOf(value, rule.unit);
        return time && *time >= kEarliestTime && *time < kLatestTime;
    }
    case ColumnRule::Key:
        if (null) return rule.optional;
        return value.kind == RecordValue::Integer && value.integer >= 0 && value.integer <= kMaxKey;
    case ColumnRule::Flag:
        if (null) return rule.optional;
        return value.kind == RecordValue::Integer && (value.integer == 0 || value.integer == 1);
    case ColumnRule::Equals:
        return value.kind == RecordValue::Integer && value.integer == rule.value;
    case ColumnRule::Present:
        return !null;
    }
    return false;
}

// INTEGER and REAL columns never keep text or blobs, TEXT columns never keep numbers, BLOB and
// NUMERIC columns keep any kind.
bool StandsIn(Affinity affinity, RecordValue::Kind kind)
{
    switch (affinity) {
    case Affinity::Integer:
    case Affinity::Real:
        return kind == RecordValue::Null || kind == RecordValue::Integer || kind == RecordValue::Real;
    case Affinity::Text:
        // numbers stored into a TEXT column become text
        return kind == RecordValue::Null || kind == RecordValue::Text || kind == RecordValue::Blob;
    case Affinity::Blob:
    case Affinity::Numeric:
        return true;
    }
    return false;
}

// Encodes what decides which records the shape accepts, but not the table's name or root page:
// minColumns, each column's affinity letter ('a' plus its enum index) with n, r and g flags and
// rule fields, then the identity positions. An INTEGER PRIMARY KEY followed by a TEXT NOT NULL
// column, with no rules or named identity, gives "1:a-r-bn--#1#row".
std::string SignatureOf(const TableShape& shape)
{
    std::string signature = std::to_string(shape.minColumns) + ":";
    for (const ShapeColumn& column : shape.columns) {
        signature += static_cast<char>('a' + static_cast<int>(column.affinity));
        signature += column.notNull ? 'n' : '-';
        signature += column.rowidAlias ? 'r' : '-';
        signature += column.guid ? 'g' : '-';
        if (column.rule) {
            for (const std::int64_t part : {std::int64_t{column.rule->kind}, std::int64_t{static_cast<int>(column.rule->unit)},
                                            std::int64_t{column.rule->optional}, column.rule->value}) {
                signature.append(std::to_string(part)).push_back(',');
            }
        }
    }
    for (const std::size_t position : shape.identity) signature.append("#").append(std::to_string(position));
    if (shape.wholeRow) signature += "#row";
    return signature;
}

// Whether a value of the kind could obey the rule (its value unread).
bool MayObey(const ColumnRule& rule, RecordValue::Kind kind)
{
    // A NULL passes only an optional rule; otherwise the rule's kind alone decides, any kind
    // passing Present.
    if (kind == RecordValue::Null) return rule.optional;
    switch (rule.kind) {
    case ColumnRule::Time: return kind == RecordValue::Integer || kind == RecordValue::Real;
    case ColumnRule::Key:
    case ColumnRule::Flag:
    case ColumnRule::Equals: return kind == RecordValue::Integer;
    case ColumnRule::Present: return true;
    }
    return false;
}

// The kinds of value the column takes (ShapeColumn::kinds).
std::uint8_t KindsOf(const ShapeColumn& column)
{
    // Sets bit k for each Kind k the column can hold: a rowid alias holds only NULL, NOT NULL
    // drops the NULL bit elsewhere, and a rule narrows further. A TEXT NOT NULL column without a
    // rule gets Text and Blob, 1 << 3 | 1 << 4 = 24.
    std::uint8_t kinds = 0;
    for (const auto kind : {RecordValue::Null, RecordValue::Integer, RecordValue::Real, RecordValue::Text, RecordValue::Blob}) {
        const bool stands = column.rowidAlias ? kind == RecordValue::Null : StandsIn(column.affinity, kind);
        const bool nullRefused = column.notNull && !column.rowidAlias && kind == RecordValue::Null;
        if (stands && !nullRefused && (!column.rule || MayObey(*column.rule, kind))) kinds |= 1 << kind;
    }
    return kinds;
}

// A table with rowids, as sqlite_master has it.
struct MasterRow {
    std::uint32_t rootPage;
    bool withoutRowid;
};

// What follows the column list of a CREATE TABLE names a table without rowids.
bool DeclaresWithoutRowid(std::string_view sql)
{
    // Looks only past the last closing parenthesis, with whitespace removed and letters
    // uppercased, so both ") WITHOUT ROWID" and ") STRICT, WITHOUT  ROWID" match.
    const std::size_t close = sql.rfind(')');
    if (close == std::string_view::npos) return false;
    std::string tail;
    for (char c : sql.substr(close + 1)) {
        if (!std::isspace(static_cast<unsigned char>(c))) tail += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return tail.find("WITHOUTROWID") != std::string::npos;
}

// A column as pragma_table_info gives it.
struct DeclaredColumn {
    std::string name;
    std::string type;
    bool notNull;
    // True for every column of the primary key (pk > 0), so a composite key marks several.
    bool key;
};

std::optional<TableShape> ReadShape(const std::unordered_map<std::string, MasterRow>& master,
                                    const std::unordered_map<std::string, std::vector<DeclaredColumn>>& declared,
                                    const RecoveryTarget& target, std::size_t index)
{
    const auto found = master.find(target.table);
    const auto columns = declared.find(target.table);
    // a table without rowids keeps its rows in an index b-tree, which is not read
    if (found == master.end() || found->second.withoutRowid || columns == declared.end()) return std::nullopt;

    TableShape shape;
    shape.target = index;
    shape.table = target.table;
    shape.rootPage = found->second.rootPage;
    int keyColumns = 0;
    std::optional<std::size_t> integerKey;
    for (const DeclaredColumn& declaredColumn : columns->second) {
        ShapeColumn column;
        column.name = declaredColumn.name;
        column.affinity = AffinityOf(declaredColumn.type);
        column.notNull = declaredColumn.notNull;
        if (declaredColumn.key) {
            ++keyColumns;
            // Only a sole key column declared exactly INTEGER, in any case, becomes the rowid
            // alias; "INT" or a composite key keeps a stored value.
            if (Upper(declaredColumn.type) == "INTEGER") integerKey = shape.columns.size();
        }
        shape.columns.push_back(std::move(column));
    }
    if (shape.columns.empty()) return std::nullopt;
    if (keyColumns == 1 && integerKey) shape.columns[*integerKey].rowidAlias = true;

    for (const ColumnRule& rule : target.rules) {
        const auto position = PositionOf(shape.columns, rule.column);
        // A rule naming no column of the table is ignored; a later rule on the same column
        // replaces an earlier one.
        if (!position) continue;
        shape.columns[*position].rule = rule;
        // A required rule on position 4 raises minColumns to 5, so records too short to hold that
        // column are refused.
        if (!rule.optional) shape.minColumns = std::max(shape.minColumns, *position + 1);
    }
    // The first identity whose names all resolve wins; an empty list, or one naming a missing
    // column, is passed over.
    for (const auto& names : target.identities) {
        std::vector<std::size_t> positions;
        for (const std::string& name : names) {
            if (const auto position = PositionOf(shape.columns, name)) positions.push_back(*position);
        }
        if (!names.empty() && positions.size() == names.size()) {
            shape.identity = std::move(positions);
            break;
        }
    }
    if (shape.identity.empty()) {
        shape.wholeRow = true;
        for (std::size_t i = 0; i < shape.columns.size(); ++i) {
            if (!shape.columns[i].rowidAlias) shape.identity.push_back(i);
        }
    }
    // Runs last because kinds depend on the rules assigned above; the guid flag, set afterwards by
    // MarkGuidColumns, is checked separately in TypeMayStand.
    for (ShapeColumn& column : shape.columns) column.kinds = KindsOf(column);
    return shape;
}

// 8-4-4-4-12 hexadecimal digits.
bool IsGuid(std::string_view text)
{
    constexpr std::size_t kGuidLength = 36;
    if (text.size() != kGuidLength) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

bool NamesGuid(std::string_view name)
{
    const std::string upper = Upper(name);
    return upper.find("GUID") != std::string::npos || upper.find("UUID") != std::string::npos;
}

// Marks the text columns named as GUIDs' whose newest live rows hold GUIDs and nothing else
// (see ShapeColumn::guid). A table without such rows marks none: no value is refused on a
// guess.
void MarkGuidColumns(ScanDatabase& database, TableShape& shape)
{
    // Only TEXT-affinity columns besides the rowid whose names contain GUID or UUID are sampled,
    // all in one query over the newest rows by rowid.
    constexpr int kNewestRows = 32;
    std::vector<std::size_t> named;
    std::string select;
    for (std::size_t i = 0; i < shape.columns.size(); ++i) {
        const ShapeColumn& column = shape.columns[i];
        if (column.rowidAlias || column.affinity != Affinity::Text || !NamesGuid(column.name)) continue;
        select += (named.empty() ? "" : ", ") + QuotedName(column.name);
        named.push_back(i);
    }
    if (named.empty()) return;
    Statement newest(database, "SELECT " + select + " FROM " + QuotedName(shape.table) +
                                   " ORDER BY _rowid_ DESC LIMIT " + std::to_string(kNewestRows));
    std::vector<std::size_t> guids(named.size(), 0);
    std::vector<bool> others(named.size(), false);
    while (newest.Step()) {
        for (std::size_t k = 0; k < named.size(); ++k) {
            const int at = static_cast<int>(k);
            // NULLs neither confirm nor refute; a column holding only NULLs keeps a count of 0 and
            // stays unmarked.
            if (newest.IsNull(at)) continue;
            if (newest.Type(at) == SQLITE_TEXT && IsGuid(newest.Text(at))) {
                ++guids[k];
            } else {
                others[k] = true;
            }
        }
    }
    if (!newest.ok()) return;
    for (std::size_t k = 0; k < named.size(); ++k) shape.columns[named[k]].guid = guids[k] > 0 && !others[k];
}

}  // namespace

bool TypesFit(const TableShape& shape, std::span<const std::uint64_t> types, std::size_t lostLeading)
{
    // Fewer types than declared columns is allowed, as rows written before a column was added hold
    // fewer values.
    if (types.size() < shape.minColumns || types.size() > shape.columns.size()) return false;
    bool anyValue = false;
    for (std::size_t i = 0; i < types.size(); ++i) {
        // The first lostLeading types give only lengths, so they are neither checked nor counted
        // as values; types 8 and 9 do count.
        if (i < lostLeading) continue;
        anyValue = anyValue || types[i] != 0;
        if (!TypeMayStand(shape.columns[i], types[i])) return false;
    }
    return anyValue;  // a record of NULLs only is no row: it is what a run of zero bytes reads as
}

std::string QuotedName(std::string_view name)
{
    std::string quoted = "\"";
    for (char c : name) {
        quoted.push_back(c);
        if (c == '"') quoted.push_back('"');
    }
    return quoted + "\"";
}

// Tests run in SQLite's order and the first match wins: "VARCHAR(36)" is Text, "FLOATING POINT" is
// Integer because it contains INT, and an empty type is Blob.
Affinity AffinityOf(std::string_view declaredType)
{
    const std::string type = Upper(declaredType);
    if (type.find("INT") != std::string::npos) return Affinity::Integer;
    if (type.find("CHAR") != std::string::npos || type.find("CLOB") != std::string::npos ||
        type.find("TEXT") != std::string::npos) {
        return Affinity::Text;
    }
    if (type.empty() || type.find("BLOB") != std::string::npos) return Affinity::Blob;
    if (type.find("REAL") != std::string::npos || type.find("FLOA") != std::string::npos ||
        type.find("DOUB") != std::string::npos) {
        return Affinity::Real;
    }
    return Affinity::Numeric;
}

std::vector<TableShape> ReadTableShapes(ScanDatabase& database, std::span<const RecoveryTarget> targets)
{
    std::unordered_map<std::string, MasterRow> master;
    Statement tables(database, "SELECT name, rootpage, sql FROM sqlite_master WHERE type = 'table'");
    while (tables.Step()) {
        const std::int64_t root = tables.Int(1);
        // Root pages outside 1..UINT32_MAX are skipped, the 0 of a virtual table among them; of
        // two rows with one name, emplace keeps the first.
        if (root <= 0 || root > UINT32_MAX) continue;
        master.emplace(tables.Text(0), MasterRow{static_cast<std::uint32_t>(root), DeclaresWithoutRowid(tables.Text(2))});
    }
    // the columns of every table in one query (a database may hold a thousand chat tables)
    std::unordered_map<std::string, std::vector<DeclaredColumn>> declared;
    Statement columns(database, "SELECT m.name, c.name, c.type, c.\"notnull\", c.pk FROM sqlite_master m,"
                                " pragma_table_info(m.name) c WHERE m.type = 'table' ORDER BY m.name, c.cid");
    // ORDER BY c.cid appends each table's columns in record order.
    while (columns.Step()) {
        declared[std::string(columns.Text(0))].push_back(
            {std::string(columns.Text(1)), std::string(columns.Text(2)), columns.Int(3) != 0, columns.Int(4) > 0});
    }
    std::vector<TableShape> shapes;
    std::unordered_map<std::string, std::size_t> groups;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // Targets whose table yields no shape are dropped, so there may be fewer shapes than
        // targets; shape.target keeps the index.
        auto shape = ReadShape(master, declared, targets[i], i);
        if (!shape) continue;
        // Must come before the signature, which includes the guid flags.
        MarkGuidColumns(database, *shape);
        shape->signature = SignatureOf(*shape);
        // A new signature takes the next number and a repeated one keeps its own: signatures A, B,
        // A get groups 0, 1, 0.
        shape->group = groups.emplace(shape->signature, groups.size()).first->second;
        shapes.push_back(std::move(*shape));
    }
    return shapes;
}

bool FitRecord(const TableShape& shape, std::span<const std::uint64_t> types, std::span<const std::uint8_t> body,
               TextEncoding encoding, std::vector<RecordValue>& values, std::size_t lostLeading,
               FitOutcome* outcome)
{
    if (!TypesFit(shape, types, lostLeading)) return false;
    // One value per declared column; columns past the record's types stay NULL.
    values.resize(shape.columns.size());
    for (RecordValue& value : values) value.Clear();  // buffers kept: most records tried are no rows
    std::size_t offset = 0;
    bool lost = false;
    bool keptBesidesIdentity = false;
    std::size_t wholeColumns = 0;
    for (std::size_t i = 0; i < types.size(); ++i) {
        const ShapeColumn& column = shape.columns[i];
        // A rowid alias is stored as NULL; any other stored value means the record is not of this
        // table.
        if (column.rowidAlias && types[i] != 0) return false;
        const std::size_t length = static_cast<std::size_t>(*SerialTypeLength(types[i]));
        const bool identity = std::find(shape.identity.begin(), shape.identity.end(), i) != shape.identity.end();
        RecordValue& value = values[i];
        // a value of no bytes (NULL, the constants 0 and 1) is in the header, wherever the body ends
        const bool whole = length == 0 || offset + length <= body.size();
        if (i >= lostLeading && whole) {
            // Zero-length values may sit past the body's end; clamping the offset keeps the empty
            // subspan in range.
            if (!DecodeRecordValue(types[i], body.subspan(std::min(offset, body.size()), length), encoding, value)) {
                return false;
            }
            if (!StandsIn(column.affinity, value.kind)) return false;
            if (column.notNull && !column.rowidAlias && value.kind == RecordValue::Null) return false;
            if (column.guid && value.kind != RecordValue::Null && !IsGuid(value.bytes)) return false;
            // Only values with body bytes outside the identity count as something besides the
            // identity having survived.
            keptBesidesIdentity = keptBesidesIdentity || (length != 0 && !identity);
            if (!column.rowidAlias) ++wholeColumns;
        } else if (i >= lostLeading && outcome) {
            lost = true;
            // the start of a text survives; of an identity or a GUID only the whole value says anything
            const bool startSays = !identity && !column.guid && SerialTypeKind(types[i]) == RecordValue::Text;
            // The text's remaining bytes run to the body's end: a 10-byte text at offset 4 of a
            // 9-byte body has 5 left, of which only complete characters are kept.
            if (startSays && offset < body.size() && DecodeTextStart(body.subspan(offset), encoding, value) &&
                !value.bytes.empty()) {
                keptBesidesIdentity = true;
            } else {
                value.Clear();
            }
            offset += length;
            continue;  // lost: no rule can be asked of it
        }
        // a value past the end of what was read stays NULL, and only an optional rule lets it
        if (column.rule && !Obeys(*column.rule, value)) return false;
        offset += length;
    }
    // Written only when the record fit: cut says whether any value was lost, wholeColumns counts
    // fully read columns besides the rowid.
    if (outcome) *outcome = {lost, wholeColumns};
    // Without outcome lost stays false, so reaching here means the record fit; with it, a
    // truncated record must keep something beyond its identity.
    return !lost || keptBesidesIdentity;
}

// False for wholeRow shapes, whose identity spans every column but the rowid. values needs an
// entry per column, as FitRecord leaves it.
bool IdentityWhole(const TableShape& shape, const std::vector<RecordValue>& values)
{
    return !shape.wholeRow && !shape.identity.empty() && std::all_of(shape.identity.begin(), shape.identity.end(), [&](std::size_t i) {
        return values[i].kind != RecordValue::Null;
    });
}
