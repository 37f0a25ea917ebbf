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

// The tables of an iOS 10 sms.db that hold messages and their conversations, as iOS creates
// them.
inline constexpr const char* kIos10SmsTables = R"(
CREATE TABLE handle (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, id TEXT NOT NULL, country TEXT,
  service TEXT NOT NULL, uncanonicalized_id TEXT, UNIQUE (id, service));
CREATE TABLE chat (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, style INTEGER,
  state INTEGER, account_id TEXT, properties BLOB, chat_identifier TEXT, service_name TEXT, room_name TEXT,
  account_login TEXT, is_archived INTEGER DEFAULT 0, last_addressed_handle TEXT, display_name TEXT,
  group_id TEXT, is_filtered INTEGER DEFAULT 0, successful_query INTEGER);
CREATE TABLE chat_handle_join (chat_id INTEGER REFERENCES chat (ROWID) ON DELETE CASCADE,
  handle_id INTEGER REFERENCES handle (ROWID) ON DELETE CASCADE, UNIQUE(chat_id, handle_id));
CREATE TABLE chat_message_join (chat_id INTEGER REFERENCES chat (ROWID) ON DELETE CASCADE,
  message_id INTEGER REFERENCES message (ROWID) ON DELETE CASCADE, PRIMARY KEY (chat_id, message_id));
CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, text TEXT,
  replace INTEGER DEFAULT 0, service_center TEXT, handle_id INTEGER DEFAULT 0, subject TEXT, country TEXT,
  attributedBody BLOB, version INTEGER DEFAULT 0, type INTEGER DEFAULT 0, service TEXT, account TEXT,
  account_guid TEXT, error INTEGER DEFAULT 0, date INTEGER, date_read INTEGER, date_delivered INTEGER,
  is_delivered INTEGER DEFAULT 0, is_finished INTEGER DEFAULT 0, is_emote INTEGER DEFAULT 0,
  is_from_me INTEGER DEFAULT 0, is_empty INTEGER DEFAULT 0, is_delayed INTEGER DEFAULT 0,
  is_auto_reply INTEGER DEFAULT 0, is_prepared INTEGER DEFAULT 0, is_read INTEGER DEFAULT 0,
  is_system_message INTEGER DEFAULT 0, is_sent INTEGER DEFAULT 0, has_dd_results INTEGER DEFAULT 0,
  is_service_message INTEGER DEFAULT 0, is_forward INTEGER DEFAULT 0, was_downgraded INTEGER DEFAULT 0,
  is_archive INTEGER DEFAULT 0, cache_has_attachments INTEGER DEFAULT 0, cache_roomnames TEXT,
  was_data_detected INTEGER DEFAULT 0, was_deduplicated INTEGER DEFAULT 0, is_audio_message INTEGER DEFAULT 0,
  is_played INTEGER DEFAULT 0, date_played INTEGER, item_type INTEGER DEFAULT 0, other_handle INTEGER DEFAULT 0,
  group_title TEXT, group_action_type INTEGER DEFAULT 0, share_status INTEGER DEFAULT 0,
  share_direction INTEGER DEFAULT 0, is_expirable INTEGER DEFAULT 0, expire_state INTEGER DEFAULT 0,
  message_action_type INTEGER DEFAULT 0, message_source INTEGER DEFAULT 0,
  associated_message_guid STRING DEFAULT NULL, associated_message_type INTEGER DEFAULT 0,
  balloon_bundle_id STRING DEFAULT NULL, payload_data BLOB, expressive_send_style_id STRING DEFAULT NULL,
  associated_message_range_location INTEGER DEFAULT 0, associated_message_range_length INTEGER DEFAULT 0,
  time_expressive_send_played INTEGER DEFAULT 0, message_summary_info BLOB DEFAULT NULL);
)";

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
