// Deleted messages of an iOS 10 sms.db written by SQLite itself, in every shape the free
// space takes: texts whose record's payload size takes one, two and three bytes and that
// reach overflow pages, pages of 1,024 and 4,096 bytes, deletes in rollback mode and in
// WAL mode before a checkpoint, deletes that empty pages, later messages that take part of
// the freed space again, and messages marked read whose grown records move into the freed
// space, some deleted then in turn. And shapes SQLite leaves only over many runs, written
// into a page of the message table byte by byte: a stale free block whose size claims the
// later records and live cells written over it, a record whose cell header a longer array of
// cell pointers took, and noise where those lie (random bytes, pointer-like values).
// Whatever of a deleted record still stands in the file or its -wal decides what must come
// back (all of it where it stands whole, wherever a damaged copy stands too; of a damaged
// copy no value that is another row's); nothing else may.
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "scan/scanmanager/recovery/btree_page.h"
#include "scan/scanmanager/recovery/deleted_rows_test_support.h"

namespace {

constexpr std::int64_t kFirstDate = 500000000;  // seconds since 2001, as iOS 10 wrote them
// An SMS whose typed stream lies between its text and its date (the record a stale free block
// took the start of); the shapes SQLite writes leave it out.
constexpr int kTypedSms = 61;

const std::string kIos10Schema = std::string(kIos10SmsTables) + R"(
CREATE INDEX message_idx_handle ON message(handle_id, date);
INSERT INTO handle (ROWID, id, country, service) VALUES (1, '+14155550101', 'us', 'SMS'),
  (2, 'ann@example.com', 'us', 'iMessage');
INSERT INTO chat (ROWID, guid, style, chat_identifier, service_name) VALUES
  (1, 'SMS;-;+14155550101', 45, '+14155550101', 'SMS'), (2, 'iMessage;-;ann@example.com', 45, 'ann@example.com', 'iMessage');
INSERT INTO chat_handle_join VALUES (1, 1), (2, 2);
)";

const std::vector<RecoveryTarget> kTargets{
    {"message",
     {{"guid"}},
     {ColumnRule::TimeIn("date", TimeUnit::MessageDate), ColumnRule::KeyIn("handle_id"), ColumnRule::FlagIn("is_from_me")}},
    {"chat_message_join", {{"chat_id", "message_id"}}, {ColumnRule::KeyIn("chat_id", false), ColumnRule::KeyIn("message_id", false)}},
};

// [SECTION] The messages

// Text sizes that put a record's payload size at one, two and three bytes and its text on
// overflow pages (the longest, in four-byte characters and again in its attributedBody, on
// either page size). A short message is written bare (no account, no attributedBody), the
// way an SMS is.
const std::size_t kTextSizes[] = {1, 8, 60, 100, 170, 300, 1000, 2000, 2000};

struct Message {
    int id;
    std::string guid;
    std::string text;
    bool bare;        // only the columns an SMS sets: a payload under 128 bytes for short texts
    bool wideChars;   // four-byte characters, and the text again in attributedBody (a bare one: the text)
    std::int64_t date;
    int handle;
};

std::string GuidOf(int id)
{
    char guid[40];
    std::snprintf(guid, sizeof guid, "%08X-1E0A-4C7B-9D2E-%012X", 0xA5000000u + static_cast<unsigned>(id),
                  0x5EED0000u + static_cast<unsigned>(id) * 7919u);
    return guid;
}

