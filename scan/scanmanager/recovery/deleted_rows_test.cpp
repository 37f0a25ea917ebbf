// The page and record reader: values of every serial type, the cell a free block starts
// with at every length of its written-over prefix, and real databases with pages damaged
// at random (the reader must end cleanly, whatever the bytes).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "scan/scanmanager/core/fixture_unzip.h"
#include "scan/scanmanager/recovery/deleted_rows_test_support.h"

void PrintTo(const RecordValue& value, std::ostream* os)
{
    *os << "kind " << static_cast<int>(value.kind) << " integer " << value.integer << " real " << value.real << " bytes '"
        << value.bytes << "'";
}

namespace {

// Casts each int to a byte, so a value above 255 keeps only its low eight bits; the tables below
// write bytes as ints to keep literals like 0xFF readable.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<std::uint8_t> bytes;
    for (const int value : values) bytes.push_back(static_cast<std::uint8_t>(value));
    return bytes;
}

// [SECTION] Values

TEST(scan_deleted, RecordValuesOfEverySerialType)
{
    // One call of DecodeRecordValue: the serial type, the bytes it must read, the text encoding,
    // whether decoding should succeed and, if it should, the value it must give.
    struct Case {
        const char* name;
        std::uint64_t type;
        std::vector<std::uint8_t> bytes;
        TextEncoding encoding;
        bool decodes;
        RecordValue expected;
    };
    // Builders for the expected value; the braces follow RecordValue's field order (kind, integer,
    // real, bytes).
    const auto integer = [](std::int64_t v) { return RecordValue{RecordValue::Integer, v, 0, {}}; };
    const auto text = [](std::string v) { return RecordValue{RecordValue::Text, 0, 0, std::move(v)}; };
    // Serial types follow SQLite's record format. Type 3 reads 01 00 00 big-endian as 65536, type
    // 5 reads six bytes as 2^40, and type 6 reads 0x80 then zeros as INT64_MIN. Type 16 is a blob
    // of (16-12)/2 = 2 bytes, type 19 is text of (19-13)/2 = 3 bytes, and type 4 wants four bytes
    // but gets two.
    const Case cases[] = {
        {"NULL", 0, {}, TextEncoding::Utf8, true, {}},
        {"one byte, negative", 1, Bytes({0xFF}), TextEncoding::Utf8, true, integer(-1)},
        {"three bytes", 3, Bytes({0x01, 0x00, 0x00}), TextEncoding::Utf8, true, integer(65536)},
        {"six bytes", 5, Bytes({0x01, 0x00, 0x00, 0x00, 0x00, 0x00}), TextEncoding::Utf8, true, integer(1LL << 40)},
        {"eight bytes, smallest", 6, Bytes({0x80, 0, 0, 0, 0, 0, 0, 0}), TextEncoding::Utf8, true, integer(INT64_MIN)},
        {"float", 7, Bytes({0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18}), TextEncoding::Utf8, true,
         RecordValue{RecordValue::Real, 0, 3.141592653589793, {}}},
        {"constant 0 and 1", 9, {}, TextEncoding::Utf8, true, integer(1)},
        {"reserved type", 10, {}, TextEncoding::Utf8, false, {}},
        {"blob", 16, Bytes({0x00, 0xFF}), TextEncoding::Utf8, true, RecordValue{RecordValue::Blob, 0, 0, std::string("\0\xFF", 2)}},
        {"text", 19, Bytes({'h', 'i', '!'}), TextEncoding::Utf8, true, text("hi!")},
        {"text that is no UTF-8", 15, Bytes({0xC3}), TextEncoding::Utf8, false, {}},
        {"UTF-16le with a pair", 25, Bytes({'O', 0, 0x3D, 0xD8, 0x00, 0xDE}), TextEncoding::Utf16le, true,
         text("O\xF0\x9F\x98\x80")},
        {"UTF-16be", 21, Bytes({0, 'o', 0, 'k'}), TextEncoding::Utf16be, true, text("ok")},
        {"UTF-16 with a lone surrogate", 21, Bytes({0x3D, 0xD8, 'x', 0}), TextEncoding::Utf16le, false, {}},
        {"length other than the type's", 4, Bytes({1, 2}), TextEncoding::Utf8, false, {}},
    };
    // A failed decode leaves the value unchecked, since the test does not say what it holds then.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordValue value;
        EXPECT_EQ(DecodeRecordValue(c.type, c.bytes, c.encoding, value), c.decodes);
        if (c.decodes) {
            EXPECT_EQ(value, c.expected);
        }
    }

    // the start of a text whose end was written over: its whole characters, up to where
    // other bytes (a later free block's header, a character cut short) took its place
    struct Start {
        const char* name;
        std::vector<std::uint8_t> bytes;
        TextEncoding encoding;
        std::string expected;
    };
    // The first UTF-16le text case ends at the two zero bytes because they form a NUL character,
    // not at the end of the bytes. The UTF-16be case keeps only "o" because the surrogate pair
    // after it lacks its second byte.
    const Start starts[] = {
        {"cut inside a four-byte character", Bytes({'o', 'k', 0xF0, 0x9F, 0x98}), TextEncoding::Utf8, "ok"},
        {"a free block's header after it", Bytes({'h', 'i', 0x00, 0x00, 0x01, 0x20, 'x'}), TextEncoding::Utf8, "hi"},
        {"bytes of no character", Bytes({'h', 'i', 0x98, 0x80, 'x'}), TextEncoding::Utf8, "hi"},
        {"UTF-16le up to a NUL", Bytes({'o', 0, 'k', 0, 0, 0, 1, 0x20}), TextEncoding::Utf16le, "ok"},
        {"UTF-16be with a pair cut", Bytes({0, 'o', 0xD8, 0x3D, 0xDE}), TextEncoding::Utf16be, "o"},
    };
    for (const Start& start : starts) {
        SCOPED_TRACE(start.name);
        RecordValue value;
        // Unlike a full decode, a text start has no length to match, so every case must succeed
        // and only its prefix is compared.
        ASSERT_TRUE(DecodeTextStart(start.bytes, start.encoding, value));
        EXPECT_EQ(value, (RecordValue{RecordValue::Text, 0, 0, start.expected}));
    }

    // varints: high groups first, the ninth byte whole
    const std::vector<std::uint8_t> nine = Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});
    ByteReader reader(nine);
    // Each of the first eight bytes gives seven bits, all ones here, and the ninth gives all eight
    // bits: 56 ones shifted left by 8, OR 0x01.
    EXPECT_EQ(ReadSqliteVarint(reader), (~std::uint64_t{0} << 8) | 0x01);
    // A nine-byte varint ends at its ninth byte even though its top bit is set, so the reader must
    // stand at the end and be error-free.
    EXPECT_TRUE(reader.ok() && reader.AtEnd());
    const std::vector<std::uint8_t> cut = Bytes({0x81});
    ByteReader shortReader(cut);
    // 0x81 has its continuation bit set but no byte follows, so the read must leave the reader in
    // a failed state; its return value is ignored.
    ReadSqliteVarint(shortReader);
    EXPECT_FALSE(shortReader.ok());
}

