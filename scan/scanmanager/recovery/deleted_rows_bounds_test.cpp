// Crafted free space must not make the pass over deleted rows run or grow without bound:
// cells that all point at one long overflow chain, pages packed with tiny cells, a -wal
// made longer than its frames, and a stop asked for while the -wal is read, the pages are
// carved or the rows are chosen. Each bound is checked by what the pass read, kept or
// answered, never by a clock.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <filesystem>
#include <fstream>

#include "platform/files/regular_file.h"
#include "scan/scanmanager/core/backup_database.h"
#include "scan/scanmanager/recovery/btree_page.h"
#include "scan/scanmanager/recovery/deleted_rows_test_support.h"
#include "scan/scanmanager/recovery/wal_index.h"

namespace {

// Takes what the pass says it read.
struct ReadCounter final : RecoveryObserver {
    void DatabaseRead(const std::vector<std::string>&, std::uint64_t bytesRead, std::chrono::nanoseconds) override
    {
        bytes += bytesRead;
    }
    std::uint64_t bytes = 0;
};

// Recovers the targets from the database at path (its own copy); what the pass read.
std::uint64_t RecoverCountingReads(const std::string& path, const std::vector<RecoveryTarget>& targets,
                                   DeletedRows& rows)
{
    auto database = OpenDatabase(path);
    EXPECT_TRUE(database);
    if (!database) return 0;
    ScanBench bench;
    ReadCounter counter;
    bench.context.recoveryObserver = &counter;
    EXPECT_TRUE(RecoverDeletedRowsFromCopy(*database, path, targets, bench.context, rows).ok());
    return counter.bytes;
}

std::string ReadWhole(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::uint64_t SizeOf(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

std::uint32_t RootPage(const std::string& path, const std::string& table)
{
    auto database = OpenDatabase(path);
    Statement root(*database, "SELECT rootpage FROM sqlite_master WHERE name = '" + table + "'");
    return root.Step() ? static_cast<std::uint32_t>(root.Int(0)) : 0;
}

// The pages of the freelist that are no trunk.
std::vector<std::uint32_t> FreeLeaves(const std::string& file, std::uint32_t pageSize)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
    const auto word = [&](std::uint64_t at) { return BigEndian32({bytes + at, 4}); };
    std::vector<std::uint32_t> leaves;
    for (std::uint32_t trunk = word(32); trunk != 0 && std::uint64_t{trunk} * pageSize <= file.size();) {
        const std::uint64_t at = std::uint64_t{trunk - 1} * pageSize;
        for (std::uint32_t i = 0; i < word(at + 4) && 12 + 4 * i <= pageSize; ++i) leaves.push_back(word(at + 8 + 4 * i));
        trunk = word(at);
    }
    return leaves;
}

TEST(scan_deleted, CellsPointingAtOneLongChainReadItOnce)
{
    // A deleted note of half a megabyte: its cell keeps the least a cell can keep on its
    // page (489 bytes), its 128 overflow pages are free. Every free page is then filled
    // with copies of that cell, all pointing at the same chain.
    constexpr std::uint32_t kPage = 4096;
    constexpr std::size_t kNoteBytes = 489 + 128 * (kPage - 4) - 10;  // payload: the note and 10 bytes
    ScanTestFolder folder;
    const std::string path = folder.File("notes.db");
    const std::string note(kNoteBytes, 'n');
    {
        DeletingWriter writer(path);
        writer.Exec("PRAGMA page_size=4096; CREATE TABLE t (id INTEGER PRIMARY KEY, note TEXT, at INTEGER);"
                    "CREATE TABLE filler (body TEXT);"
                    "INSERT INTO t VALUES (1, '" + note + "', 1700000000);"
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60)"
                    " INSERT INTO filler SELECT printf('%.3500c', 'f') FROM n;");
    }
    const std::string before = ReadWhole(path);
    const std::uint32_t root = RootPage(path, "t");
    const auto leaf = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(before.data()) +
                                                        std::uint64_t{root - 1} * kPage, kPage);
    const auto parsed = BTreePage::Parse(leaf, 0, kPage);
    ASSERT_TRUE(parsed && parsed->CellCount() == 1);
    const auto cell = ReadTableLeafCell(leaf, *parsed->CellOffset(0), kPage, kPage, 1 << 24);
    ASSERT_TRUE(cell && cell->overflowPage != 0);
    const auto cellBytes = leaf.subspan(*parsed->CellOffset(0), cell->end - *parsed->CellOffset(0));
    {
        DeletingWriter writer(path);
        writer.Exec("DELETE FROM filler; DELETE FROM t;");
    }
    // the free leaves become table leaves of as many copies of the cell as fit
    const std::vector<std::uint32_t> leaves = FreeLeaves(ReadWhole(path), kPage);
    const std::size_t copies = (kPage - 8) / (cellBytes.size() + 2);
    std::vector<std::uint8_t> crafted(kPage, 0);
    crafted[0] = 13;
    crafted[3] = static_cast<std::uint8_t>(copies >> 8);
    crafted[4] = static_cast<std::uint8_t>(copies);
    std::size_t content = kPage;
    for (std::size_t i = 0; i < copies; ++i) {
        content -= cellBytes.size();
        std::copy(cellBytes.begin(), cellBytes.end(), crafted.begin() + static_cast<std::ptrdiff_t>(content));
        crafted[8 + 2 * i] = static_cast<std::uint8_t>(content >> 8);
        crafted[9 + 2 * i] = static_cast<std::uint8_t>(content);
    }
    crafted[5] = static_cast<std::uint8_t>(content >> 8);
    crafted[6] = static_cast<std::uint8_t>(content);
    std::size_t craftedPages = 0;
    {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        for (const std::uint32_t page : leaves) {
            // not the chain itself
            if (before.compare(std::uint64_t{page - 1} * kPage + 4, 16, std::string(16, 'n')) == 0) continue;
            file.seekp(static_cast<std::streamoff>(std::uint64_t{page - 1} * kPage));
            file.write(reinterpret_cast<const char*>(crafted.data()), kPage);
            ++craftedPages;
        }
    }
    ASSERT_GE(craftedPages * copies, 100u);  // each reading the chain would read 50 MB