Message MakeMessage(int id, std::size_t sizeIndex)
{
    static const char* kWords[] = {"we ", "could ", "meet ", "at ", "the ", "cafe ", "by ", "river ", "and ", "walk "};
    const std::size_t size = kTextSizes[sizeIndex % std::size(kTextSizes)];
    const bool wide = sizeIndex % std::size(kTextSizes) == std::size(kTextSizes) - 1;
    std::string text = "<" + std::to_string(id) + ">";
    for (std::size_t i = 0; text.size() < size && !wide; ++i) text += kWords[(id + i) % std::size(kWords)];
    if (wide) {
        for (std::size_t i = 0; i < size; ++i) text += "\xF0\x9F\x98\x80";  // one emoji, four bytes
    } else {
        text.resize(size);
    }
    return {id, GuidOf(id), text, size <= 8, wide, kFirstDate + 60 * id, 1 + id % 2};
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

const std::string kAccountGuid = "3F2C9A10-77B4-4E21-A8D5-0B6E14C9F3A2";

std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

std::string InsertSql(const Message& m)
{
    const std::string date = std::to_string(m.date);
    const std::string join = "INSERT INTO chat_message_join VALUES (" + std::to_string(m.handle) + ", " +
                             std::to_string(m.id) + ");";
    // iOS keeps the text again in a typed stream; its bytes here are the text's own, framed
    const std::string body = m.wideChars ? "x'" + Hex("\x04\x0bstreamtyped" + m.text + "\x86\x84") + "'" : "NULL";
    if (m.bare) {
        return "INSERT INTO message (ROWID, guid, text, handle_id, attributedBody, date) VALUES (" +
               std::to_string(m.id) + ", " + Quoted(m.guid) + ", " + Quoted(m.text) + ", " + std::to_string(m.handle) +
               ", " + body + ", " + date + ");" + join;
    }
    const bool unread = m.id % 4 == 3;  // marked read later: its record grows
    return "INSERT INTO message (ROWID, guid, text, handle_id, attributedBody, service, account, account_guid,"
           " date, date_read, date_delivered, is_delivered, is_finished, is_from_me, is_read, is_sent) VALUES (" +
           std::to_string(m.id) + ", " + Quoted(m.guid) + ", " + Quoted(m.text) + ", " + std::to_string(m.handle) +
           ", " + body + ", 'iMessage', 'e:me@example.com', " + Quoted(kAccountGuid) + ", " + date + ", " +
           (unread ? "0" : date + " + 5") + ", " + date + " + 2, 1, 1, " + (m.id % 3 == 0 ? "1" : "0") + ", " +
           (unread ? "0" : "1") + ", " + (m.id % 3 == 0 ? "1" : "0") + ");" + join;
}

std::string DeleteSql(const std::vector<int>& ids)
{
    std::string list;
    for (const int id : ids) list += (list.empty() ? "" : ", ") + std::to_string(id);
    return "BEGIN; DELETE FROM chat_message_join WHERE message_id IN (" + list + "); DELETE FROM message WHERE ROWID IN (" +
           list + "); COMMIT;";
}

// [SECTION] What of a record stands

std::string ReadWhole(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string MarkReadSql(int id)
{
    return "UPDATE message SET is_read = 1, date_read = date + 5 WHERE ROWID = " + std::to_string(id) + ";";
}

// The message as SQLite writes it: its record and the values a recovered row holds (NULL
// for the rowid's column, whose value is the cell's rowid).
struct Written {
    std::string record;
    std::vector<RecordValue> values;
};

std::vector<RecordValue> MessageValues(const std::string& path, int id)
{
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    std::vector<RecordValue> values;
    sqlite3_open(path.c_str(), &db);
    const std::string sql = "SELECT * FROM message WHERE ROWID = " + std::to_string(id);
    sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr);
    if (sqlite3_step(select) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(select); ++i) {
            RecordValue& value = values.emplace_back();
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(select, i));
            switch (i == 0 ? SQLITE_NULL : sqlite3_column_type(select, i)) {
            case SQLITE_INTEGER: value = {RecordValue::Integer, sqlite3_column_int64(select, i), 0, {}}; break;
            case SQLITE_FLOAT: value = {RecordValue::Real, 0, sqlite3_column_double(select, i), {}}; break;
            case SQLITE_TEXT:
            case SQLITE_BLOB:
                value.kind = sqlite3_column_type(select, i) == SQLITE_TEXT ? RecordValue::Text : RecordValue::Blob;
                value.bytes.assign(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(select, i)));
                break;
            default: break;
            }
        }
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    return values;
}

// The message (once marked read, when `read`) written alone into a scratch database with
// pages large enough to keep it whole; its record read from the one cell that holds its guid.
Written WrittenMessage(const Message& m, bool read, const std::string& folder)
{
    constexpr std::size_t kPage = 65536;
    const std::string path = folder + "/record.db";
    {
        DeletingWriter writer(path);
        writer.Exec("PRAGMA page_size=65536;" + kIos10Schema + InsertSql(m) + (read ? MarkReadSql(m.id) : ""));
    }
    Written written{{}, MessageValues(path, m.id)};
    const std::string file = ReadWhole(path);
    std::filesystem::remove(path);
    for (std::size_t start = 0; start + kPage <= file.size(); start += kPage) {
        const auto page = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(file.data()) + start, kPage);
        const auto parsed = BTreePage::Parse(page, start == 0 ? 100 : 0, kPage);
        if (!parsed || parsed->Type() != PageType::TableLeaf || parsed->CellCount() != 1) continue;
        const auto cell = ReadTableLeafCell(page, *parsed->CellOffset(0), kPage, kPage, 1 << 24);
        if (!cell) continue;
        written.record = file.substr(start + cell->payloadOffset, cell->localSize);
        if (written.record.find(m.guid) != std::string::npos) break;
    }
    return written;
}