// [SECTION] Free blocks

// Column definitions that make a record header longer than 127 bytes: its size takes two
// bytes.
std::string WideColumns()
{
    // 130 extra INTEGER columns each add a serial-type byte to the header, pushing its size past
    // 127 so the size varint needs two bytes.
    std::string columns;
    for (int i = 0; i < 130; ++i) columns += ", pad" + std::to_string(i) + " INTEGER";
    return columns;
}

TEST(scan_deleted, FreeBlockCellsAtEveryLengthOfTheirLostPrefix)
{
    // The first four bytes of a deleted cell hold the free-block chain; they covered the
    // payload size and rowid varints and, when those were shorter, the header's start.
    constexpr const char* kRowidColumn = "id INTEGER PRIMARY KEY";  // stored as NULL
    // The first column is chosen from these three pointers, and the later comparison tests pointer
    // identity against kRowidColumn.
    constexpr const char* kNumberColumn = "id INTEGER";
    constexpr const char* kTextColumn = "id TEXT";
    struct Case {
        const char* name;
        const char* firstColumn;
        // Set only for the cases whose names speak of two size bytes.
        bool wide;  // a header of two size bytes
        std::int64_t rowid;
        std::size_t textBytes;
        bool recovered;
        bool idKept;  // the first column's value survived
    };
    // Byte counts of the four lost bytes: rowid 5 gives payload size 1 plus rowid 1 plus header
    // size 1 plus first type 1. Rowid 300 needs a two-byte rowid, so the first type survives.
    // Rowid 20000 is a three-byte rowid plus one size byte. Rowid 3000000 needs four rowid bytes,
    // and 300 text bytes make the payload size two bytes, six in all.
    const Case cases[] = {
        {"size and first type lost, rowid column", kRowidColumn, false, 5, 10, true, false},
        {"size and first type lost, number column: its value is lost", kNumberColumn, false, 5, 10, true, false},
        {"size and first type lost, text column: header lost, given up", kTextColumn, false, 5, 10, false, false},
        {"size byte lost", kRowidColumn, false, 300, 10, true, false},
        {"size byte lost, number column", kNumberColumn, false, 300, 10, true, true},
        {"header whole after a four-byte prefix", kRowidColumn, false, 20000, 10, true, false},
        {"header whole after a six-byte prefix", kRowidColumn, false, 3000000, 300, true, false},
        {"first of two size bytes lost", kRowidColumn, true, 5, 10, true, false},
        {"two-byte size whole", kRowidColumn, true, 300, 10, true, false},
    };
    constexpr std::int64_t kTime = 1700000000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanTestFolder folder;
        const std::string path = folder.File("t.sqlite");
        const std::string text(c.textBytes, 'k');
        // Compares pointers, which works because every case stores kRowidColumn itself rather than
        // a copy of its text.
        const bool rowidColumn = c.firstColumn == kRowidColumn;
        {
            DeletingWriter writer(path);
            writer.Exec(std::string("CREATE TABLE t (") + c.firstColumn + ", note TEXT NOT NULL, at INTEGER" +
                        (c.wide ? WideColumns() : "") + ")");
            // three rows, written from the page's end: the middle one is not at the content's
            // start, so its deletion makes a free block
            for (int i = -1; i <= 1; ++i) {
                const std::string id = std::to_string(c.rowid + i);
                // When id is not the rowid alias, the rowid is set explicitly to the same number,
                // so the cell's rowid varint has the size the case is built around.
                const std::string keys = rowidColumn ? id : id + ", " + id;
                writer.Exec(std::string("INSERT INTO t (") + (rowidColumn ? "id" : "rowid, id") + ", note, at) VALUES (" +
                            keys + ", '" + text + id + "', " + std::to_string(kTime + i) + ")");
            }
            writer.Exec("DELETE FROM t WHERE rowid = " + std::to_string(c.rowid));
        }
        // Recovers table t with no identity columns and "at" read as Unix seconds; the writer is
        // closed by the scope above before the file is read.
        const DeletedRows rows =
            Recover(path, {{"t", {}, {ColumnRule::TimeIn("at", TimeUnit::UnixSeconds)}}});
        ASSERT_EQ(rows.tables.size(), 1u);
        const RecoveredTable& table = rows.tables[0];
        // A case that is given up must still report table t, just with no rows.
        if (!c.recovered) {
            EXPECT_TRUE(table.rows.empty());
            continue;
        }
        ASSERT_EQ(table.rows.size(), 1u);
        const RecoveredRow& row = table.rows[0];
        // The rowid varint always lies inside the overwritten four-byte prefix in these cases, so
        // none comes back.
        EXPECT_FALSE(row.rowid);  // written over
        EXPECT_EQ(row.values[static_cast<std::size_t>(table.Column("note"))].bytes, text + std::to_string(c.rowid));
        EXPECT_EQ(row.values[static_cast<std::size_t>(table.Column("at"))].integer, kTime);
        const RecordValue& id = row.values[static_cast<std::size_t>(table.Column("id"))];
        if (c.idKept) {
            EXPECT_EQ(id.integer, c.rowid);
        } else {
            EXPECT_EQ(id.kind, RecordValue::Null);
        }
    }
}

