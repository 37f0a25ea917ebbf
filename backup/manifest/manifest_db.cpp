/*
 * Reads the "Files" table of Manifest.db through a connection opened by OpenUntrustedDatabase and
 * watched by an UntrustedDatabaseGuard built on that handle and the stop flag. CountFiles and
 * ForEachFile call the guard's StartQuery before preparing, so they need an Open that got past
 * OpenUntrustedDatabase, since guard_ is made only then. Failures come back through LastError,
 * which prefers the guard's damage text over SQLite's message. Statement finalizes each prepared
 * statement on every return path.
 */
#include "backup/manifest/manifest_db.h"

#include <sqlite3.h>

#include <memory>

#include "platform/sqlite/untrusted_database.h"

namespace {

struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// A column reads as text only when its storage type is TEXT, so NULL, integer and blob values come
// back empty instead of being converted; the view points into SQLite's buffer and lasts until the
// next step or finalize.
std::string_view ColumnText(sqlite3_stmt* statement, int column)
{
    if (sqlite3_column_type(statement, column) != SQLITE_TEXT) return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const int bytes = sqlite3_column_bytes(statement, column);
    return text ? std::string_view(text, static_cast<std::size_t>(bytes)) : std::string_view();
}

}  // namespace

ManifestDb::ManifestDb(const std::atomic<bool>* stop) : stop_(stop) {}

ManifestDb::~ManifestDb()
{
    // The guard was built on db_, so it goes before the connection it watches is closed.
    guard_.reset();
    sqlite3_close(db_);
}

std::string ManifestDb::LastError() const
{
    // A refused or stopped statement also sets an SQLite error; the guard's reason is given first
    // because it names the cause.
    if (guard_ && !guard_->Damage().empty()) return guard_->Damage();
    return sqlite3_errmsg(db_);
}

bool ManifestDb::Open(const std::string& path, std::string& error)
{
    if (!OpenUntrustedDatabase(path, true, db_, error)) return false;
    guard_ = std::make_unique<UntrustedDatabaseGuard>(db_, stop_);
    if (IsPlainTable(db_, "Files")) return true;
    error = MissingTableReason(db_, "Files");
    return false;
}

bool ManifestDb::CountFiles(int64_t& total, std::string& error)
{
    guard_->StartQuery();
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_, "select count(*) from Files", -1, &raw, nullptr) != SQLITE_OK) {
        // raw may be null after a failed prepare; finalizing null does nothing.
        sqlite3_finalize(raw);
        error = LastError();
        return false;
    }
    const Statement statement(raw);
    if (sqlite3_step(raw) != SQLITE_ROW) {
        error = LastError();
        return false;
    }
    total = sqlite3_column_int64(raw, 0);
    return true;
}

bool ManifestDb::ForEachFile(const std::function<bool(const ManifestDbRow&)>& visit, std::string& error)
{
    guard_->StartQuery();
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_, "select fileID, domain, relativePath, file from Files", -1, &raw, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(raw);
        error = LastError();
        return false;
    }
    const Statement statement(raw);
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(raw)) == SQLITE_ROW) {
        ManifestDbRow row;
        row.fileId = ColumnText(raw, 0);
        row.domain = ColumnText(raw, 1);
        row.relativePath = ColumnText(raw, 2);
        if (sqlite3_column_type(raw, 3) == SQLITE_BLOB) {
            row.fileBlob = sqlite3_column_blob(raw, 3);
            row.fileBlobSize = static_cast<std::size_t>(sqlite3_column_bytes(raw, 3));
        }
        // A visitor that stops early is not an error: the walk reports success.
        if (!visit(row)) return true;
    }
    // Anything but SQLITE_DONE, such as an interrupt from the guard or a corrupt page, ends the
    // walk with a reason even after rows were visited.
    if (step != SQLITE_DONE) {
        error = LastError();
        return false;
    }
    return true;
}