// How much of a deleted record the files still hold, in one piece. A free block's chain
// writes over the first four bytes of the cell it begins with: with the payload size and
// rowid, the record's first two bytes (its header's size and the rowid column's NULL) may
// go, and are not asked for.
enum class Stands { Nothing, Start, Whole };
constexpr std::size_t kMayBeWrittenOver = 2;

Stands WhatStands(const std::string& record, const Message& m, const std::string& files, std::uint32_t usable)
{
    const std::size_t local = LocalPayloadSize(record.size(), usable);
    if (local == record.size() && files.find(record.substr(kMayBeWrittenOver)) != std::string::npos) return Stands::Whole;
    // the header, the guid and the first character of the text
    const std::size_t textAt = record.find(m.guid) + m.guid.size();
    const std::string start = record.substr(kMayBeWrittenOver, textAt + 1 - kMayBeWrittenOver);
    return files.find(start) != std::string::npos ? Stands::Start : Stands::Nothing;
}

// [SECTION] Pages written byte by byte

// What is written into the message table's root page after SQLite wrote the database.
enum class Craft {
    None,
    // a leaf of two live cells whose gap holds a stale free block (its size past the gap's
    // end), the record it took the start of, written over by a free block whose record lost
    // its first four bytes and by a whole cell
    StaleBlockOverLaterRecords,
    // an interior root whose gap begins with the offsets an older, longer cell-pointer array
    // left, over the payload size and rowid of a whole record
    HeaderBehindPointerRemnants,
    PointerNoise,                // the interior root's gap: two-byte offsets into the page
    RandomBytesAfterRemnants,    // the remnants, then random bytes
};

std::string U16(std::size_t value) { return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)}; }

// SQLite's varint of a value below 2^14.
std::string Varint(std::uint64_t value)
{
    if (value < 0x80) return std::string(1, static_cast<char>(value));
    return {static_cast<char>(0x80 | value >> 7), static_cast<char>(value & 0x7F)};
}

std::string CellOf(const Written& message, int id)
{
    return Varint(message.record.size()) + Varint(id) + message.record;
}

std::uint32_t MessageRoot(const std::string& path)
{
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = 'message'", -1, &select, nullptr);
    const auto root = sqlite3_step(select) == SQLITE_ROW ? static_cast<std::uint32_t>(sqlite3_column_int(select, 0)) : 0;
    sqlite3_finalize(select);
    sqlite3_close(db);
    return root;
}

// The remnants of a cell-pointer array from `from` up to `to`: offsets into the page, falling
// as a leaf's pointers do, each past the array's end.
void PutPointerRemnants(std::string& page, std::size_t from, std::size_t to)
{
    const std::size_t count = (to - from) / 2;
    for (std::size_t i = 0; i < count; ++i) {
        page.replace(from + 2 * i, 2, U16(to + 2 + (page.size() - to - 3) * (count - i) / count));
    }
}

