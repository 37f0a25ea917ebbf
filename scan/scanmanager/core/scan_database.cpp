/*
 * Wraps one read-only SQLite connection and the statements run on it. Open makes the connection,
 * attaches the guard and proves the file with a quick check before handing it out. Each Statement
 * asks its database for a fresh budget as it is prepared, and keeps its first error so that later
 * steps return false. The schema probes feed HasColumns and CoalesceColumns, which emit only the
 * listed names that the probed set contains.
 */
#include "scan/scanmanager/core/scan_database.h"

#include <cctype>

#include "platform/sqlite/untrusted_database.h"

ScanStatus ScanDatabase::Open(const std::string& path, std::unique_ptr<ScanDatabase>& database,
                              const std::atomic<bool>* stop)
{
    // Cleared first, so on any failure the caller holds no database.
    database.reset();
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    // Wrapped even when opening failed: SQLite normally still returns a handle whose message
    // LastError reads, and the destructor closes it.
    std::unique_ptr<ScanDatabase> candidate(new ScanDatabase(db));
    if (opened != SQLITE_OK) {
        return ScanStatus::Failure(ScanStatus::NotADatabase, "cannot open: " + candidate->LastError());
    }
    // sqlite.org's advice for files from elsewhere (no schema tricks, no memory maps,
    // checked cell sizes), views refused, statements on a budget; and a quick check before
    // anything is read.
    candidate->guard_ = std::make_unique<UntrustedDatabaseGuard>(db, stop);
    // Preparing this statement also starts the guard's first budget.
    Statement check(*candidate, "PRAGMA quick_check(1)");
    if (!check.ok()) {
        const int code = sqlite3_errcode(db);
        // SQLITE_NOTADB at prepare means the file is not a database; any other prepare error
        // counts as damage.
        return ScanStatus::Failure(code == SQLITE_NOTADB ? ScanStatus::NotADatabase : ScanStatus::Damaged,
                                   "quick_check: " + check.Error());
    }
    // quick_check(1) returns one row: "ok" for a sound file, otherwise the first problem found,
    // which becomes the message. A failed step gives the step's error instead.
    if (!check.Step() || check.Text(0) != "ok") {
        return ScanStatus::Failure(ScanStatus::Damaged,
                                   "quick_check: " + (check.ok() ? std::string(check.Text(0)) : check.Error()));
    }
    database = std::move(candidate);
    return ScanStatus::Success();
}

ScanDatabase::ScanDatabase(sqlite3* db) : db_(db) {}

std::string ScanDatabase::FilePath() const
{
    const char* path = sqlite3_db_filename(db_, "main");
    return path ? path : "";
}

ScanDatabase::~ScanDatabase()
{
    // The guard goes before the connection it watches is closed.
    guard_.reset();
    sqlite3_close_v2(db_);
}

bool ScanDatabase::HasTable(std::string_view table) { return IsPlainTable(db_, table); }

void ScanDatabase::StartQuery()
{
    if (guard_) guard_->StartQuery();
}

std::string ScanDatabase::Damage() const { return guard_ ? guard_->Damage() : std::string(); }

std::set<std::string> ScanDatabase::Columns(std::string_view table)
{
    std::set<std::string> columns;
    Statement query(*this, "SELECT name FROM pragma_table_info(?1)");
    query.Bind(1, table);
    while (query.Step()) columns.emplace(query.Text(0));
    return columns;
}

std::vector<std::string> ScanDatabase::MissingTables(std::initializer_list<const char*> tables)
{
    // Both sides are folded to lower case so that table names match in any letter case.
    const auto lower = [](std::string_view name) {
        std::string folded(name);
        for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return folded;
    };
    // The schema is read once per database; later calls reuse the set, so tables created after the
    // first call go unseen.
    if (!schemaNames_) {
        schemaNames_.emplace();
        Statement names(*this, "SELECT name FROM sqlite_master WHERE type IN ('table', 'view')");
        while (names.Step()) schemaNames_->insert(lower(names.Text(0)));
    }
    std::vector<std::string> missing;
    for (const char* table : tables) {
        // Missing names are returned as the caller spelled them, not folded.
        if (!schemaNames_->count(lower(table))) missing.emplace_back(table);
    }
    return missing;
}