    DeletedRows rows;
    const std::vector<RecoveryTarget> targets{{"t", {}, {ColumnRule::TimeIn("at", TimeUnit::UnixSeconds)}}};
    // the file read once, the chain a few times more
    EXPECT_LT(RecoverCountingReads(path, targets, rows), 4 * SizeOf(path));
    ASSERT_EQ(rows.tables.size(), 1u);
    ASSERT_EQ(rows.tables[0].rows.size(), 1u);
    EXPECT_EQ(rows.tables[0].rows[0].rowid, 1);
    EXPECT_EQ(rows.tables[0].rows[0].values[1].bytes, note);
}

TEST(scan_deleted, TinyCellsAreHeldWithinTheBudget)
{
    // Pages packed with the cells of a two-column table: every one decodes as a deleted row.
    ScanTestFolder folder;
    const std::string path = folder.File("tiny.db");
    constexpr int kRows = 20000;
    {
        DeletingWriter writer(path);
        writer.Exec("CREATE TABLE p (a INTEGER, b INTEGER);"
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                    std::to_string(kRows) + ") INSERT INTO p SELECT i, i % 7 FROM n; DELETE FROM p;");
    }
    auto database = OpenDatabase(path);
    ASSERT_TRUE(database);
    const std::vector<RecoveryTarget> targets{{"p", {}, {}}};
    constexpr std::uint64_t kBudget = 256 << 10;
    const auto recover = [&](std::size_t workers, std::uint64_t budget) {
        ScanBench bench;
        DeletedRows rows;
        EXPECT_TRUE(RecoverDeletedRowsFromCopy(*database, path, targets, bench.context, rows, workers, budget).ok());
        return rows.tables.at(0).rows;
    };
    ASSERT_EQ(recover(1, scan_limits::kMaxCandidateBytes).size(), static_cast<std::size_t>(kRows));
    const auto held = recover(1, kBudget);
    EXPECT_GT(held.size(), 0u);
    // a candidate takes at least its two values
    EXPECT_LE(held.size() * 2 * sizeof(RecordValue), kBudget);
    // the records kept are the same for any number of threads
    const auto four = recover(4, kBudget);
    ASSERT_EQ(four.size(), held.size());
    for (std::size_t i = 0; i < held.size(); ++i) EXPECT_EQ(four[i].rowid, held[i].rowid);
}

TEST(scan_deleted, LogIsCopiedAndReadUpToItsLastFrame)
{
    ScanTestFolder folder;
    const std::string path = folder.File("sms.db");
    {
        DeletingWriter writer(path);
        writer.Exec("PRAGMA journal_mode=WAL; CREATE TABLE message (ROWID INTEGER PRIMARY KEY, date INTEGER, text TEXT);"
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
                    " INSERT INTO message SELECT i, 1600000000 + i, 'message ' || i FROM n;"
                    "DELETE FROM message WHERE ROWID % 10 = 0;");
    }
    const std::uint64_t logBytes = SizeOf(path + "-wal");
    ASSERT_GT(logBytes, 32u);
    const std::vector<RecoveryTarget> targets{{"message", {}, {ColumnRule::TimeIn("date", TimeUnit::UnixSeconds)}}};
    const DeletedRows whole = Recover(path, targets);
    // the -wal made two gigabytes longer: zeros that hold no frame (a sparse file)
    ASSERT_EQ(truncate((path + "-wal").c_str(), static_cast<off_t>(logBytes + (2ull << 30))), 0);

    const std::string copy = folder.File("copy-wal");
    ASSERT_TRUE(CopyBackupFile(folder.Path() + "/", "sms.db-wal", copy, true).ok());
    EXPECT_EQ(SizeOf(copy), logBytes);

    DeletedRows rows;
    EXPECT_LT(RecoverCountingReads(path, targets, rows), 4 * (SizeOf(path) + logBytes));
    EXPECT_EQ(rows.tables.at(0).rows.size(), whole.tables.at(0).rows.size());
}