// Rewrites the message table's root page (crafted: the messages whose records are written
// into it, in the order the shape takes them).
void CraftRoot(Craft craft, const std::string& path, std::uint32_t pageSize, const std::vector<int>& crafted,
               const std::vector<Written>& written)
{
    const std::uint32_t root = MessageRoot(path);
    ASSERT_GT(root, 1u);
    const std::uint64_t at = std::uint64_t{root - 1} * pageSize;
    std::string page = ReadWhole(path).substr(at, pageSize);
    const auto bytes = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(page.data()), pageSize);
    const auto parsed = BTreePage::Parse(bytes, 0, pageSize);
    ASSERT_TRUE(parsed);
    const auto cellOf = [&](int id) { return CellOf(written[static_cast<std::size_t>(id - 1)], id); };
    std::mt19937 random(52);
    if (craft == Craft::StaleBlockOverLaterRecords) {
        ASSERT_EQ(parsed->Type(), PageType::TableLeaf);
        ASSERT_EQ(parsed->CellCount(), 2u);
        std::string cells[2];
        for (std::size_t i = 0; i < 2; ++i) {
            const std::size_t offset = *parsed->CellOffset(i);
            cells[i] = page.substr(offset, ReadTableLeafCell(bytes, offset, pageSize, pageSize, 1 << 24)->end - offset);
        }
        std::string leaf(pageSize, '\0');
        const std::size_t second = pageSize - cells[1].size();
        const std::size_t first = second - cells[0].size();
        leaf.replace(0, 8, std::string("\x0D\0\0\0\x02", 5) + U16(first) + std::string(1, '\0'));
        leaf.replace(8, 4, U16(first) + U16(second));
        leaf.replace(first, cells[0].size(), cells[0]);
        leaf.replace(second, cells[1].size(), cells[1]);
        // from the gap's end down: the whole cell, the block's record, the older record
        const std::string older = cellOf(crafted[0]), block = cellOf(crafted[1]), whole = cellOf(crafted[2]);
        const std::size_t wholeAt = first - whole.size();
        const std::size_t blockAt = wholeAt - block.size();
        // its header, guid and text; its typed stream and date lie where the block's record took them
        const std::size_t kOlderKept = older.find("streamtyped") + 8;
        const std::size_t olderAt = blockAt - kOlderKept;
        ASSERT_LT(kOlderKept, older.size());
        ASSERT_GT(olderAt, 12u);
        leaf.replace(olderAt, kOlderKept, older.substr(0, kOlderKept));
        leaf.replace(olderAt, 4, U16(0) + U16(second - olderAt));  // past the gap, over the first live cell
        leaf.replace(blockAt, block.size(), block);
        leaf.replace(blockAt, 4, U16(0) + U16(block.size()));
        leaf.replace(wholeAt, whole.size(), whole);
        page = leaf;
    } else {
        ASSERT_EQ(parsed->Type(), PageType::TableInterior);
        ASSERT_EQ(parsed->CellCount(), 1u);
        const std::size_t gapEnd = *parsed->CellOffset(0);
        const std::size_t headerAt = pageSize == 1024 ? 94 : 216;  // after the remnants
        if (craft == Craft::PointerNoise) {
            for (std::size_t i = 14; i + 2 <= gapEnd; i += 2) page.replace(i, 2, U16(random() % pageSize));
        } else {
            PutPointerRemnants(page, 14, headerAt);
        }
        if (craft == Craft::HeaderBehindPointerRemnants) {
            const std::string& record = written[static_cast<std::size_t>(crafted[0] - 1)].record;
            ASSERT_LT(headerAt + record.size(), gapEnd);
            page.replace(headerAt, record.size(), record);
        }
        if (craft == Craft::RandomBytesAfterRemnants) {
            for (std::size_t i = headerAt; i < gapEnd; ++i) page[i] = static_cast<char>(random());
        }
    }
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(at));
    file.write(page.data(), static_cast<std::streamsize>(page.size()));
}

// [SECTION] The shapes

struct Shape {
    const char* name;
    std::uint32_t pageSize;
    bool wal;              // the deletes in WAL mode, the -wal kept without a checkpoint
    int messages;
    std::vector<int> deleted;
    int laterMessages = 0;  // written after the deletes, into the freed space
    bool randomFreePages = false;
    // Marked read after the deletes: their records grow and move into the freed space, at its
    // end; of those, some are deleted last, their cells freed next to what they took.
    std::vector<int> readLater = {};
    std::vector<int> deletedLast = {};
    Craft craft = Craft::None;
    std::vector<int> crafted = {};  // messages never written by SQLite whose records the craft writes
};

std::vector<int> Every(int step, int first, int last)
{
    std::vector<int> ids;
    for (int id = first; id <= last; id += step) ids.push_back(id);
    return ids;
}

