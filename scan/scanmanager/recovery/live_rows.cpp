/*
 * Decides whether a recovered record is still a live row, either by its rowid or by the hash of
 * its identity columns. Rowids are checked first against the current leaf pages that PageOwners
 * maps to rowid ranges, and only then with a SQLite query. Identities are checked with an index
 * query when an index leads with the identity. Otherwise they are checked against sorted hashes
 * taken from the leaf pages, or against a hash set built by one full-table query. The constructor
 * fixes which tables are indexed before the threads call NoteLeafPage into their own LeafNotes;
 * TakeLeafNotes then merges and sorts them once, and only after that is IdentityLive asked.
 */
#include "scan/scanmanager/recovery/live_rows.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/binary/byte_reader.h"
#include "scan/scanmanager/core/scan_database.h"
#include "scan/scanmanager/core/scan_limits.h"
#include "scan/scanmanager/recovery/btree_page.h"
#include "scan/scanmanager/recovery/database_image.h"
#include "scan/scanmanager/recovery/page_owners.h"
#include "scan/scanmanager/recovery/work_items.h"
#include "scan/scanmanager/recovery/recovered_rows.h"

namespace {

// 64-bit mixing (from splitmix64): spreads every input bit over the whole value.
std::uint64_t Mix(std::uint64_t value)
{
    value += 0x9e3779b97f4a7c15ULL;
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
    return value ^ (value >> 31);
}

// Folds one value into a hash of identity values, integral reals as integers (as SQLite
// compares them).
std::uint64_t HashValue(std::uint64_t hash, RecordValue::Kind kind, std::int64_t integer, double real,
                        std::string_view bytes)
{
    // An integral real hashes as the integer, so 3.0 and 3 give the same hash while 3.5 stays a
    // Real; the 9e18 bound keeps the cast within the int64 range.
    if (kind == RecordValue::Real && std::isfinite(real) && real == std::trunc(real) && std::fabs(real) < 9e18) {
        kind = RecordValue::Integer;
        integer = static_cast<std::int64_t>(real);
    }
    // The kind is mixed in before the value, so a Text and a Blob with the same bytes hash
    // differently, and so do NULL and integer 0.
    hash = Mix(hash ^ static_cast<std::uint64_t>(kind));
    switch (kind) {
    case RecordValue::Integer: return Mix(hash ^ static_cast<std::uint64_t>(integer));
    case RecordValue::Real: return Mix(hash ^ std::bit_cast<std::uint64_t>(real));
    case RecordValue::Text:
    case RecordValue::Blob: return Mix(hash ^ std::hash<std::string_view>{}(bytes) ^ bytes.size());
    // NULL contributes only its kind.
    default: return hash;
    }
}

// A value as it compares: an integral real is the integer.
RecordValue::Kind ComparedKind(const RecordValue& value, std::int64_t& integer)
{
    // Applies the same integral-real rule as HashValue, so SameValue and ValuesHash agree.
    integer = value.integer;
    if (value.kind == RecordValue::Real && std::isfinite(value.real) && value.real == std::trunc(value.real) &&
        std::fabs(value.real) < 9e18) {
        integer = static_cast<std::int64_t>(value.real);
        return RecordValue::Integer;
    }
    return value.kind;
}

// Equality under HashValue's rules: values found equal here always hash alike.
bool SameValue(const RecordValue& a, const RecordValue& b)
{
    std::int64_t integerA = 0;
    std::int64_t integerB = 0;
    const RecordValue::Kind kind = ComparedKind(a, integerA);
    if (kind != ComparedKind(b, integerB)) return false;
    switch (kind) {
    case RecordValue::Integer: return integerA == integerB;
    // Non-integral reals are compared by their bits, so a NaN equals another NaN with identical
    // bits, where == would say no.
    case RecordValue::Real: return std::bit_cast<std::uint64_t>(a.real) == std::bit_cast<std::uint64_t>(b.real);
    case RecordValue::Text:
    case RecordValue::Blob: return a.bytes == b.bytes;
    // NULL equals NULL here, unlike in SQL.
    default: return true;
    }
}

RecordValue::Kind KindOfColumn(int type)
{
    switch (type) {
    case SQLITE_INTEGER: return RecordValue::Integer;
    case SQLITE_FLOAT: return RecordValue::Real;
    case SQLITE_TEXT: return RecordValue::Text;
    case SQLITE_BLOB: return RecordValue::Blob;
    // SQLITE_NULL and any other code read as Null.
    default: return RecordValue::Null;
    }
}

std::string Upper(std::string_view text)
{
    std::string upper(text);
    // Names are compared case-insensitively; the cast to unsigned char keeps std::toupper defined
    // for bytes above 127.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

}  // namespace

std::uint64_t ValuesHash(const std::vector<RecordValue>& values, std::span<const std::size_t> positions)
{
    // The hash depends on order: each caller must hash the identity in table.identity order. Empty
    // positions give 0.
    std::uint64_t hash = 0;
    for (const std::size_t position : positions) {
        const RecordValue& value = values[position];
        hash = HashValue(hash, value.kind, value.integer, value.real, value.bytes);
    }
    return hash;
}

bool SameValues(const std::vector<RecordValue>& a, const std::vector<RecordValue>& b,
                std::span<const std::size_t> positions)
{
    // Empty positions compare equal.
    return std::all_of(positions.begin(), positions.end(),
                       [&](std::size_t position) { return SameValue(a[position], b[position]); });
}

struct LiveRows::TableRows {
    std::unique_ptr<Statement> byRowid;
    // Set by the constructor; when true, ByIdentity answers and no hashes are kept.
    bool indexed = false;  // an index leads with the identity
    std::unique_ptr<Statement> byIdentity;
    // else a 64-bit hash of every live row's identity: a deleted row taken for a live one
    // by a collision of its hash is the only error, once in 2^64 / rows. From the table's
    // pages when each of them gave its rows' identities, else from one query.
    std::vector<std::uint64_t> fromPages;
    // At least one leaf of the table was taken in, even an empty one.
    bool pagesNoted = false;
    // Some leaf could not give all its identities, so fromPages is not used.
    bool pagesIncomplete = false;
    // The full-table query has run once; its hashes are in identities.
    bool collected = false;
    std::unordered_set<std::uint64_t> identities;
};

LiveRows::LiveRows(ScanDatabase& database, DatabaseImage& image, const std::vector<TableShape>& shapes,
                   const PageOwners& owners)
    : database_(database), image_(image), shapes_(shapes), owners_(owners)
{
    for (std::size_t i = 0; i < shapes.size(); ++i) rows_.push_back(std::make_unique<TableRows>());
    // whether an index answers for each identity, known before the threads note the leaves
    std::unordered_set<std::string> indexed;  // "TABLE.COLUMN" of columns an index leads with
    // The index list is read at most once, and only when some table has an identity.
    bool indexesRead = false;
    for (std::size_t shape = 0; shape < shapes.size(); ++shape) {
        const TableShape& table = shapes[shape];
        if (table.identity.empty()) continue;
        if (!indexesRead) {
            // the first column of every index of every table, in one query
            indexesRead = true;
            Statement indexes(database_, "SELECT m.name, i.name FROM sqlite_master m, pragma_index_list(m.name) l,"
                                         " pragma_index_info(l.name) i WHERE m.type = 'table' AND i.seqno = 0");
            while (indexes.Step()) indexed.insert(Upper(indexes.Text(0)) + "." + Upper(indexes.Text(1)));
        }
        // Only the first identity column has to lead an index for the index to narrow ByIdentity's
        // query.
        rows_[shape]->indexed = indexed.count(Upper(table.table) + "." + Upper(table.columns[table.identity[0]].name)) != 0;
    }
}

LiveRows::~LiveRows() = default;

Statement& LiveRows::ByRowid(std::size_t shape)
{
    TableRows& rows = *rows_[shape];
    // Prepared on first use and reused; callers reset it and hold queries_.
    if (!rows.byRowid) {
        rows.byRowid = std::make_unique<Statement>(
            database_, "SELECT 1 FROM " + QuotedName(shapes_[shape].table) + " WHERE _rowid_ = ?1");
    }
    return *rows.byRowid;
}

Statement* LiveRows::ByIdentity(std::size_t shape)
{
    TableRows& rows = *rows_[shape];
    // nullptr tells IdentityLiveIn to fall back on hashes.
    if (!rows.indexed) return nullptr;
    if (!rows.byIdentity) {
        const TableShape& table = shapes_[shape];
        std::string where;
        // For a two-column identity this gives " WHERE "a" IS ?1 AND "b" IS ?2"; IS rather than =
        // lets a NULL value match NULL.
        for (std::size_t i = 0; i < table.identity.size(); ++i) {
            where += (i ? " AND " : " WHERE ") + QuotedName(table.columns[table.identity[i]].name) + " IS ?" +
                     std::to_string(i + 1);
        }
        // LIMIT 1: only existence matters.
        rows.byIdentity = std::make_unique<Statement>(database_, "SELECT 1 FROM " + QuotedName(table.table) + where +
                                                                     " LIMIT 1");
    }
    return rows.byIdentity.get();
}

bool LiveRows::RowidLive(CurrentPages& pages, CurrentPages& leaves, std::size_t shape, std::int64_t rowid,
                         std::uint32_t foundOnPage)
{
    // a live row in a leaf's range of rowids is on that leaf
    const auto range = owners_.LeafRange(foundOnPage);
    // The found page must still belong to this table now; if the rowid lies in its range, a live
    // row with that rowid can only be there.
    if (owners_.ShapeOf(foundOnPage) == shape && range && range->Holds(rowid)) {
        const auto& rowids = pages.Rowids(foundOnPage);
        // binary_search requires the page's rowids in ascending order.
        if (std::binary_search(rowids.begin(), rowids.end(), rowid)) return true;
        // Absence is final only when every cell of the page was read; otherwise the checks go on.
        if (pages.CellsWhole()) return false;
    }
    // else the leaf whose range holds it answers (an interior page keeps old copies of the
    // cells it held as a leaf, most of them live)
    if (const auto leaf = owners_.LeafHolding(shape, rowid); leaf && *leaf != foundOnPage) {
        const auto& rowids = leaves.Rowids(*leaf);
        // A partial read of the holding leaf proves nothing, so it falls through to SQLite.
        if (leaves.CellsWhole()) return std::binary_search(rowids.begin(), rowids.end(), rowid);
    }
    // Only the query takes the lock; the page checks above use the CurrentPages passed in.
    const std::lock_guard lock(queries_);
    Statement& query = ByRowid(shape);
    query.Reset();
    query.Bind(1, rowid);
    return query.Step();
}

bool LiveRows::IdentityLiveIn(std::size_t shape, const std::vector<RecordValue>& values)
{
    const TableShape& table = shapes_[shape];
    // The index answers when there is one; hashes are used only without it.
    if (Statement* byIdentity = ByIdentity(shape)) {
        byIdentity->Reset();
        for (std::size_t i = 0; i < table.identity.size(); ++i) {
            // Binds ?1..?n in the order ByIdentity wrote them.
            BindRecordValue(*byIdentity, static_cast<int>(i + 1), values[table.identity[i]]);
        }
        return byIdentity->Step();
    }
    TableRows& rows = *rows_[shape];
    const std::uint64_t hash = ValuesHash(values, table.identity);
    // Page hashes are trusted only when every leaf gave its identities whole; TakeLeafNotes sorted
    // them.
    if (rows.pagesNoted && !rows.pagesIncomplete) {
        return std::binary_search(rows.fromPages.begin(), rows.fromPages.end(), hash);
    }
    // One scan per table, run under the lock IdentityLive holds, with its hashes kept for every
    // later question.
    if (!rows.collected) {
        rows.collected = true;
        std::string select;
        for (const std::size_t position : table.identity) {
            select += (select.empty() ? "" : ", ") + QuotedName(table.columns[position].name);
        }
        Statement all(database_, "SELECT " + select + " FROM " + QuotedName(table.table));
        while (all.Step()) {
            std::uint64_t live = 0;
            for (std::size_t i = 0; i < table.identity.size(); ++i) {
                const int column = static_cast<int>(i);
                const RecordValue::Kind kind = KindOfColumn(all.Type(column));
                // only the accessor of the value's own type: others would convert it
                const std::int64_t integer = kind == RecordValue::Integer ? all.Int(column) : 0;
                const double real = kind == RecordValue::Real ? all.Real(column) : 0;
                const std::string_view bytes =
                    kind == RecordValue::Text || kind == RecordValue::Blob ? all.Text(column) : std::string_view{};
                // Hashed in identity order through HashValue, so a live row's hash equals
                // ValuesHash of a record with the same values.
                live = HashValue(live, kind, integer, real, bytes);
            }
            rows.identities.insert(live);
        }
    }
    return rows.identities.count(hash) != 0;
}

void LiveRows::NoteLeafPage(LeafNotes& notes, std::size_t shape, std::span<const std::uint8_t> page,
                            std::uint32_t pageNumber) const
{
    const TableShape& table = shapes_[shape];
    // Indexed tables, and tables without an identity, need no page hashes.
    if (table.identity.empty() || rows_[shape]->indexed) return;
    const std::size_t before = notes.identities.size();
    if (!LeafIdentities(table, page, pageNumber, notes.identities)) {
        // A failed page's partial hashes are dropped, so the end offsets of the other leaves stay
        // right.
        notes.identities.resize(before);
        notes.incomplete.push_back(shape);  // a page of the table that may hold rows unread, or no identity in the records
    }
    // Pushed on failure too: the leaf then spans an empty range but still marks the table as
    // noted. For example, 10 identities before and 4 added gives (shape, 14); a failure gives
    // (shape, 10).
    notes.leaves.emplace_back(shape, notes.identities.size());
}

void LiveRows::TakeLeafNotes(std::span<LeafNotes* const> notes)
{
    // sized first: a table's identities are copied once
    std::vector<std::size_t> sizes(shapes_.size());
    // Leaves hold running end offsets, so each leaf's count is its end minus the previous end:
    // (0,3),(1,5),(0,9) gives shape 0 seven identities and shape 1 two.
    for (const LeafNotes* taken : notes) {
        std::size_t begin = 0;
        for (const auto& [shape, end] : taken->leaves) {
            sizes[shape] += end - begin;
            begin = end;
        }
    }
    for (std::size_t shape = 0; shape < shapes_.size(); ++shape) {
        if (sizes[shape] != 0) rows_[shape]->fromPages.reserve(rows_[shape]->fromPages.size() + sizes[shape]);
    }
    for (LeafNotes* taken : notes) {
        std::size_t begin = 0;
        for (const auto& [shape, end] : taken->leaves) {
            TableRows& rows = *rows_[shape];
            // Set even for an empty span, so an incomplete table is still known as noted.
            rows.pagesNoted = true;
            rows.fromPages.insert(rows.fromPages.end(), taken->identities.begin() + static_cast<std::ptrdiff_t>(begin),
                                  taken->identities.begin() + static_cast<std::ptrdiff_t>(end));
            begin = end;
        }
        // A single incomplete leaf in any thread's notes disables page hashes for that shape.
        for (const std::size_t shape : taken->incomplete) rows_[shape]->pagesIncomplete = true;
        *taken = LeafNotes{};
    }
    // sorted for the questions, by the threads at once (a database may hold a thousand tables)
    ForEachItem(shapes_.size(), notes.size(), [&](std::size_t, std::size_t shape) {
        // Sorted so IdentityLiveIn can binary_search.
        std::sort(rows_[shape]->fromPages.begin(), rows_[shape]->fromPages.end());
    });
}

bool LiveRows::LeafIdentities(const TableShape& table, std::span<const std::uint8_t> page, std::uint32_t pageNumber,
                              std::vector<std::uint64_t>& identities) const
{
    // Page 1 begins after the 100-byte database file header.
    const auto parsed = BTreePage::Parse(page, pageNumber == 1 ? 100 : 0, image_.UsableSize());
    const bool byRowid = std::any_of(table.identity.begin(), table.identity.end(),
                                     [&](std::size_t position) { return table.columns[position].rowidAlias; });
    // A rowid-alias column holds NULL in the record, so the identity cannot be read from it; false
    // sends the table to the query.
    if (!parsed || byRowid) return false;
    // A non-leaf page holds no rows: success with nothing added.
    if (parsed->Type() != PageType::TableLeaf) return true;
    // Only the serial types up to the highest identity column are read: identity {2,5} needs 6.
    const std::size_t needed = *std::max_element(table.identity.begin(), table.identity.end()) + 1;
    std::vector<std::uint64_t> types(needed);
    RecordValue value;
    for (std::size_t i = 0; i < parsed->CellCount(); ++i) {
        const auto offset = parsed->CellOffset(i);
        const auto cell = offset ? ReadTableLeafCell(page, *offset, image_.UsableSize(), image_.UsableSize(),
                                                     scan_limits::kMaxRecoveredRecordBytes)
                                 : std::nullopt;
        if (!cell) return false;  // a row whose identity cannot be read here
        // the serial types up to the last identity column, and where their values start
        const auto local = page.subspan(cell->payloadOffset, cell->localSize);
        ByteReader header(local);
        // The header size counts its own varint.
        const std::uint64_t headerSize = ReadSqliteVarint(header);
        std::size_t stored = 0;
        while (stored < needed && header.ok() && header.Position() < headerSize) types[stored++] = ReadSqliteVarint(header);
        // A header reaching past the local bytes continues in overflow and cannot be read here.
        if (!header.ok() || headerSize > local.size()) return false;
        std::uint64_t hash = 0;
        for (const std::size_t position : table.identity) {
            value = RecordValue{};  // a column past the record's end reads as NULL
            if (position < stored) {
                std::uint64_t start = headerSize;
                std::optional<std::uint64_t> length;
                // A value starts at headerSize plus the lengths of the columns before it. For
                // header size 3 with types 1 and 19, column 1 starts at 4 and holds 3 bytes of
                // text.
                for (std::size_t column = 0; column <= position && start <= local.size(); ++column) {
                    length = SerialTypeLength(types[column]);
                    if (!length) break;
                    if (column < position) start += *length;
                }
                // A value that does not lie wholly in the local bytes (part of it in overflow)
                // makes the page incomplete.
                if (!length || start > local.size() || *length > local.size() - start ||
                    !DecodeRecordValue(types[position], local.subspan(static_cast<std::size_t>(start),
                                                                      static_cast<std::size_t>(*length)),
                                       image_.Encoding(), value)) {
                    return false;
                }
            }
            hash = HashValue(hash, value.kind, value.integer, value.real, value.bytes);
        }
        identities.push_back(hash);
    }
    return true;
}

bool LiveRows::IdentityLive(std::size_t shape, bool wholeSignature, const std::vector<RecordValue>& values)
{
    const TableShape& table = shapes_[shape];
    // A table without an identity never has a row live by identity.
    if (table.identity.empty()) return false;
    for (const std::size_t position : table.identity) {
        // Unless the whole row is the identity, a NULL identity value names no row, so the record
        // is not live.
        if (!table.wholeRow && values[position].kind == RecordValue::Null) return false;  // names no row
    }
    // Held across IdentityLiveIn: its statements and collected hashes are shared by the threads.
    const std::lock_guard lock(queries_);
    if (!wholeSignature) return IdentityLiveIn(shape, values);
    for (std::size_t other = 0; other < shapes_.size(); ++other) {
        // Includes the shape's own table, which belongs to its own group.
        if (shapes_[other].group == table.group && IdentityLiveIn(other, values)) return true;
    }
    return false;
}
