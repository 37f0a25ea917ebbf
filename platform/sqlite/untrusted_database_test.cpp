// Guards on databases from outside: a view in place of a table is refused before it runs
// (an endless recursive view included), statements stop at their budget of steps or time
// or at the owner's stop flag, and damage is told from a clean read.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sqlite/untrusted_database.h"
#include "platform/testing/scoped_temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kEndless = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c";

class UntrustedDatabaseTest : public testing::Test {
protected:
    void SetUp() override
    {
        path_ = folder_ + "/Manifest.db";
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
        std::string rows = "BEGIN;";
        for (int i = 0; i < 2000; ++i) rows += "INSERT INTO message VALUES (" + std::to_string(i) + ", 'text');";
        rows += "COMMIT;";
        ASSERT_EQ(sqlite3_exec(db,
                               ("CREATE TABLE message (id INTEGER PRIMARY KEY, text TEXT);"
                                "CREATE VIEW Files AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c)"
                                " SELECT x AS fileID, x AS domain FROM c;"
                                "CREATE VIEW handle AS SELECT id FROM message;" +
                                rows)
                                   .c_str(),
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }

    // The result of the statement's first step, with the guard given its budget first.
    static int FirstStep(sqlite3* db, UntrustedDatabaseGuard& guard, const char* sql)
    {
        guard.StartQuery();
        sqlite3_stmt* statement = nullptr;
        const int prepared = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        if (prepared != SQLITE_OK) {
            sqlite3_finalize(statement);
            return prepared;
        }
        const int step = sqlite3_step(statement);
        sqlite3_finalize(statement);
        return step;
    }

    // Characters that mean something in an SQLite URI.
    ScopedTempFolder temp_{"untrusted db ?#%-"};
    const std::string folder_ = temp_.Path();
    std::string path_;
};

TEST_F(UntrustedDatabaseTest, ViewsInPlaceOfTablesAreRefusedAsDamage)
{
    sqlite3* db = nullptr;
    std::string error;
    ASSERT_TRUE(OpenUntrustedDatabase(path_, true, db, error)) << error;
    {
        UntrustedDatabaseGuard guard(db);
        EXPECT_EQ(FirstStep(db, guard, "SELECT text FROM message"), SQLITE_ROW);
        EXPECT_TRUE(guard.Damage().empty());
        EXPECT_TRUE(IsPlainTable(db, "MESSAGE"));
        EXPECT_FALSE(IsPlainTable(db, "Files"));
        EXPECT_FALSE(IsPlainTable(db, "nothing"));
        EXPECT_EQ(MissingTableReason(db, "Files"), "Files is a view, not a table");
        EXPECT_EQ(MissingTableReason(db, "nothing"), "no table nothing");
        EXPECT_TRUE(QuickCheck(db, error)) << error;

        EXPECT_EQ(FirstStep(db, guard, "SELECT fileID, domain FROM Files"), SQLITE_AUTH);
        EXPECT_EQ(guard.Damage(), "Files is a view, not a table");
        UntrustedDatabaseGuard second(db);
        EXPECT_EQ(FirstStep(db, second, "SELECT m.text FROM message m JOIN handle h ON h.id = m.id"), SQLITE_AUTH);
        EXPECT_EQ(second.Damage(), "handle is a view, not a table");
    }
    sqlite3_close(db);
}

TEST_F(UntrustedDatabaseTest, StatementsStopAtTheirBudgetOrTheStopFlag)
{
    sqlite3* db = nullptr;
    std::string error;
    ASSERT_TRUE(OpenUntrustedDatabase(path_, true, db, error)) << error;
    {
        UntrustedDatabaseGuard steps(db, nullptr, {.steps = 1000000, .time = std::chrono::hours(1)});
        EXPECT_EQ(FirstStep(db, steps, kEndless), SQLITE_INTERRUPT);
        EXPECT_NE(steps.Damage().find("ran past 1000000 steps"), std::string::npos) << steps.Damage();
    }
    {
        UntrustedDatabaseGuard time(db, nullptr, {.steps = kMaxQuerySteps, .time = std::chrono::seconds(0)});
        EXPECT_EQ(FirstStep(db, time, kEndless), SQLITE_INTERRUPT);
        EXPECT_NE(time.Damage().find("seconds"), std::string::npos) << time.Damage();
    }
    {
        std::atomic<bool> stop{true};
        UntrustedDatabaseGuard stopped(db, &stop);
        EXPECT_EQ(FirstStep(db, stopped, kEndless), SQLITE_INTERRUPT);
        EXPECT_TRUE(stopped.Damage().empty()) << "a stop is no damage";
        stop = false;
        EXPECT_EQ(FirstStep(db, stopped, "SELECT count(*) FROM message"), SQLITE_ROW);
    }
    sqlite3_close(db);
}

// A path that begins with "//" (a folder at the root of "/" joined as root + "/" + name),
// doubled or "." separators and a relative path all reach the same file, read-only and
// immutable alike.
TEST_F(UntrustedDatabaseTest, EveryShapeOfThePathOpensTheFile)
{
    const std::string relative = fs::relative(path_).string();
    for (const std::string& shape : {path_, "/" + path_, folder_ + "//./Manifest.db", relative}) {
        for (const bool immutable : {true, false}) {
            sqlite3* db = nullptr;
            std::string error;
            ASSERT_TRUE(OpenUntrustedDatabase(shape, immutable, db, error)) << shape << ": " << error;
            {
                UntrustedDatabaseGuard guard(db);
                EXPECT_EQ(FirstStep(db, guard, "SELECT count(*) FROM message"), SQLITE_ROW) << shape;
            }
            sqlite3_close(db);
        }
    }
}

TEST_F(UntrustedDatabaseTest, QuickCheckNamesDamage)
{
    // Overwrite one of the table's leaf pages (page 3): the header stays, the b-tree does not.
    {
        std::fstream file(path_, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(2 * 4096);
        const std::string garbage(4096, '\x5a');
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    sqlite3* db = nullptr;
    std::string error;
    ASSERT_TRUE(OpenUntrustedDatabase(path_, true, db, error)) << error;
    {
        UntrustedDatabaseGuard guard(db);
        EXPECT_FALSE(QuickCheck(db, error));
        EXPECT_FALSE(error.empty());
    }
    sqlite3_close(db);
    EXPECT_FALSE(OpenUntrustedDatabase(folder_ + "/missing.db", true, db, error));
    EXPECT_EQ(db, nullptr);
}

}  // namespace