// A sink that asks to stop once it was asked a few times: the pass has begun by then.
class StoppingSink final : public ScanSink {
public:
    explicit StoppingSink(int answersBeforeStop) : left_(answersBeforeStop), first_(answersBeforeStop) {}
    bool StopRequested() const override { return left_.fetch_sub(1) <= 0; }
    // how often it was asked
    int Asked() const { return first_ - left_.load(); }
    void DeliverChain(std::uint32_t, void*) override {}
    void ReportProgress(std::uint32_t, int, int, int) override {}
    void FileMissing(std::uint32_t) override {}
    void TablesMissing(std::uint32_t, std::string_view) override {}

private:
    mutable std::atomic<int> left_;
    const int first_;
};

TEST(scan_deleted, StopEndsThePassWhileItCarves)
{
    // Seventeen megabytes of pages with deleted rows in every one of them (each thread reads
    // a megabyte of them at once).
    ScanTestFolder folder;
    const std::string path = folder.File("sms.db");
    {
        DeletingWriter writer(path);
        writer.Exec("CREATE TABLE message (ROWID INTEGER PRIMARY KEY, date INTEGER, text TEXT);"
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 160000)"
                    " INSERT INTO message SELECT i, 1600000000 + i, printf('message %d %.80c', i, 'x') FROM n;"
                    "DELETE FROM message WHERE ROWID % 3 = 0;");
    }
    auto database = OpenDatabase(path);
    ASSERT_TRUE(database);
    const std::vector<RecoveryTarget> targets{{"message", {}, {ColumnRule::TimeIn("date", TimeUnit::UnixSeconds)}}};
    for (const std::size_t workers : {1, 4}) {
        SCOPED_TRACE(workers);
        RecordArena arena;
        StoppingSink sink(50);
        ContactNames contacts;
        ScanContext context{arena, sink, contacts};
        ReadCounter counter;
        context.recoveryObserver = &counter;
        DeletedRows rows;
        const ScanStatus status = RecoverDeletedRowsFromCopy(*database, path, targets, context, rows, workers);
        EXPECT_EQ(status.code, ScanStatus::Stopped);
        // left after a few pages of the first items, far from the whole file
        EXPECT_LT(counter.bytes, SizeOf(path) / 2);
    }
}

TEST(scan_deleted, StopEndsTheReadingOfTheLogAndTheChoosingOfRows)
{
    // A -wal of some megabytes (each thread reads one at a time) with deleted rows in it.
    ScanTestFolder folder;
    const std::string path = folder.File("sms.db");
    {
        DeletingWriter writer(path);
        writer.Exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                    "CREATE TABLE message (ROWID INTEGER PRIMARY KEY, date INTEGER, text TEXT);"
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000)"
                    " INSERT INTO message SELECT i, 1600000000 + i, printf('message %d %.80c', i, 'x') FROM n;"
                    "DELETE FROM message WHERE ROWID % 3 = 0;");
    }
    const std::uint64_t logBytes = SizeOf(path + "-wal");
    ASSERT_GT(logBytes, 4u << 20);

    // the log's frames: a stop asked before they are read leaves them unread
    UniqueFd log;
    ASSERT_TRUE(OpenRegularFile(path + "-wal", log).ok());
    for (const int answersBeforeStop : {0, 1000000}) {
        SCOPED_TRACE(answersBeforeStop);
        StoppingSink sink(answersBeforeStop);
        WalIndex index;
        std::uint64_t read = 0;
        const ScanStatus status = WalIndex::Read(log.get(), 4096, 4096, 4, sink, index, read);
        if (answersBeforeStop == 0) {
            EXPECT_EQ(status.code, ScanStatus::Stopped);
            EXPECT_LT(read, logBytes / 2);
        } else {
            EXPECT_TRUE(status.ok());
            EXPECT_GE(read, logBytes);
        }
    }

    // A stop asked at the last questions the pass asks (while it chooses the rows from what
    // it found) ends it as one asked at the first.
    auto database = OpenDatabase(path);
    ASSERT_TRUE(database);
    const std::vector<RecoveryTarget> targets{{"message", {}, {ColumnRule::TimeIn("date", TimeUnit::UnixSeconds)}}};
    const auto recover = [&](int answersBeforeStop) {
        RecordArena arena;
        StoppingSink sink(answersBeforeStop);
        ContactNames contacts;
        ScanContext context{arena, sink, contacts};
        DeletedRows rows;
        const ScanStatus status = RecoverDeletedRowsFromCopy(*database, path, targets, context, rows, 1);
        return std::pair{status, sink.Asked()};
    };
    const auto [whole, asked] = recover(INT_MAX);
    ASSERT_TRUE(whole.ok());
    for (const int answersBeforeStop : {0, asked / 2, asked - 1}) {
        SCOPED_TRACE(answersBeforeStop);
        EXPECT_EQ(recover(answersBeforeStop).first.code, ScanStatus::Stopped);
    }
}

}  // namespace
