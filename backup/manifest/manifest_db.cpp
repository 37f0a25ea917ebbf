#include "backup/manifest/manifest_db.h"

#include <sqlite3.h>

#include <memory>

namespace {

struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

bool Prepare(sqlite3* db, const char* sql, Statement& statement, std::string& error)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        sqlite3_finalize(raw);
        return false;
    }
    statement.reset(raw);
    return true;
}

std::string_view ColumnText(sqlite3_stmt* statement, int column)
{
    if (sqlite3_column_type(statement, column) != SQLITE_TEXT) return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const int bytes = sqlite3_column_bytes(statement, column);
    return text ? std::string_view(text, static_cast<std::size_t>(bytes)) : std::string_view();
}

bool IsUnreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
}

}  // namespace

std::string SqliteFileUri(std::string_view path)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsUnreserved(byte)) {
            uri += c;
        } else {
            uri += '%';
            uri += kDigits[byte >> 4];
            uri += kDigits[byte & 0x0F];
        }
    }
    return uri;
}

ManifestDb::~ManifestDb()
{
    sqlite3_close(db_);
}

bool ManifestDb::Open(const std::string& path, std::string& error)
{
    const std::string uri = SqliteFileUri(path) + "?immutable=1";
    // One thread at a time uses the connection: no lock around every column read.
    if (sqlite3_open_v2(uri.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        error = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    // The schema comes from outside: it may not run functions with side effects.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    return true;
}

bool ManifestDb::CountFiles(int64_t& total, std::string& error)
{
    Statement statement;
    if (!Prepare(db_, "select count(*) from Files", statement, error)) return false;
    if (sqlite3_step(statement.get()) != SQLITE_ROW) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    total = sqlite3_column_int64(statement.get(), 0);
    return true;
}

bool ManifestDb::ForEachFile(const std::function<bool(const ManifestDbRow&)>& visit,
                             std::string& error)
{
    Statement statement;
    if (!Prepare(db_, "select fileID, domain, relativePath, file from Files", statement, error)) {
        return false;
    }
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) {
        ManifestDbRow row;
        row.fileId = ColumnText(statement.get(), 0);
        row.domain = ColumnText(statement.get(), 1);
        row.relativePath = ColumnText(statement.get(), 2);
        if (sqlite3_column_type(statement.get(), 3) == SQLITE_BLOB) {
            row.fileBlob = sqlite3_column_blob(statement.get(), 3);
            row.fileBlobSize = static_cast<std::size_t>(sqlite3_column_bytes(statement.get(), 3));
        }
        if (!visit(row)) return true;
    }
    if (step != SQLITE_DONE) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}
