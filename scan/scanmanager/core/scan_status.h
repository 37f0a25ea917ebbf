// Outcome of reading one database: success, or why a data type was skipped.
#pragma once

#include <string>
#include <utility>

struct ScanStatus {
    enum Code {
        Ok,
        NotInBackup,     // the backup holds no such database
        MissingFromFolder,  // the manifest lists the file, but the backup folder lacks it
        Unreadable,      // the backup's file cannot be read: permission denied, an I/O error
        Refused,         // a link, FIFO or other special file, or too large: never read
        CopyFailed,      // the private copy could not be made
        NotADatabase,    // the file is no SQLite database
        Damaged,         // the integrity check failed
        UnknownSchema,   // the tables or columns the scanner needs are missing
        QueryFailed,     // a statement failed while reading
        Stopped,         // StopScan was called
    };

    Code code = Ok;
    std::string message;  // why, with the names and numbers involved

    bool ok() const { return code == Ok; }
    static ScanStatus Success() { return {}; }
    static ScanStatus Failure(Code code, std::string message) { return {code, std::move(message)}; }
};
