#include "scan/scanmanager/recovery/live_rows.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>

#include "scan/scanmanager/core/scan_database.h"
#include "scan/scanmanager/core/scan_limits.h"
#include "scan/scanmanager/recovery/btree_page.h"
#include "scan/scanmanager/recovery/database_image.h"
#include "scan/scanmanager/recovery/page_owners.h"
#include "scan/scanmanager/recovery/recovered_rows.h"

namespace {

void AppendKey(std::string& key, RecordValue::Kind kind, std::int64_t integer, double real, std::string_view bytes)
{
    if (kind == RecordValue::Real && std::isfinite(real) && real == std::trunc(real) && std::fabs(real) < 9e18) {
        kind = RecordValue::Integer;
        integer = static_cast<std::int64_t>(real);
    }
    key.push_back(static_cast<char>('0' + kind));
    switch (kind) {
    case RecordValue::Integer:
        key.append(std::to_string(integer));
        break;
    case RecordValue::Real:
        key.append(std::to_string(std::bit_cast<std::uint64_t>(real)));
        break;
    case RecordValue::Text:
    case RecordValue::Blob:
        key.append(std::to_string(bytes.size())).push_back(':');
        key.append(bytes);
        break;
    default:
        break;
    }
    key.push_back(';');
}

RecordValue::Kind KindOfColumn(int type)
{
    switch (type) {
    case SQLITE_INTEGER: return RecordValue::Integer;
    case SQLITE_FLOAT: return RecordValue::Real;
    case SQLITE_TEXT: return RecordValue::Text;
    case SQLITE_BLOB: return RecordValue::Blob;
    default: return RecordValue::Null;
    }
}

std::string Upper(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

}  // namespace

std::string IdentityKey(const std::vector<RecordValue>& values, const std::vector<std::size_t>& positions)
{
    std::string key;
    for (const std::size_t position : positions) {
        if (position >= values.size()) return {};
        const RecordValue& value = values[position];
        AppendKey(key, value.kind, value.integer, value.real, value.bytes);
    }
    return key;
}

struct LiveRows::TableRows {
    std::unique_ptr<Statement> byRowid;
    bool identityLookedAt = false;
    std::unique_ptr<Statement> byIdentity;  // when an index leads with the identity
    bool collected = false;
    std::unordered_set<std::string> identities;  // else every live row's, collected once
};

LiveRows::LiveRows(ScanDatabase& database, DatabaseImage& image, const std::vector<TableShape>& shapes,
                   const PageOwners& owners)
    : database_(database), image_(image), shapes_(shapes), owners_(owners)
{
    rows_.resize(shapes.size());
}

LiveRows::~LiveRows() = default;

LiveRows::TableRows& LiveRows::Rows(std::size_t shape)
{
    if (!rows_[shape]) rows_[shape] = std::make_unique<TableRows>();
    return *rows_[shape];
}

Statement& LiveRows::ByRowid(std::size_t shape)
{
    TableRows& rows = Rows(shape);
    if (!rows.byRowid) {
        rows.byRowid = std::make_unique<Statement>(
            database_, "SELECT 1 FROM " + QuotedName(shapes_[shape].table) + " WHERE _rowid_ = ?1");
    }
    return *rows.byRowid;
}

Statement* LiveRows::ByIdentity(std::size_t shape)
{
    TableRows& rows = Rows(shape);
    if (rows.identityLookedAt) return rows.byIdentity.get();
    rows.identityLookedAt = true;
    const TableShape& table = shapes_[shape];
    if (!indexedLoaded_) {
        // the first column of every index of every table, in one query
        indexedLoaded_ = true;
        Statement indexes(database_, "SELECT m.name, i.name FROM sqlite_master m, pragma_index_list(m.name) l,"
                                     " pragma_index_info(l.name) i WHERE m.type = 'table' AND i.seqno = 0");
        while (indexes.Step()) indexed_.insert(Upper(indexes.Text(0)) + "." + Upper(indexes.Text(1)));
    }
    if (!indexed_.count(Upper(table.table) + "." + Upper(table.columns[table.identity[0]].name))) return nullptr;
    std::string where;
    for (std::size_t i = 0; i < table.identity.size(); ++i) {
        where += (i ? " AND " : " WHERE ") + QuotedName(table.columns[table.identity[i]].name) + " IS ?" +
                 std::to_string(i + 1);
    }
    rows.byIdentity = std::make_unique<Statement>(database_, "SELECT 1 FROM " + QuotedName(table.table) + where +
                                                                 " LIMIT 1");
    return rows.byIdentity.get();
}

const std::vector<std::int64_t>& LiveRows::RowidsOnPage(std::uint32_t page)
{
    if (page == cachedPage_) return cachedRowids_;
    cachedPage_ = page;
    cachedRowids_.clear();
    if (!image_.ReadCurrent(page, pageBuffer_)) return cachedRowids_;
    const auto parsed = BTreePage::Parse(pageBuffer_, page == 1 ? 100 : 0, image_.UsableSize());
    if (!parsed || parsed->Type() != PageType::TableLeaf) return cachedRowids_;
    for (std::size_t i = 0; i < parsed->CellCount(); ++i) {
        const auto offset = parsed->CellOffset(i);
        if (!offset) continue;
        const auto cell = ReadTableLeafCell(pageBuffer_, *offset, image_.UsableSize(), image_.UsableSize(),
                                            scan_limits::kMaxRecoveredRecordBytes);
        if (cell) cachedRowids_.push_back(cell->rowid);
    }
    std::sort(cachedRowids_.begin(), cachedRowids_.end());
    return cachedRowids_;
}

bool LiveRows::RowidLive(std::size_t shape, std::int64_t rowid, std::uint32_t foundOnPage)
{
    if (owners_.ShapeOf(foundOnPage) == shape) {
        const auto& rowids = RowidsOnPage(foundOnPage);
        if (std::binary_search(rowids.begin(), rowids.end(), rowid)) return true;
    }
    Statement& query = ByRowid(shape);
    query.Reset();
    query.Bind(1, rowid);
    return query.Step();
}

bool LiveRows::IdentityLiveIn(std::size_t shape, const std::vector<RecordValue>& values)
{
    const TableShape& table = shapes_[shape];
    if (Statement* byIdentity = ByIdentity(shape)) {
        byIdentity->Reset();
        for (std::size_t i = 0; i < table.identity.size(); ++i) {
            BindRecordValue(*byIdentity, static_cast<int>(i + 1), values[table.identity[i]]);
        }
        return byIdentity->Step();
    }
    TableRows& rows = Rows(shape);
    if (!rows.collected) {
        rows.collected = true;
        std::string select;
        for (const std::size_t position : table.identity) {
            select += (select.empty() ? "" : ", ") + QuotedName(table.columns[position].name);
        }
        Statement all(database_, "SELECT " + select + " FROM " + QuotedName(table.table));
        while (all.Step()) {
            std::string key;
            for (std::size_t i = 0; i < table.identity.size(); ++i) {
                const int column = static_cast<int>(i);
                const RecordValue::Kind kind = KindOfColumn(all.Type(column));
                // only the accessor of the value's own type: others would convert it
                const std::int64_t integer = kind == RecordValue::Integer ? all.Int(column) : 0;
                const double real = kind == RecordValue::Real ? all.Real(column) : 0;
                const std::string_view bytes =
                    kind == RecordValue::Text || kind == RecordValue::Blob ? all.Text(column) : std::string_view{};
                AppendKey(key, kind, integer, real, bytes);
            }
            rows.identities.insert(std::move(key));
        }
    }
    return rows.identities.count(IdentityKey(values, table.identity)) != 0;
}

bool LiveRows::IdentityLive(std::size_t shape, bool wholeSignature, const std::vector<RecordValue>& values)
{
    const TableShape& table = shapes_[shape];
    if (table.identity.empty()) return false;
    for (const std::size_t position : table.identity) {
        if (values[position].kind == RecordValue::Null) return false;  // names no row
    }
    if (!wholeSignature) return IdentityLiveIn(shape, values);
    for (std::size_t other = 0; other < shapes_.size(); ++other) {
        if (shapes_[other].group == table.group && IdentityLiveIn(other, values)) return true;
    }
    return false;
}