// [SECTION] Live rows

TEST(scan_deleted, OlderVersionsOfLiveRowsAreKnownByTheirIdentity)
{
    // Rows 5 and 20 grew, so their older cells were freed in the middle of the page, their
    // rowids written over; row 10 was deleted. Only row 10 may come back, whether an index
    // or the table's own pages tell which identities are live.
    struct Case {
        const char* name;
        bool wal;
        bool index;
    };
    const Case cases[] = {
        {"rollback journal, no index", false, false},
        {"rollback journal, an index on the identity", false, true},
        {"WAL, no index", true, false},
        {"WAL, an index on the identity", true, true},
    };
    constexpr std::int64_t kTime = 1600000000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanTestFolder folder;
        const std::string path = folder.File("message_1.sqlite");
        {
            DeletingWriter writer(path);
            // Run once with the rollback journal and once with WAL, so the live identities come
            // from pages in either the main file alone or the file plus log.
            if (c.wal) writer.Exec("PRAGMA journal_mode=WAL");
            writer.Exec("CREATE TABLE Chat_1 (MesLocalID INTEGER PRIMARY KEY AUTOINCREMENT, MesSvrID INTEGER,"
                        " CreateTime INTEGER, Message TEXT)");
            if (c.index) writer.Exec("CREATE INDEX Chat_1_server ON Chat_1 (MesSvrID)");
            std::string inserts = "BEGIN;";
            for (int id = 1; id <= 30; ++id) {
                inserts += "INSERT INTO Chat_1 VALUES (" + std::to_string(id) + ", " + std::to_string(9000 + id) + ", " +
                           std::to_string(kTime + id) + ", 'text " + std::to_string(id) + "');";
            }
            writer.Exec(inserts + "COMMIT;");
            // Appending to rows 5 and 20 makes their cells larger, so SQLite writes new cells and
            // frees the old ones; those freed copies hold live data and must not be reported.
            writer.Exec("UPDATE Chat_1 SET Message = Message || ' and a longer tail' WHERE MesLocalID IN (5, 20);"
                        "DELETE FROM Chat_1 WHERE MesLocalID = 10;");
        }
        // The identity of a row is the pair MesSvrID and CreateTime, so a freed copy whose rowid
        // is lost can still be matched to a live row.
        const DeletedRows rows = Recover(path, {{"Chat_1", {{"MesSvrID", "CreateTime"}},
                                                 {ColumnRule::TimeIn("CreateTime", TimeUnit::UnixSeconds)}}});
        ASSERT_EQ(rows.tables.size(), 1u);
        const RecoveredTable& table = rows.tables[0];
        ASSERT_EQ(table.rows.size(), 1u);
        const auto& values = table.rows[0].values;
        EXPECT_EQ(values[static_cast<std::size_t>(table.Column("Message"))].bytes, "text 10");
        EXPECT_EQ(values[static_cast<std::size_t>(table.Column("MesSvrID"))].integer, 9010);
        EXPECT_EQ(values[static_cast<std::size_t>(table.Column("CreateTime"))].integer, kTime + 10);
        // All freed cells here belong to Chat_1, so nothing may be left that recovery could not
        // place in a table.
        EXPECT_TRUE(rows.unattributed.empty());
    }
}

