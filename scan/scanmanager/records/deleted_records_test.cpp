// Deleted records of the phone's own data as the scan finds them. sms.db messages for every
// way a phone leaves them behind: in rollback-journal and WAL mode, before and after a
// checkpoint, with texts on overflow pages, with the freed pages taken again by later
// messages, after VACUUM and with secure_delete on; each case lists exactly the messages
// that come back, every live message must appear once, unflagged, and updated messages must
// give no second copy. Then calls, contacts and notes among their live records, and the
// real address book of an iOS 15 phone with its -wal.
#include <algorithm>
#include <map>
#include <set>

#include "scan/data_type.h"
#include "scan/result_records.h"
#include "scan/scanmanager/core/fixture_unzip.h"
#include "scan/scanmanager/recovery/deleted_rows_test_support.h"
#include "scan/scanmanager/records/note_document_test_support.h"
#include "scan/scanmanager/records/scanners.h"
#include "scan/scanmanager/records/sms_test_support.h"

namespace {

using sms_test::Conversation;
using sms_test::Message;
using sms_test::Read;

constexpr std::int64_t kAppleEpoch = 978307200;
constexpr std::int64_t kFirstTime = 1690000000;  // 2023-07-22
constexpr int kMessagesPerChat = 60;
constexpr int kMessages = 2 * kMessagesPerChat;

// Messages 1-60 are Bob's chat (1), 61-120 Ann's (2), a minute apart; every fifth is sent.
int ChatOf(int id) { return id <= kMessagesPerChat ? 1 : 2; }
std::int64_t TimeOf(int id) { return kFirstTime + 60 * id; }
bool Sent(int id) { return id % 5 == 0; }
std::string TextOf(int id, bool longText)
{
    const std::string text = "Message " + std::to_string(id) + " about the weekend plans";
    return longText ? text + std::string(5000, static_cast<char>('a' + id % 26)) : text;
}

const char* kSchema = R"(
CREATE TABLE handle (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, id TEXT NOT NULL, service TEXT NOT NULL);
CREATE TABLE chat (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, chat_identifier TEXT,
  service_name TEXT, display_name TEXT);
CREATE TABLE chat_handle_join (chat_id INTEGER, handle_id INTEGER, UNIQUE(chat_id, handle_id));
CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, text TEXT,
  handle_id INTEGER DEFAULT 0, attributedBody BLOB, service TEXT, date INTEGER, date_read INTEGER DEFAULT 0,
  is_from_me INTEGER DEFAULT 0, is_read INTEGER DEFAULT 0, group_title TEXT, group_action_type INTEGER DEFAULT 0,
  associated_message_type INTEGER DEFAULT 0);
CREATE TABLE chat_message_join (chat_id INTEGER, message_id INTEGER, message_date INTEGER DEFAULT 0,
  PRIMARY KEY (chat_id, message_id));
CREATE INDEX chat_message_join_idx_message_id ON chat_message_join(message_id);
INSERT INTO handle VALUES (1, '+14155550101', 'SMS'), (2, 'ann@example.com', 'iMessage');
INSERT INTO chat VALUES (1, 'SMS;-;+14155550101', '+14155550101', 'SMS', ''),
  (2, 'iMessage;-;ann@example.com', 'ann@example.com', 'iMessage', '');
INSERT INTO chat_handle_join VALUES (1, 1), (2, 2);
)";

std::string InsertMessage(int id, bool longText)
{
    const std::string date = std::to_string((TimeOf(id) - kAppleEpoch) * 1000000000);
    return "INSERT INTO message (ROWID, guid, text, handle_id, service, date, is_from_me) VALUES (" +
           std::to_string(id) + ", 'guid-" + std::to_string(id) + "', '" + TextOf(id, longText) + "', " +
           std::to_string(ChatOf(id)) + ", 'SMS', " + date + ", " + (Sent(id) ? "1" : "0") +
           "); INSERT INTO chat_message_join VALUES (" + std::to_string(ChatOf(id)) + ", " + std::to_string(id) + ", " +
           date + ");";
}

