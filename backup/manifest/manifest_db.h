// The SQLite side of "Manifest.db": the rows of its "Files" table, read without changing
// anything in or beside the backup, with SQLite's rules for untrusted files: "Files" must be
// a table (a view in its place is damage), and every statement runs on a budget of steps
// and time and stops with the parse's stop flag (platform/sqlite).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
class UntrustedDatabaseGuard;

// One row of "Files". A column that is not of the expected type reads as empty.
struct ManifestDbRow {
    std::string_view fileId;
    std::string_view domain;
    std::string_view relativePath;
    const void* fileBlob = nullptr;
    std::size_t fileBlobSize = 0;
};

// Used by one thread at a time.
class ManifestDb {
public:
    // `stop`, when given, interrupts a running statement once set; it must outlive the reader.
    explicit ManifestDb(const std::atomic<bool>* stop = nullptr);
    ManifestDb(const ManifestDb&) = delete;
    ManifestDb& operator=(const ManifestDb&) = delete;
    ~ManifestDb();

    // Opens the database read-only as an immutable file: no journal roll-back, no WAL
    // checkpoint, and no "-wal" or "-shm" file created beside it. Then checks that "Files"
    // is a table. false with a reason.
    bool Open(const std::string& path, std::string& error);

    // The number of rows of "Files"; false with a reason when it cannot be counted.
    bool CountFiles(int64_t& total, std::string& error);

    // Calls visit for each row in table order until it returns false. The row's texts and
    // blob are valid during the call only. false with a reason when the query fails.
    bool ForEachFile(const std::function<bool(const ManifestDbRow&)>& visit, std::string& error);

private:
    // The reason of a failed statement: the guard's when it refused or stopped one.
    std::string LastError() const;

    const std::atomic<bool>* stop_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<UntrustedDatabaseGuard> guard_;
};