std::vector<Shape> Shapes()
{
    std::vector<Shape> shapes;
    for (const std::uint32_t pageSize : {1024u, 4096u}) {
        for (const bool wal : {false, true}) {
            shapes.push_back({"scattered deletes", pageSize, wal, 45, Every(4, 2, 45)});
            shapes.push_back({"deletes that empty pages", pageSize, wal, 45, Every(1, 10, 30)});
            shapes.push_back({"later messages take freed space", pageSize, wal, 45, Every(3, 1, 45), 12});
            shapes.push_back({"messages read later take freed space, some deleted then", pageSize, wal, 45,
                              Every(4, 2, 45), 0, false, Every(4, 3, 45), Every(8, 3, 45)});
        }
    }
    shapes.push_back({"random bytes in the free pages", 1024, false, 45, Every(1, 5, 40), 0, true});
    for (const std::uint32_t pageSize : {1024u, 4096u}) {
        // live messages enough for two leaves under an interior root
        const int twoLeaves = pageSize == 1024 ? 5 : 7;
        shapes.push_back({"a stale free block over later records", pageSize, false, 2, {}, 0, false, {}, {},
                          Craft::StaleBlockOverLaterRecords, {kTypedSms, 11, 19}});
        shapes.push_back({"a record behind pointer remnants", pageSize, false, twoLeaves, {}, 0, false, {}, {},
                          Craft::HeaderBehindPointerRemnants, {13}});
        shapes.push_back({"pointer-like noise", pageSize, false, twoLeaves, {}, 0, false, {}, {}, Craft::PointerNoise});
        shapes.push_back({"random bytes after pointer remnants", pageSize, false, twoLeaves, {}, 0, false, {}, {},
                          Craft::RandomBytesAfterRemnants});
    }
    return shapes;
}

void WriteShape(const Shape& shape, const std::string& path, const std::vector<Message>& messages)
{
    DeletingWriter writer(path);
    writer.Exec("PRAGMA page_size=" + std::to_string(shape.pageSize) + ";" + kIos10Schema);
    std::string inserts;
    for (const Message& m : messages) {
        if (m.id <= shape.messages) inserts += InsertSql(m);
    }
    writer.Exec("BEGIN;" + inserts + "COMMIT;");
    if (shape.wal) writer.Exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;");
    if (shape.deleted.empty()) return;
    // half the deletes in one transaction, the rest one by one
    const std::size_t half = shape.deleted.size() / 2;
    writer.Exec(DeleteSql({shape.deleted.begin(), shape.deleted.begin() + static_cast<std::ptrdiff_t>(half)}));
    for (std::size_t i = half; i < shape.deleted.size(); ++i) writer.Exec(DeleteSql({shape.deleted[i]}));
    for (const Message& m : messages) {
        if (m.id > shape.messages && m.id <= shape.messages + shape.laterMessages) writer.Exec(InsertSql(m));
    }
    for (const int id : shape.readLater) writer.Exec(MarkReadSql(id));
    for (const int id : shape.deletedLast) writer.Exec(DeleteSql({id}));
}