std::string DeleteMessages(const std::set<int>& ids)
{
    std::string list;
    for (const int id : ids) list += (list.empty() ? "" : ", ") + std::to_string(id);
    return "DELETE FROM chat_message_join WHERE message_id IN (" + list + "); DELETE FROM message WHERE ROWID IN (" +
           list + ");";
}

// One step of a case: SQL, or a checkpoint of the log.
struct Step {
    std::string sql;
    bool checkpoint = false;
};
Step Sql(std::string sql) { return {std::move(sql), false}; }
Step Checkpoint() { return {{}, true}; }

struct SmsCase {
    const char* name;
    bool wal;
    bool secureDelete;
    std::set<int> longTexts;
    std::vector<Step> steps;           // after the 120 messages are written
    std::map<int, std::string> texts;  // messages whose text the steps changed
    std::set<int> deleted;             // gone from the live rows
    std::set<int> back;                // come back (in their chat, by their join row or their handle)
    // of those, messages whose tail was written over: the bytes of their text that survive
    // (their date is lost: no time)
    std::map<int, std::size_t> cutAfter = {};
    // of those, messages whose start was written over too: their rowid is lost
    std::set<int> rowidLost = {};
    // live messages whose date the steps took
    std::set<int> undated = {};
};

// What the scan must give: the live messages and those that come back, in their chats in
// time order; a chat of deleted messages alone is deleted.
std::vector<Conversation> Expected(const SmsCase& c)
{
    std::vector<Conversation> conversations{{"+14155550101", "", true, {}}, {"ann@example.com", "", true, {}}};
    for (int id = 1; id <= kMessages; ++id) {
        const auto changed = c.texts.find(id);
        const std::string text = changed != c.texts.end() ? changed->second : TextOf(id, c.longTexts.count(id) != 0);
        const auto cut = c.cutAfter.find(id);
        const std::int64_t time = c.undated.count(id) ? 0 : TimeOf(id);
        const Message message = cut == c.cutAfter.end()
                                    ? Message{c.deleted.count(id) != 0, Sent(id), text, time}
                                    : Message{true, Sent(id), text.substr(0, cut->second), 0};
        if ((!c.deleted.count(id) || c.back.count(id)) && !c.rowidLost.count(id)) {
            Conversation& conversation = conversations[static_cast<std::size_t>(ChatOf(id) - 1)];
            conversation.messages.push_back(message);
            conversation.deleted = conversation.deleted && message.deleted;
        }
    }
    // a chat is in time order, which is the order of the ids; a message whose date was lost
    // stands by its id between the messages around it, never first as if it were the oldest,
    // and at the end when its id is lost too
    for (const int id : c.rowidLost) {
        Conversation& conversation = conversations[static_cast<std::size_t>(ChatOf(id) - 1)];
        conversation.messages.push_back({true, Sent(id), TextOf(id, false).substr(0, c.cutAfter.at(id)), 0});
    }
    std::erase_if(conversations, [](const Conversation& conversation) { return conversation.messages.empty(); });
    return conversations;
}

std::set<int> Range(int first, int last)
{
    std::set<int> ids;
    for (int id = first; id <= last; ++id) ids.insert(id);
    return ids;
}