TEST(scan_deleted, RowsThatMovedToAnotherLeafStayLive)
{
    // Deleting a run of rows empties a few leaves, and SQLite spreads the rows of their
    // neighbours over the leaves left: the file's copies of those leaves (older than the log)
    // hold rows that live on another leaf now, with their rowids whole. Only deleted rows
    // may come back, and the ones deleted from leaves nothing rebalanced come back whole.
    ScanTestFolder folder;
    const std::string path = folder.File("sms.db");
    constexpr int kRows = 3000;
    // Deletes rows 1200 through 1500 and every multiple of 97, e.g. 97 and 2910.
    const auto deleted = [](int id) { return (id >= 1200 && id <= 1500) || id % 97 == 0; };
    const auto noteOf = [](int id) { return "message " + std::to_string(id) + std::string(60, '.'); };
    constexpr std::int64_t kTime = 1600000000;
    {
        DeletingWriter writer(path);
        writer.Exec("PRAGMA journal_mode=WAL");
        writer.Exec("CREATE TABLE message (ROWID INTEGER PRIMARY KEY, date INTEGER, text TEXT)");
        std::string inserts = "BEGIN;";
        for (int id = 1; id <= kRows; ++id) {
            inserts += "INSERT INTO message VALUES (" + std::to_string(id) + ", " + std::to_string(kTime + id) + ", '" +
                       noteOf(id) + "');";
        }
        writer.Exec(inserts + "COMMIT;");
        // The checkpoint moves all inserted rows into the main file, so the delete below lives
        // only in the WAL and the file keeps the older leaves.
        writer.Checkpoint();
        writer.Exec("DELETE FROM message WHERE ROWID BETWEEN 1200 AND 1500 OR ROWID % 97 = 0");
    }
    const DeletedRows rows = Recover(path, {{"message", {}, {ColumnRule::TimeIn("date", TimeUnit::UnixSeconds)}}});
    ASSERT_EQ(rows.tables.size(), 1u);
    const RecoveredTable& table = rows.tables[0];
    const auto date = static_cast<std::size_t>(table.Column("date"));
    const auto text = static_cast<std::size_t>(table.Column("text"));
    std::set<int> back;
    for (const RecoveredRow& row : table.rows) {
        // The rowid may be lost, so the row is identified by its date: a date of 1600000097 gives
        // id 97.
        const int id = static_cast<int>(row.values[date].integer - kTime);
        EXPECT_TRUE(deleted(id)) << "live row " << id << " came back";
        EXPECT_EQ(row.values[text].bytes, noteOf(id));
        back.insert(id);
    }
    // 97, 194, 2037 and 2910 are all multiples of 97 outside the deleted run, on leaves the
    // rebalance left alone, so each must come back.
    for (const int id : {97, 194, 2037, 2910}) EXPECT_TRUE(back.count(id)) << id;
}

