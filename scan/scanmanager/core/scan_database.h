// A database of the backup, opened read-only from its private copy with SQLite's rules for
// untrusted files, and the prepared statements the scanners read it with. Table and column
// names are probed, never built from data; values from data are only ever bound. Only
// tables are read (a view in a table's place is refused as damage) and every statement
// runs on a budget of steps and time (platform/sqlite).
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scan/scanmanager/core/scan_status.h"

class UntrustedDatabaseGuard;

class ScanDatabase {
public:
    // Opens the file read-only, hardens and guards the connection and runs the quick
    // integrity check. `stop`, when given, interrupts a running statement once set; it
    // must outlive the database.
    static ScanStatus Open(const std::string& path, std::unique_ptr<ScanDatabase>& database,
                           const std::atomic<bool>* stop = nullptr);

    ~ScanDatabase();
    ScanDatabase(const ScanDatabase&) = delete;
    ScanDatabase& operator=(const ScanDatabase&) = delete;

    // True for a table of that name (a view is no table).
    bool HasTable(std::string_view table);
    // The column names of a table; empty when it does not exist.
    std::set<std::string> Columns(std::string_view table);
    // Those of the listed tables that the schema lacks (no table or view of that name, in
    // any letter case); the schema is read once per database.
    std::vector<std::string> MissingTables(std::initializer_list<const char*> tables);

    sqlite3* Handle() { return db_; }
    // The file the connection reads (the private copy).
    std::string FilePath() const;
    std::string LastError() const { return sqlite3_errmsg(db_); }
    // Gives the next statement its budget (Statement does this).
    void StartQuery();
    // Why a statement was refused or stopped as damage ("handle is a view, not a table");
    // empty when none was.
    std::string Damage() const;

private:
    explicit ScanDatabase(sqlite3* db);
    sqlite3* db_;
    std::unique_ptr<UntrustedDatabaseGuard> guard_;
    std::optional<std::set<std::string>> schemaNames_;  // lower case, read at the first MissingTables
};

class Statement {
public:
    Statement(ScanDatabase& database, const std::string& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // False when the statement did not prepare or a step failed; Error() says why.
    bool ok() const { return failed_.empty(); }
    const std::string& Error() const { return failed_; }

    void Bind(int index, std::string_view text);
    void Bind(int index, std::int64_t value);
    void Bind(int index, double value);
    void BindBlob(int index, std::span<const std::uint8_t> bytes);
    void BindNull(int index);
    // Clears the bindings' results so the statement runs again with new ones.
    void Reset();
    // Moves to the next row; false at the end or on an error (see ok()).
    bool Step();

    bool IsNull(int column);
    // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
    int Type(int column);
    std::int64_t Int(int column);
    double Real(int column);
    // Text, or the bytes of a blob read as text (some columns declared BLOB hold text);
    // empty for NULL. Valid until the next step.
    std::string_view Text(int column);
    std::span<const std::uint8_t> Blob(int column);

private:
    sqlite3_stmt* statement_ = nullptr;
    sqlite3* db_;
    std::string failed_;
};

// True when every listed column is present.
bool HasColumns(const std::set<std::string>& columns, std::initializer_list<const char*> needed);

// COALESCE of those of the listed columns the table has, in the listed order ("NULL" when
// it has none of them): one query for the schemas whose column names moved.
std::string CoalesceColumns(const std::set<std::string>& columns, const std::string& prefix,
                            std::initializer_list<const char*> names);