std::set<int> Union(std::set<int> a, const std::set<int>& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

TEST(scan_deleted, SmsMessagesOfEveryKindOfDeletion)
{
    const std::set<int> some{5, 17, 64, 90};
    const std::set<int> more{30, 31, 100};
    const SmsCase cases[] = {
        {"rollback journal", false, false, {}, {Sql(DeleteMessages(some))}, {}, some, some},
        {"WAL, deleted before a checkpoint", true, false, {}, {Sql(DeleteMessages(some)), Checkpoint()}, {}, some,
         some},
        {"WAL, deleted after a checkpoint", true, false, {}, {Checkpoint(), Sql(DeleteMessages(some))}, {}, some,
         some},
        {"WAL, deleted before and after a checkpoint that started the log over", true, false, {},
         {Checkpoint(), Sql(DeleteMessages(some)), Checkpoint(), Sql(DeleteMessages(more))}, {},
         Union(some, more), Union(some, more)},
        // the overflow page of 10 became the freelist's trunk: its text's first bytes remain
        {"overflow texts", false, false, {10, 20, 70},
         {Sql(DeleteMessages({10})), Sql(DeleteMessages({20, 70}))}, {}, {10, 20, 70}, {10, 20, 70}, {{10, 953}}},
        {"updated messages", false, false, {},
         {Sql("UPDATE message SET text = 'shorter' WHERE ROWID = 7;"
              "UPDATE message SET text = text || ' and a much longer tail than before', date_read = 1 WHERE ROWID = 8;"
              "UPDATE message SET is_read = 1, date_read = 700000000000000000 WHERE ROWID BETWEEN 60 AND 70;")},
         {{7, "shorter"}, {8, TextOf(8, false) + " and a much longer tail than before"}}, {}, {}},
        {"freed pages taken again by later messages", false, false, {},
         {Sql(DeleteMessages(Range(61, 120))), Sql(DeleteMessages(Range(1, 30))),
          Sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50)"
              " INSERT INTO message (ROWID, guid, text, handle_id, date) SELECT 200 + i, 'later ' || i,"
              " 'A later message that takes a freed page again', 0, 0 FROM n;")},
         {}, Union(Range(1, 30), Range(61, 120)), Union({30}, Range(116, 120)), {{30, 20}}, {30}},
        // each by its id, after the deleted message before it when that one comes back
        {"live messages without a date", true, false, {},
         {Checkpoint(),
          Sql("UPDATE message SET date = 0 WHERE ROWID = 45; UPDATE message SET date = NULL WHERE ROWID IN (1, 90);"),
          Sql(DeleteMessages({44, 89}))},
         {}, {44, 89}, {44, 89}, {}, {}, {1, 45, 90}},
        {"VACUUM", false, false, {}, {Sql(DeleteMessages(some)), Sql("VACUUM;")}, {}, some, {}},
        {"secure_delete on", false, true, {}, {Sql(DeleteMessages(some))}, {}, some, {}},
    };
    for (const SmsCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScanTestFolder folder;
        const std::string path = folder.File("sms.db");
        {
            DeletingWriter writer(path, c.secureDelete);
            if (c.wal) writer.Exec("PRAGMA journal_mode=WAL;");
            writer.Exec(kSchema);
            std::string inserts = "BEGIN;";
            for (int id = 1; id <= kMessages; ++id) inserts += InsertMessage(id, c.longTexts.count(id) != 0);
            writer.Exec(inserts + "COMMIT;");
            for (const Step& step : c.steps) {
                if (step.checkpoint) {
                    writer.Checkpoint();
                } else {
                    writer.Exec(step.sql);
                }
            }
        }
        auto database = OpenDatabase(path);
        ASSERT_TRUE(database);
        ScanBench bench;
        ASSERT_TRUE(ScanSms(*database, bench.context).ok());
        // (the later messages of the reuse case belong to no chat)
        EXPECT_EQ(Read(bench.sink), Expected(c));
    }
}

// [SECTION] Calls, contacts and notes

// Writes the statements (a checkpoint where a step says so) into a new database.
void Write(const std::string& path, bool wal, const std::vector<Step>& steps)
{
    DeletingWriter writer(path);
    if (wal) writer.Exec("PRAGMA journal_mode=WAL;");
    for (const Step& step : steps) {
        if (step.checkpoint) {
            writer.Checkpoint();
        } else {
            writer.Exec(step.sql);
        }
    }
}

