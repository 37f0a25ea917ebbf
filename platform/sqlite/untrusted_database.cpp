/*
 * Hardens an open SQLite connection and guards the statements run on it. UntrustedDatabaseGuard
 * records the schema's view names once and installs an authorizer that refuses any statement
 * reading one of them. It also installs a progress handler that interrupts a statement past its
 * step or time budget, or when the stop flag is set. damage_ is shared by both callbacks and
 * records why a statement was refused or stopped. StartQuery must be called before each statement
 * to reset the budget. The free functions open files read-only through SqliteFileUri and inspect
 * the schema.
 */
#include "platform/sqlite/untrusted_database.h"

#include <cctype>
#include <memory>

#include "platform/sqlite/sqlite_file_uri.h"

namespace {

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementHolder = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

std::string LowerAscii(std::string_view text)
{
    std::string lower(text);
    // tolower gets the byte as unsigned char, because a negative char value would be out of its
    // allowed range.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

StatementHolder Prepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        // A failed prepare can still leave a statement behind. Finalizing null does nothing.
        sqlite3_finalize(raw);
        return nullptr;
    }
    return StatementHolder(raw);
}

}  // namespace

UntrustedDatabaseGuard::UntrustedDatabaseGuard(sqlite3* db, const std::atomic<bool>* stop, QueryLimits limits)
    : db_(db), stop_(stop), limits_(limits)
{
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    // Checks cell sizes while reading pages, and turns off memory mapping of the file.
    sqlite3_exec(db_, "PRAGMA cell_size_check=ON; PRAGMA mmap_size=0;", nullptr, nullptr, nullptr);
    // Sets the deadline before the progress handler can first run, so the view lookup below
    // already has a budget.
    StartQuery();
    sqlite3_progress_handler(db_, kQueryProgressInterval, &UntrustedDatabaseGuard::Progress, this);
    // The set is filled once, here. A view created later on this connection is not in it.
    if (const StatementHolder views = Prepare(db_, "SELECT name FROM sqlite_master WHERE type = 'view'")) {
        while (sqlite3_step(views.get()) == SQLITE_ROW) {
            if (const auto* name = sqlite3_column_text(views.get(), 0)) views_.insert(LowerAscii(reinterpret_cast<const char*>(name)));
        }
    }
    sqlite3_set_authorizer(db_, &UntrustedDatabaseGuard::Authorize, this);
}

UntrustedDatabaseGuard::~UntrustedDatabaseGuard()
{
    // Detaches both callbacks, which hold this guard's address, before the guard is gone.
    sqlite3_set_authorizer(db_, nullptr, nullptr);
    sqlite3_progress_handler(db_, 0, nullptr, nullptr);
}

void UntrustedDatabaseGuard::StartQuery()
{
    steps_ = 0;
    deadline_ = std::chrono::steady_clock::now() + limits_.time;
}

int UntrustedDatabaseGuard::Authorize(void* guard, int action, const char* name, const char*, const char*,
                                      const char* source)
{
    auto& self = *static_cast<UntrustedDatabaseGuard*>(guard);
    // With no views in the schema, every action is allowed.
    if (self.views_.empty()) return SQLITE_OK;
    // A read of a view names it, and what the view reads in turn names it as its source.
    const char* view = nullptr;
    // SQLite passes the innermost view or trigger as the last argument. A column read inside a
    // view therefore names that view.
    if (source && self.views_.count(LowerAscii(source))) view = source;
    if (!view && action == SQLITE_READ && name && self.views_.count(LowerAscii(name))) view = name;
    if (!view) return SQLITE_OK;
    // Only the first refused view is recorded, so the reason names the view the statement asked
    // for.
    if (self.damage_.empty()) self.damage_ = std::string(view) + " is a view, not a table";
    // Denying makes sqlite3_prepare_v2 fail with SQLITE_AUTH, so the statement never runs.
    return SQLITE_DENY;
}

int UntrustedDatabaseGuard::Progress(void* guard)
{
    auto& self = *static_cast<UntrustedDatabaseGuard*>(guard);
    // Interrupts without recording damage, so Damage() stays empty after a stop.
    if (self.stop_ && self.stop_->load(std::memory_order_relaxed)) return 1;
    // Steps are counted in whole intervals. With a limit of 1,000,000 and an interval of 10,000,
    // the 101st call reaches 1,010,000 and interrupts.
    self.steps_ += kQueryProgressInterval;
    if (self.steps_ > self.limits_.steps) {
        self.damage_ = "a statement ran past " + std::to_string(self.limits_.steps) + " steps";
        return 1;
    }
    if (std::chrono::steady_clock::now() > self.deadline_) {
        self.damage_ = "a statement ran past " +
                       std::to_string(std::chrono::duration_cast<std::chrono::seconds>(self.limits_.time).count()) +
                       " seconds";
        return 1;
    }
    return 0;
}

bool OpenUntrustedDatabase(const std::string& path, bool immutable, sqlite3*& db, std::string& error)
{
    db = nullptr;
    // The path's own "?" is percent-encoded, so the appended "?immutable=1" is the URI's only
    // query.
    const std::string uri = SqliteFileUri(path) + (immutable ? "?immutable=1" : "");
    // One thread at a time uses the connection: no lock around every column read.
    if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr) ==
        SQLITE_OK) {
        return true;
    }
    // A failed open can still return a handle that carries the message. The handle is closed
    // either way.
    error = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    db = nullptr;
    return false;
}

std::string SchemaObjectType(sqlite3* db, std::string_view name)
{
    // Only the first matching row is read, and names are compared in any letter case.
    const StatementHolder query = Prepare(db, "SELECT type FROM sqlite_master WHERE name = ?1 COLLATE NOCASE");
    if (!query) return {};
    // SQLITE_TRANSIENT makes SQLite copy the text, because the view is not null-terminated and may
    // not outlive the statement.
    sqlite3_bind_text(query.get(), 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(query.get()) != SQLITE_ROW) return {};
    const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(query.get(), 0));
    return type ? type : "";
}

bool IsPlainTable(sqlite3* db, std::string_view name)
{
    return SchemaObjectType(db, name) == "table";
}

std::string MissingTableReason(sqlite3* db, std::string_view name)
{
    const std::string type = SchemaObjectType(db, name);
    if (!type.empty()) return std::string(name) + " is a " + type + ", not a table";
    const int code = sqlite3_errcode(db);
    // An empty type can also mean the schema lookup itself failed. The connection's last error
    // code tells that case apart from a real "no table".
    if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW) return sqlite3_errmsg(db);
    return "no table " + std::string(name);
}

bool QuickCheck(sqlite3* db, std::string& error)
{
    // Stops the check after the first problem found, so the row holds one complaint or "ok".
    const StatementHolder check = Prepare(db, "PRAGMA quick_check(1)");
    if (!check) {
        error = sqlite3_errmsg(db);
        return false;
    }
    const int step = sqlite3_step(check.get());
    if (step != SQLITE_ROW) {
        error = sqlite3_errmsg(db);
        return false;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
    if (text && std::string_view(text) == "ok") return true;
    error = text ? text : "no answer";
    return false;
}