TEST(scan_deleted, ThreadsFindWhatOneThreadFinds)
{
    // Enough pages for several runs of the file and several items of older versions (rows
    // deleted before and after a checkpoint, rows that grew): the threads' records are joined
    // in page order, so any number of threads gives the same rows in the same order.
    ScanTestFolder folder;
    const std::string path = folder.File("sms.db");
    constexpr int kRows = 20000;
    constexpr std::int64_t kTime = 1600000000;
    const auto deleted = [](int id) { return id % 7 == 0 || id % 11 == 0; };
    {
        DeletingWriter writer(path);
        writer.Exec("PRAGMA journal_mode=WAL");
        writer.Exec("CREATE TABLE message (ROWID INTEGER PRIMARY KEY, guid TEXT, date INTEGER, text TEXT);"
                    "CREATE INDEX message_guid ON message (guid)");
        std::string inserts = "BEGIN;";
        for (int id = 1; id <= kRows; ++id) {
            inserts += "INSERT INTO message VALUES (" + std::to_string(id) + ", 'guid-" + std::to_string(id) + "', " +
                       std::to_string(kTime + id) + ", 'message " + std::to_string(id) + std::string(id % 200, '.') +
                       "');";
        }
        writer.Exec(inserts + "COMMIT;");
        // The first checkpoint holds the inserts in the file, and the second holds the deletion of
        // every seventh row; the deletes of multiples of 11 and the growth of multiples of 13 stay
        // in the WAL.
        writer.Checkpoint();
        writer.Exec("DELETE FROM message WHERE ROWID % 7 = 0");
        writer.Checkpoint();
        writer.Exec("DELETE FROM message WHERE ROWID % 11 = 0");
        writer.Exec("UPDATE message SET text = text || ' and a longer tail' WHERE ROWID % 13 = 0");
    }
    const std::vector<RecoveryTarget> targets{
        {"message", {{"guid"}}, {ColumnRule::TimeIn("date", TimeUnit::UnixSeconds)}}};
    auto database = OpenDatabase(path);
    ASSERT_TRUE(database);
    // Each run gets its own bench and result, while sharing one open database and the same
    // targets, so only the worker count differs.
    const auto recover = [&](std::size_t workers) {
        ScanBench bench;
        DeletedRows rows;
        EXPECT_TRUE(RecoverDeletedRowsFromCopy(*database, path, targets, bench.context, rows, workers).ok());
        return rows;
    };
    const DeletedRows one = recover(1);
    ASSERT_EQ(one.tables.size(), 1u);
    const RecoveredTable& table = one.tables[0];
    const auto date = static_cast<std::size_t>(table.Column("date"));
    std::set<int> back;
    for (const RecoveredRow& row : table.rows) {
        const int id = static_cast<int>(row.values[date].integer - kTime);
        EXPECT_TRUE(deleted(id)) << "live row " << id << " came back";
        // A deleted row may have copies in both file and log, but it must be reported only once.
        EXPECT_TRUE(back.insert(id).second) << "row " << id << " came back twice";
    }
    // Multiples of 7 or 11 up to 20000 number 2857 + 1818 - 259 = 4416, so more than 2000 shows
    // that most deletions were found.
    EXPECT_GT(back.size(), 2000u);
    for (const std::size_t workers : {2, 4}) {
        SCOPED_TRACE(workers);
        const DeletedRows many = recover(workers);
        ASSERT_EQ(many.tables.size(), 1u);
        ASSERT_EQ(many.tables[0].rows.size(), table.rows.size());
        for (std::size_t i = 0; i < table.rows.size(); ++i) {
            // Comparing by index checks order as well as content, which holds only if the workers'
            // records are joined in page order.
            EXPECT_EQ(many.tables[0].rows[i].rowid, table.rows[i].rowid) << i;
            EXPECT_EQ(many.tables[0].rows[i].values, table.rows[i].values) << i;
        }
        EXPECT_TRUE(many.unattributed.empty());
    }
}

