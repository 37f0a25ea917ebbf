// The SQLite side of "Manifest.db": the rows of its "Files" table, read without changing
// anything in or beside the backup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct sqlite3;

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
    ManifestDb() = default;
    ManifestDb(const ManifestDb&) = delete;
    ManifestDb& operator=(const ManifestDb&) = delete;
    ~ManifestDb();

    // Opens the database read-only as an immutable file: no journal roll-back, no WAL
    // checkpoint, and no "-wal" or "-shm" file created beside it. false with a reason.
    bool Open(const std::string& path, std::string& error);

    // The number of rows of "Files"; false with a reason when it cannot be counted.
    bool CountFiles(int64_t& total, std::string& error);

    // Calls visit for each row in table order until it returns false. The row's texts and
    // blob are valid during the call only. false with a reason when the query fails.
    bool ForEachFile(const std::function<bool(const ManifestDbRow&)>& visit, std::string& error);

private:
    sqlite3* db_ = nullptr;
};

// "file:" URI of the path with every byte outside the unreserved set percent-encoded, so
// that "?", "#" and "%" in folder names stay part of the path.
std::string SqliteFileUri(std::string_view path);