Statement::Statement(ScanDatabase& database, const std::string& sql) : db_(database.Handle())
{
    // The budget starts before prepare, so preparing runs under it too.
    database.StartQuery();
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &statement_, nullptr) != SQLITE_OK) {
        // The first error is kept in failed_, so ok() is false and every Step returns false for a
        // statement that did not prepare.
        failed_ = sqlite3_errmsg(db_);
        sqlite3_finalize(statement_);
        statement_ = nullptr;
    }
}

Statement::~Statement() { sqlite3_finalize(statement_); }

void Statement::Bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's view may end right after Bind.
    if (statement_) sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void Statement::Bind(int index, std::int64_t value)
{
    if (statement_) sqlite3_bind_int64(statement_, index, value);
}

void Statement::Bind(int index, double value)
{
    if (statement_) sqlite3_bind_double(statement_, index, value);
}

void Statement::BindBlob(int index, std::span<const std::uint8_t> bytes)
{
    if (!statement_) return;
    sqlite3_bind_blob(statement_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

void Statement::BindNull(int index)
{
    if (statement_) sqlite3_bind_null(statement_, index);
}

void Statement::Reset()
{
    if (!statement_) return;
    sqlite3_reset(statement_);
    // Clearing the error lets Step run again after a failed step.
    failed_.clear();
}

bool Statement::Step()
{
    // Once a step has failed, Step stays false until Reset, so a row loop ends and ok() reports
    // the first error.
    if (!statement_ || !failed_.empty()) return false;
    const int status = sqlite3_step(statement_);
    if (status == SQLITE_ROW) return true;
    // SQLITE_DONE leaves failed_ empty, which ok() reads as a clean end.
    if (status != SQLITE_DONE) failed_ = sqlite3_errmsg(db_);
    return false;
}

bool Statement::IsNull(int column) { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

int Statement::Type(int column) { return sqlite3_column_type(statement_, column); }

std::int64_t Statement::Int(int column) { return sqlite3_column_int64(statement_, column); }

double Statement::Real(int column) { return sqlite3_column_double(statement_, column); }

std::string_view Statement::Text(int column)
{
    // column_blob returns the stored bytes of text and blob alike, so BLOB columns holding text
    // read the same. It is called before column_bytes, in the order SQLite advises.
    const auto* bytes = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    // NULL and zero-length values both give an empty view.
    if (!bytes || size <= 0) return {};
    return {static_cast<const char*>(bytes), static_cast<std::size_t>(size)};
}

std::span<const std::uint8_t> Statement::Blob(int column)
{
    const auto* bytes = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    if (!bytes || size <= 0) return {};
    return {static_cast<const std::uint8_t*>(bytes), static_cast<std::size_t>(size)};
}

bool HasColumns(const std::set<std::string>& columns, std::initializer_list<const char*> needed)
{
    for (const char* column : needed) {
        if (!columns.count(column)) return false;
    }
    return true;
}

std::string CoalesceColumns(const std::set<std::string>& columns, const std::string& prefix,
                            std::initializer_list<const char*> names)
{
    std::string present;
    int count = 0;
    for (const char* name : names) {
        if (!columns.count(name)) continue;
        // Example: columns {a, c}, prefix "m" and names a, b, c give "COALESCE(m.a, m.c)"; with
        // only a present the result is "m.a", with no COALESCE around one argument.
        present += (count++ ? ", " : "") + prefix + "." + name;
    }
    if (count == 0) return "NULL";
    return count == 1 ? present : "COALESCE(" + present + ")";
}
