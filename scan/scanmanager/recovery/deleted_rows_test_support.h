// Test support: databases written the way a phone leaves deleted rows behind. Debian's
// SQLite is built to zero deleted content (secure_delete on), which iOS does not do, so the
// writer turns it off; and the last connection to close a database in WAL mode would
// checkpoint and remove the -wal, so the writer keeps it.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "scan/scanmanager/core/scanner_test_support.h"
#include "scan/scanmanager/recovery/deleted_rows.h"

class DeletingWriter {
public:
    explicit DeletingWriter(const std::string& path, bool secureDelete = false)
    {
        EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        Exec(std::string("PRAGMA synchronous=OFF; PRAGMA secure_delete=") + (secureDelete ? "ON" : "OFF"));
    }
    ~DeletingWriter() { sqlite3_close(db_); }
    DeletingWriter(const DeletingWriter&) = delete;
    DeletingWriter& operator=(const DeletingWriter&) = delete;

    void Exec(const std::string& sql)
    {
        char* error = nullptr;
        const int status = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
        EXPECT_EQ(status, SQLITE_OK) << (error ? error : "") << " in " << sql.substr(0, 200);
        sqlite3_free(error);
    }
    // Copies every committed frame into the file; the log is kept for the next writes,
    // which start it over and leave the older frames behind them.
    void Checkpoint() { Exec("PRAGMA wal_checkpoint(PASSIVE)"); }

private:
    sqlite3* db_ = nullptr;
};

// Recovers the targets from the database at path, opened the way the scan opens its copies.
inline DeletedRows Recover(const std::string& path, std::vector<RecoveryTarget> targets)
{
    DeletedRows rows;
    auto database = OpenDatabase(path);
    if (!database) return rows;
    ScanBench bench;
    const ScanStatus status = RecoverDeletedRows(*database, targets, bench.context, rows);
    EXPECT_TRUE(status.ok()) << status.message;
    return rows;
}