TEST(scan_deleted, CallsComeBackAmongTheLiveOnesByTime)
{
    // the first call at 2023-03-01 10:00 UTC, one an hour; calls 2 and 4 deleted
    constexpr std::int64_t kT1 = 1677664800;
    struct Case {
        const char* name;
        std::string schema;
        std::string insert;  // ?1 number, ?2 time, ?3 duration, ?4 outgoing as the schema stores them
        std::string erase;
    };
    const auto apple = [](std::int64_t unix) { return std::to_string(unix - kAppleEpoch); };
    const Case cases[] = {
        {"CallHistory.storedata",
         "CREATE TABLE ZCALLRECORD (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZANSWERED INTEGER,"
         " ZCALLTYPE INTEGER, ZORIGINATED INTEGER, ZREAD INTEGER, ZDATE TIMESTAMP, ZDURATION FLOAT, ZADDRESS VARCHAR,"
         " ZNAME VARCHAR, ZUNIQUE_ID VARCHAR);",
         "INSERT INTO ZCALLRECORD (Z_PK, Z_ENT, Z_OPT, ZANSWERED, ZCALLTYPE, ZORIGINATED, ZDATE, ZDURATION, ZADDRESS,"
         " ZUNIQUE_ID) VALUES ($k, 2, 1, 1, 1, $out, $apple.5, $dur.0, CAST('$number' AS BLOB), 'UID-$k');",
         "DELETE FROM ZCALLRECORD WHERE Z_PK IN (2, 4);"},
        {"call_history.db",
         "CREATE TABLE call (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, address TEXT, date INTEGER, duration INTEGER,"
         " flags INTEGER, id INTEGER, name TEXT, country_code TEXT, read INTEGER);",
         "INSERT INTO call (ROWID, address, date, duration, flags, id, country_code, read) VALUES"
         " ($k, '$number', $unix, $dur, 4 + $out, -1, 'us', 1);",
         "DELETE FROM call WHERE ROWID IN (2, 4);"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanTestFolder folder;
        std::vector<Step> steps{Sql(c.schema)};
        for (int k = 1; k <= 5; ++k) {
            std::string insert = c.insert;
            const std::pair<std::string, std::string> fields[] = {
                {"$k", std::to_string(k)}, {"$out", std::to_string(k % 2)}, {"$apple", apple(kT1 + 3600 * k)},
                {"$unix", std::to_string(kT1 + 3600 * k)}, {"$dur", std::to_string(10 * k)},
                {"$number", "+1415555010" + std::to_string(k)}};
            for (const auto& [key, value] : fields) {
                for (std::size_t at = insert.find(key); at != std::string::npos; at = insert.find(key)) {
                    insert.replace(at, key.size(), value);
                }
            }
            steps.push_back(Sql(insert));
        }
        steps.push_back(Sql(c.erase));
        Write(folder.File("calls.db"), false, steps);
        auto database = OpenDatabase(folder.File("calls.db"));
        ASSERT_TRUE(database);
        ScanBench bench;
        ASSERT_TRUE(ScanCallHistory(*database, bench.context).ok());
        const auto calls = bench.sink.Records<CallHistoryRecord>(DataTypeCallHistory);
        ASSERT_EQ(calls.size(), 5u);
        for (int k = 1; k <= 5; ++k) {
            const CallHistoryRecord& call = *calls[static_cast<std::size_t>(k - 1)];
            EXPECT_EQ(Str(call.number), "+1415555010" + std::to_string(k));
            EXPECT_EQ(call.time, kT1 + 3600 * k);
            EXPECT_EQ(call.duration, 10 * k);
            EXPECT_EQ(call.outgoing, k % 2);
            EXPECT_EQ(call.deleted, k == 2 || k == 4) << k;
        }
    }
}

const char* kAddressBookSchema =
    "CREATE TABLE ABPerson (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, First TEXT, Last TEXT, Middle TEXT,"
    " Organization TEXT, Kind INTEGER, CreationDate INTEGER, ModificationDate INTEGER, ImageURI TEXT,"
    " guid TEXT NOT NULL, UNIQUE(guid));"
    "CREATE TABLE ABMultiValue (UID INTEGER PRIMARY KEY, record_id INTEGER, property INTEGER, identifier INTEGER,"
    " label INTEGER, value TEXT, guid TEXT NOT NULL, UNIQUE(guid));"
    "INSERT INTO ABPerson (ROWID, First, Last, Kind, CreationDate, guid) VALUES"
    " (1, 'Ann', 'Lee', 0, 700000000, 'p1'), (2, 'Bob', 'Stone', 0, 700000100, 'p2'),"
    " (3, 'Cy', 'Young', 0, 700000200, 'p3');"
    "INSERT INTO ABMultiValue (UID, record_id, property, identifier, label, value, guid) VALUES"
    " (1, 1, 3, 0, 1, '+14155550101', 'v1'), (2, 2, 3, 0, 1, '+14155550102', 'v2'),"
    " (3, 2, 4, 1, 2, 'bob@example.com', 'v3'), (4, 3, 3, 0, 1, '+14155550103', 'v4');";

TEST(scan_deleted, ContactsComeBackWithTheNumbersFoundForThem)
{
    struct Contact {
        std::string name, phone, email;
        bool deleted;
        bool operator==(const Contact&) const = default;
    };
    const Contact ann{"Ann Lee", "+14155550101", "", false};
    const Contact cy{"Cy Young", "+14155550103", "", false};
    struct Case {
        const char* name;
        bool wal;
        std::vector<Contact> expected;
    };
    const Case cases[] = {
        // the older version in the log keeps Bob's ROWID: his numbers are found by it
        {"WAL, deleted after a checkpoint", true, {ann, {"Bob Stone", "+14155550102", "bob@example.com", true}, cy}},
        // his ROWID was written over in the free block: he comes last, without numbers
        {"rollback journal", false, {ann, cy, {"Bob Stone", "", "", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanTestFolder folder;
        Write(folder.File("AddressBook.sqlitedb"), c.wal,
              {Sql(kAddressBookSchema), Checkpoint(),
               Sql("DELETE FROM ABMultiValue WHERE record_id = 2; DELETE FROM ABPerson WHERE ROWID = 2;")});
        auto database = OpenDatabase(folder.File("AddressBook.sqlitedb"));
        ASSERT_TRUE(database);
        ScanBench bench;
        ASSERT_TRUE(ScanAddressBook(*database, bench.context).ok());
        std::vector<Contact> contacts;
        for (const auto* record : bench.sink.Records<AddressBookRecord>(DataTypeAddressBook)) {
            contacts.push_back({Str(record->name), Str(record->phone), Str(record->email), record->deleted != 0});
        }
        EXPECT_EQ(contacts, c.expected);
    }
}

TEST(scan_deleted, NotesComeBackWhenTheirBodySurvives)
{
    std::string sql =
        "CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, Z_MAX INTEGER);"
        "INSERT INTO Z_PRIMARYKEY VALUES (11, 'ICNote', 0, 5), (14, 'ICFolder', 0, 1);"
        "CREATE TABLE ZICCLOUDSYNCINGOBJECT (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER,"
        " ZISPASSWORDPROTECTED INTEGER, ZMARKEDFORDELETION INTEGER, ZFOLDERTYPE INTEGER, ZFOLDER INTEGER,"
        " ZNOTEDATA INTEGER, ZCREATIONDATE TIMESTAMP, ZMODIFICATIONDATE1 TIMESTAMP, ZIDENTIFIER VARCHAR,"
        " ZTITLE1 VARCHAR);"
        "CREATE TABLE ZICNOTEDATA (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZNOTE INTEGER, ZDATA BLOB);"
        "INSERT INTO ZICCLOUDSYNCINGOBJECT (Z_PK, Z_ENT, Z_OPT, ZFOLDERTYPE, ZIDENTIFIER, ZTITLE1) VALUES"
        " (1, 14, 1, 0, 'F-1', 'Notes');";
    const std::string bodies[] = {"Groceries: eggs", "Diary: a long day", "Locked away", "Plans for May"};
    for (int k = 1; k <= 4; ++k) {
        std::string hex;
        for (const std::uint8_t byte : Gzip(NoteDocument(bodies[k - 1]))) {
            static const char* digits = "0123456789abcdef";
            hex += digits[byte >> 4];
            hex += digits[byte & 15];
        }
        const std::string note = std::to_string(k + 1);
        sql += "INSERT INTO ZICCLOUDSYNCINGOBJECT (Z_PK, Z_ENT, Z_OPT, ZISPASSWORDPROTECTED, ZFOLDER, ZNOTEDATA,"
               " ZCREATIONDATE, ZMODIFICATIONDATE1, ZIDENTIFIER, ZTITLE1) VALUES (" + note + ", 11, 1, " +
               (k == 3 ? "1" : "0") + ", 1, " + std::to_string(k) + ", " +
               // the diary's dates were never written: it has no time
               (k == 2 ? "NULL, NULL" : "700000000, " + std::to_string(700000000 + k)) + ", 'N-" + note +
               "', 'Title " + note + "');"
               "INSERT INTO ZICNOTEDATA VALUES (" + std::to_string(k) + ", 12, 1, " + note + ", x'" + hex + "');";
    }
    ScanTestFolder folder;
    Write(folder.File("NoteStore.sqlite"), true,
          {Sql(sql), Checkpoint(),
           Sql("DELETE FROM ZICNOTEDATA WHERE Z_PK IN (2, 3); DELETE FROM ZICCLOUDSYNCINGOBJECT WHERE Z_PK IN (3, 4);")});
    auto database = OpenDatabase(folder.File("NoteStore.sqlite"));
    ASSERT_TRUE(database);
    ScanBench bench;
    ASSERT_TRUE(ScanNoteStore(*database, bench.context).ok());
    std::vector<std::tuple<std::string, std::int64_t, bool>> notes;
    for (const auto* note : bench.sink.Records<MemoRecord>(DataTypeMemo)) {
        notes.emplace_back(Str(note->body), note->time, note->deleted != 0);
    }
    // the locked note (Z_PK 4) had no body to give; the diary stands by its Z_PK, without a time
    const std::vector<std::tuple<std::string, std::int64_t, bool>> expected{
        {"Groceries: eggs", kAppleEpoch + 700000001, false},
        {"Diary: a long day", 0, true},
        {"Plans for May", kAppleEpoch + 700000004, false}};
    EXPECT_EQ(notes, expected);
}

TEST(scan_deleted, RealAddressBookWithItsLogGivesNoDeletedContacts)
{
    // An iOS 15 phone's address book: its log rewrote other tables 174 times, but no page
    // of ABPerson or ABMultiValue; their free space is empty. Nothing must be made up.
    ScanTestFolder folder;
    ASSERT_TRUE(UnzipFlat(FixtureZip("testdata.addressBook.addressBook.josh_ios15_ffs.zip"), folder.Path()));
    const DeletedRows rows = Recover(folder.File("AddressBook.sqlitedb"),
                                     {{"ABPerson", {{"guid"}}, {}}, {"ABMultiValue", {{"guid"}}, {}}});
    ASSERT_EQ(rows.tables.size(), 2u);
    EXPECT_TRUE(rows.tables[0].rows.empty());
    EXPECT_TRUE(rows.tables[1].rows.empty());
    auto database = OpenDatabase(folder.File("AddressBook.sqlitedb"));
    ASSERT_TRUE(database);
    ScanBench bench;
    ASSERT_TRUE(ScanAddressBook(*database, bench.context).ok());
    const auto contacts = bench.sink.Records<AddressBookRecord>(DataTypeAddressBook);
    EXPECT_EQ(contacts.size(), 9u);
    for (const auto* contact : contacts) EXPECT_EQ(contact->deleted, 0);
}

}  // namespace
