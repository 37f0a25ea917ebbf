// SQLite connections to database files from outside the program, read the way sqlite.org
// advises for untrusted files (defensive mode, no trusted schema, no memory map, checked
// cell sizes), and guarded while they run:
//   - only objects of type "table" are read: a statement that reads a view (a view in place
//     of "Files" or "message" can be an endless recursion) is refused when it is prepared
//     (SQLITE_AUTH), and the database counts as damaged;
//   - every statement has a budget of steps and time (sqlite_limits.h) and is interrupted
//     past it, or as soon as the owner's stop flag is set.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "platform/sqlite/sqlite_limits.h"

struct QueryLimits {
    std::uint64_t steps = kMaxQuerySteps;
    std::chrono::steady_clock::duration time = kMaxQueryTime;
};

class UntrustedDatabaseGuard {
public:
    // Hardens the open connection and installs the guards; `stop`, when given, must outlive
    // the guard. The guard must outlive every statement of the connection.
    explicit UntrustedDatabaseGuard(sqlite3* db, const std::atomic<bool>* stop = nullptr, QueryLimits limits = {});
    ~UntrustedDatabaseGuard();
    UntrustedDatabaseGuard(const UntrustedDatabaseGuard&) = delete;
    UntrustedDatabaseGuard& operator=(const UntrustedDatabaseGuard&) = delete;

    // Gives the next statement a fresh budget of steps and time.
    void StartQuery();

    // Why a statement was refused or interrupted ("message is a view, not a table", "a
    // statement ran past ... steps"); empty when none was. The stop flag is not a damage:
    // it gives no reason.
    const std::string& Damage() const { return damage_; }

private:
    static int Authorize(void* guard, int action, const char* name, const char* column, const char* database,
                         const char* source);
    static int Progress(void* guard);

    sqlite3* db_;
    const std::atomic<bool>* stop_;
    const QueryLimits limits_;
    std::set<std::string> views_;  // lower-case names of the schema's views
    std::uint64_t steps_ = 0;
    std::chrono::steady_clock::time_point deadline_;
    std::string damage_;
};

// Opens the file read-only for one thread (no "-wal"/"-shm" written beside an immutable
// one). False with a reason; the connection is then closed and null.
bool OpenUntrustedDatabase(const std::string& path, bool immutable, sqlite3*& db, std::string& error);

// The type of the schema's object by that name (any letter case): "table", "view",
// "index"... ; empty when there is none or the schema cannot be read.
std::string SchemaObjectType(sqlite3* db, std::string_view name);

// True when the schema holds an object of type "table" by that name.
bool IsPlainTable(sqlite3* db, std::string_view name);

// Why a table to read is not there: "<name> is a view, not a table", "no table <name>", or
// SQLite's reason when the schema cannot be read.
std::string MissingTableReason(sqlite3* db, std::string_view name);

// PRAGMA quick_check; false with its first complaint (or the error) as the reason.
bool QuickCheck(sqlite3* db, std::string& error);