// [SECTION] Damaged files

struct FixtureDatabase {
    const char* zip;
    const char* file;
    std::vector<RecoveryTarget> targets;
};

// Overwrites bytes of random pages of the file: runs of random bytes, zeros, 0xFF, and
// page-type and offset bytes where a page header would be.
void DamagePages(const std::string& path, std::uint32_t pageSize, std::mt19937& random)
{
    // Opened for reading and writing in place; nothing here checks that opening or writing
    // succeeded.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(0, std::ios::end);
    const auto size = static_cast<std::uint64_t>(file.tellg());
    // A file shorter than one page is left alone; otherwise a trailing partial page is never
    // picked as the page to hit, though a clamped write can still reach into it.
    if (size < pageSize) return;
    const std::uint64_t pages = size / pageSize;
    for (int hit = 0; hit < 8; ++hit) {
        const std::uint64_t page = random() % pages;
        const std::uint64_t offset = page * pageSize + random() % pageSize;
        // Each of the eight hits writes 1 to 64 bytes starting at a random offset within a random
        // page.
        const std::size_t length = 1 + random() % 64;
        std::string bytes(length, '\0');
        switch (random() % 4) {
        case 0: for (char& b : bytes) b = static_cast<char>(random()); break;
        case 1: break;
        case 2: bytes.assign(length, '\xFF'); break;
        default: bytes = std::string("\x0D\x00\x08\xFF\xFF\x00\x10", 7); break;
        }
        // The write is pulled back so it ends at the file's end at the latest; the file never
        // grows.
        file.seekp(static_cast<std::streamoff>(std::min(offset, size - bytes.size())));
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
}

TEST(scan_deleted, DamagedPagesNeverUpsetTheReader)
{
    const std::vector<FixtureDatabase> fixtures{
        {"testdata.addressBook.addressBook.josh_ios15_ffs.zip", "AddressBook.sqlitedb",
         {{"ABPerson", {{"guid"}}, {ColumnRule::TimeIn("CreationDate", TimeUnit::AppleSeconds, true)}},
          {"ABMultiValue", {{"guid"}}, {ColumnRule::KeyIn("record_id")}}}},
        {"testdata.whatsApp.whatsAppMessages.josh_ios15_ffs.zip", "ChatStorage.sqlite",
         {{"ZWAMESSAGE", {{"ZSTANZAID"}}, {ColumnRule::TimeIn("ZMESSAGEDATE", TimeUnit::AppleSeconds)}}}},
        {"testdata.notes.notes.josh_ios17_ffs.zip", "NoteStore.sqlite",
         {{"ZICCLOUDSYNCINGOBJECT", {{"ZIDENTIFIER"}}, {}}, {"ZICNOTEDATA", {}, {}}}},
    };
    // A fixed seed makes every run damage the same bytes, so a failure can be reproduced.
    std::mt19937 random(20240522);
    for (const FixtureDatabase& fixture : fixtures) {
        SCOPED_TRACE(fixture.file);
        ScanTestFolder intact;
        ASSERT_TRUE(UnzipFlat(FixtureZip(fixture.zip), intact.Path()));
        // The schema comes from the intact file; only the copy handed to recovery below is
        // damaged.
        auto database = OpenDatabase(intact.File(fixture.file));
        ASSERT_TRUE(database);
        for (int round = 0; round < 40; ++round) {
            ScanTestFolder damaged;
            const std::string copy = damaged.File(fixture.file);
            // A fresh copy every round, so damage never builds up across rounds.
            std::filesystem::copy_file(intact.File(fixture.file), copy);
            DamagePages(copy, 4096, random);
            if (std::filesystem::exists(intact.File(std::string(fixture.file) + "-wal"))) {
                std::filesystem::copy_file(intact.File(std::string(fixture.file) + "-wal"), copy + "-wal");
                // Damage in the log uses a stride of a page plus 24 bytes, the size of one WAL
                // frame header plus its page.
                DamagePages(copy + "-wal", 4096 + 24, random);
            }
            ScanBench bench;
            DeletedRows rows;
            // The result status is not checked: the only demands are that the call returns and
            // still reports one table per target.
            RecoverDeletedRowsFromCopy(*database, copy, fixture.targets, bench.context, rows);
            ASSERT_EQ(rows.tables.size(), fixture.targets.size());
        }
    }
}

}  // namespace