// Overwrites the leaf pages of the freelist with random bytes.
void FillFreePages(const std::string& path, std::uint32_t pageSize)
{
    std::vector<std::uint32_t> free;
    {
        const std::string file = ReadWhole(path);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
        const auto word = [&](std::uint64_t at) { return BigEndian32({bytes + at, 4}); };
        std::uint32_t trunk = word(32);
        while (trunk != 0 && std::uint64_t{trunk} * pageSize <= file.size()) {
            const std::uint64_t at = std::uint64_t{trunk - 1} * pageSize;
            const std::uint32_t leaves = word(at + 4);
            for (std::uint32_t i = 0; i < leaves && 8 + 4 * i + 4 <= pageSize; ++i) free.push_back(word(at + 8 + 4 * i));
            trunk = word(at);
        }
    }
    ASSERT_FALSE(free.empty());
    std::mt19937 random(36);
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    for (const std::uint32_t page : free) {
        std::string bytes(pageSize, '\0');
        for (char& byte : bytes) byte = static_cast<char>(random());
        file.seekp(static_cast<std::streamoff>(std::uint64_t{page - 1} * pageSize));
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
}

TEST(scan_deleted, EveryDeletedMessageThatStandsComesBackOnce)
{
    std::vector<Message> messages;
    for (int id = 1; id <= 60; ++id) messages.push_back(MakeMessage(id, static_cast<std::size_t>(id)));
    messages.push_back({kTypedSms, GuidOf(kTypedSms), "<61>see you by the river at six", true, true,
                        kFirstDate + 60 * kTypedSms, 2});
    ScanTestFolder scratch;
    std::vector<Written> written;
    std::vector<Written> writtenRead;  // as marked read later
    for (const Message& m : messages) {
        written.push_back(WrittenMessage(m, false, scratch.Path()));
        writtenRead.push_back(WrittenMessage(m, true, scratch.Path()));
    }
    std::map<std::string, std::string> cannot;  // deleted messages nothing of whose record stands, by shape
    for (const Shape& shape : Shapes()) {
        const std::string name = std::string(shape.name) + (shape.wal ? ", WAL" : ", rollback") + ", pages of " +
                                 std::to_string(shape.pageSize);
        SCOPED_TRACE(name);
        ScanTestFolder folder;
        const std::string path = folder.File("sms.db");
        WriteShape(shape, path, messages);
        if (shape.randomFreePages) FillFreePages(path, shape.pageSize);
        if (shape.craft != Craft::None) CraftRoot(shape.craft, path, shape.pageSize, shape.crafted, written);
        if (HasFatalFailure()) return;
        const std::string files = ReadWhole(path) + ReadWhole(path + "-wal");

        const DeletedRows rows = Recover(path, kTargets);
        ASSERT_EQ(rows.tables.size(), 2u);
        const RecoveredTable& table = rows.tables[0];
        const auto column = [&](const char* columnName) { return static_cast<std::size_t>(table.Column(columnName)); };
        std::map<std::string, std::vector<const RecoveredRow*>> byGuid;
        for (const RecoveredRow& row : table.rows) byGuid[row.values[column("guid")].bytes].push_back(&row);

        std::set<int> deleted(shape.deleted.begin(), shape.deleted.end());
        deleted.insert(shape.deletedLast.begin(), shape.deletedLast.end());
        deleted.insert(shape.crafted.begin(), shape.crafted.end());
        for (const Message& m : messages) {
            SCOPED_TRACE("message " + std::to_string(m.id) + ", " + std::to_string(m.text.size()) + " bytes of text");
            const auto found = byGuid.find(m.guid);
            const bool made = m.id <= shape.messages + shape.laterMessages || deleted.count(m.id);
            const bool live = made && !deleted.count(m.id);
            if (live || !made) {
                EXPECT_EQ(found, byGuid.end()) << (live ? "a live message came back" : "a message never written");
                continue;
            }
            const bool read = std::count(shape.readLater.begin(), shape.readLater.end(), m.id) != 0;
            const Written& message = (read ? writtenRead : written)[static_cast<std::size_t>(m.id - 1)];
            const Stands stands = WhatStands(message.record, m, files, shape.pageSize);
            if (stands == Stands::Nothing) {
                cannot[name] += " " + std::to_string(m.id) + "(" + std::to_string(m.text.size()) + ")";
                continue;
            }
            if (found == byGuid.end()) {
                ADD_FAILURE() << "it stands " << (stands == Stands::Whole ? "whole" : "in part")
                              << " and did not come back";
                continue;
            }
            EXPECT_EQ(found->second.size(), 1u) << "it came back more than once";
            const RecoveredRow& row = *found->second.front();
            // a rowid comes only from a cell that kept it
            EXPECT_EQ(row.rowid.value_or(m.id), m.id);
            if (stands == Stands::Whole) {
                // the whole copy, wherever a damaged one stands too
                for (std::size_t i = 0; i < table.columns.size(); ++i) {
                    EXPECT_TRUE(row.values[i] == message.values[i]) << table.columns[i] << " is not the message's";
                }
            } else {
                const std::string& text = row.values[column("text")].bytes;
                EXPECT_EQ(text, m.text.substr(0, text.size())) << "not the start of its text";
                // what was lost reads as NULL, never as the bytes of what took its place (a copy
                // from before the message was marked read holds its values of then)
                const Written& unread = written[static_cast<std::size_t>(m.id - 1)];
                for (std::size_t i = 0; i < table.columns.size(); ++i) {
                    if (i == column("text") || row.values[i].kind == RecordValue::Null) continue;
                    EXPECT_TRUE(row.values[i] == message.values[i] || row.values[i] == unread.values[i])
                        << table.columns[i] << " is another row's";
                }
            }
        }

        for (const auto& [guid, found] : byGuid) {
            EXPECT_TRUE(guid.size() == 36 && guid.find("-1E0A-4C7B-9D2E-") != std::string::npos)
                << "a row no message made: '" << guid << "'";
        }
    }
    for (const auto& [name, ids] : cannot) std::printf("%s: nothing stands of deleted messages%s\n", name.c_str(), ids.c_str());
}

}  // namespace
