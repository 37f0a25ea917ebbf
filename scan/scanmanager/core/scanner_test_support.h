// Test support for the scan library: temporary folders, databases built from SQL the way
// iOS writes them, and a sink that keeps what the scanners hand over.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/scoped_temp_folder.h"
#include "scan/scanmanager/core/scan_context.h"
#include "scan/scanmanager/core/scan_database.h"

using ScanTestFolder = ScopedTempFolder;

// Creates (or extends) the database with the statements; fails the test on an SQL error.
inline void ExecuteSql(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // test files need no durability: without a sync per statement they build many times faster
    sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    char* error = nullptr;
    const int status = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(status, SQLITE_OK) << message;
}

inline std::unique_ptr<ScanDatabase> OpenDatabase(const std::string& path)
{
    std::unique_ptr<ScanDatabase> database;
    const ScanStatus status = ScanDatabase::Open(path, database);
    EXPECT_TRUE(status.ok()) << status.message;
    return database;
}

class CollectingSink final : public ScanSink {
public:
    // stopAfterChains: the stop request turns on once that many chains were handed over.
    explicit CollectingSink(int stopAfterChains = -1) : stopAfterChains_(stopAfterChains) {}

    bool StopRequested() const override
    {
        return stopAfterChains_ >= 0 && static_cast<int>(chains.size()) >= stopAfterChains_;
    }
    void DeliverChain(std::uint32_t type, void* firstRecord) override { chains.push_back({type, firstRecord}); }
    void ReportProgress(std::uint32_t type, int current, int total, int accountIndex) override
    {
        progress.push_back({type, current, total, accountIndex});
    }
    void FileMissing(std::uint32_t type) override { ++missing[type]; }
    void TablesMissing(std::uint32_t type, std::string_view tables) override
    {
        missingTables[type].emplace_back(tables);
    }

    // Every record of the type's chains, in order.
    template <class Record>
    std::vector<const Record*> Records(std::uint32_t type) const
    {
        std::vector<const Record*> records;
        for (const auto& chain : chains) {
            if (chain.type != type) continue;
            for (auto* record = static_cast<const Record*>(chain.first); record; record = record->next) {
                records.push_back(record);
            }
        }
        return records;
    }

    struct Chain {
        std::uint32_t type;
        void* first;
    };
    struct Progress {
        std::uint32_t type;
        int current;
        int total;
        int accountIndex;
    };
    std::vector<Chain> chains;
    std::vector<Progress> progress;
    std::map<std::uint32_t, int> missing;  // files the folder lacks, by type
    std::map<std::uint32_t, std::vector<std::string>> missingTables;  // each report's names, by type

private:
    int stopAfterChains_;
};

// A scanner's surroundings in a test: arena, sink and contact names.
struct ScanBench {
    explicit ScanBench(int stopAfterChains = -1) : sink(stopAfterChains) {}

    RecordArena arena;
    CollectingSink sink;
    ContactNames contacts;
    ScanContext context{arena, sink, contacts};
};

inline std::string Str(const char* text) { return text ? text : ""; }

// Apple time (seconds since 2001) of a Unix time.
inline double AppleTime(std::int64_t unix) { return static_cast<double>(unix - 978307200); }
