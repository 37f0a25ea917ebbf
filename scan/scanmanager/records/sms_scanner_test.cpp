/*
 * Tests ScanSms by building an sms.db from SQL for each schema generation, scanning it with a
 * bench whose contact book knows Bob and Ann, and comparing what the sink received, read back by
 * sms_test::Read, with expected conversations. Every fixture shares the same two chats and the
 * same few messages, so the same expectations recur across generations. The cases cover the iOS 9,
 * 14 and 16 chat schemas and the iOS 5 message table, rows whose kind columns are NULL, dropped
 * join tables, unknown or missing message tables, chaining with a stop request, and messages whose
 * chat row is gone.
 */
#include <fstream>
#include <iterator>

#include "scan/data_type.h"
#include "scan/result_records.h"
#include "scan/scanmanager/core/scanner_test_support.h"
#include "scan/scanmanager/records/scanners.h"
#include "scan/scanmanager/records/sms_test_support.h"

namespace {

using sms_test::Conversation;
using sms_test::Read;

// 2023-03-01 10:00:00 UTC and one minute later.
constexpr std::int64_t kT1 = 1677664800;
// Apple-time fixtures encode these two instants as 699357600 and 699357660 seconds since 2001;
// 699357600 + 978307200 = 1677664800 = kT1.
constexpr std::int64_t kT2 = kT1 + 60;

// Turns a file's bytes into lowercase hex so they can be spliced into an SQL x'...' blob literal.
std::string Hex(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string hex;
    for (std::istreambuf_iterator<char> it(file), end; it != end; ++it) {
        static const char* digits = "0123456789abcdef";
        const auto byte = static_cast<unsigned char>(*it);
        // The high nibble comes first, so byte 0xA7 becomes "a7".
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

const std::string kChatTables = R"(
CREATE TABLE handle (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, id TEXT NOT NULL, country TEXT,
  service TEXT NOT NULL, uncanonicalized_id TEXT);
CREATE TABLE chat (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, style INTEGER,
  state INTEGER, account_id TEXT, properties BLOB, chat_identifier TEXT, service_name TEXT,
  room_name TEXT, account_login TEXT, is_archived INTEGER DEFAULT 0, display_name TEXT);
CREATE TABLE chat_handle_join (chat_id INTEGER REFERENCES chat (ROWID) ON DELETE CASCADE,
  handle_id INTEGER REFERENCES handle (ROWID) ON DELETE CASCADE, UNIQUE(chat_id, handle_id));
CREATE TABLE chat_message_join (chat_id INTEGER REFERENCES chat (ROWID) ON DELETE CASCADE,
  message_id INTEGER REFERENCES message (ROWID) ON DELETE CASCADE, PRIMARY KEY (chat_id, message_id));
INSERT INTO handle VALUES (1, '+14155550101', 'us', 'SMS', '4155550101');
INSERT INTO handle VALUES (2, 'ann@example.com', 'us', 'iMessage', NULL);
INSERT INTO chat (ROWID, guid, chat_identifier, service_name, display_name)
  VALUES (1, 'SMS;-;+14155550101', '+14155550101', 'SMS', '');
INSERT INTO chat (ROWID, guid, chat_identifier, service_name, display_name)
  VALUES (2, 'iMessage;+;chat123', 'chat123', 'iMessage', 'Book club');
INSERT INTO chat_handle_join VALUES (1, 1), (2, 1), (2, 2);
)";

// iOS 9: dates in seconds since 2001, every body in text.
const std::string kIos9 = kChatTables + R"(
CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, text TEXT,
  replace INTEGER DEFAULT 0, service_center TEXT, handle_id INTEGER DEFAULT 0, subject TEXT,
  country TEXT, attributedBody BLOB, version INTEGER DEFAULT 0, type INTEGER DEFAULT 0,
  service TEXT, account TEXT, account_guid TEXT, error INTEGER DEFAULT 0, date INTEGER,
  date_read INTEGER, date_delivered INTEGER, is_delivered INTEGER DEFAULT 0,
  is_finished INTEGER DEFAULT 0, is_emote INTEGER DEFAULT 0, is_from_me INTEGER DEFAULT 0,
  is_empty INTEGER DEFAULT 0, is_read INTEGER DEFAULT 0, cache_has_attachments INTEGER DEFAULT 0,
  item_type INTEGER DEFAULT 0, group_title TEXT, group_action_type INTEGER DEFAULT 0);
INSERT INTO message (ROWID, guid, text, handle_id, service, date, is_from_me)
  VALUES (1, 'g1', 'Hello there', 1, 'SMS', 699357600, 0);
INSERT INTO message (ROWID, guid, text, handle_id, service, date, is_from_me)
  VALUES (2, 'g2', 'Hi back', 0, 'SMS', 699357660, 1);
INSERT INTO message (ROWID, guid, text, handle_id, service, date, is_from_me)
  VALUES (3, 'g3', 'Who picks the book?', 2, 'iMessage', 699357600, 0);
INSERT INTO message (ROWID, guid, text, handle_id, service, date, is_from_me, group_title)
  VALUES (4, 'g4', NULL, 2, 'iMessage', 699357630, 0, 'Book club');
INSERT INTO chat_message_join VALUES (1, 2), (1, 1), (2, 3), (2, 4);
)";

// iOS 14: nanoseconds, a tapback row that is no message of its own.
const std::string kIos14 = kChatTables + R"(
CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, text TEXT,
  handle_id INTEGER DEFAULT 0, attributedBody BLOB, service TEXT, date INTEGER, is_from_me INTEGER DEFAULT 0,
  item_type INTEGER DEFAULT 0, group_title TEXT, group_action_type INTEGER DEFAULT 0,
  associated_message_guid TEXT, associated_message_type INTEGER DEFAULT 0, balloon_bundle_id TEXT,
  thread_originator_guid TEXT, is_spam INTEGER DEFAULT 0);
INSERT INTO message (ROWID, guid, text, handle_id, service, date, is_from_me)
  VALUES (1, 'g1', 'Hello there', 1, 'SMS', 699357600000000000, 0);
INSERT INTO message (ROWID, guid, text, handle_id, service, date, is_from_me)
  VALUES (2, 'g2', 'Hi back', 0, 'SMS', 699357660123456789, 1);
INSERT INTO message (ROWID, guid, text, handle_id, service, date, is_from_me, associated_message_guid,
  associated_message_type) VALUES (3, 'g3', 'Loved "Hello there"', 0, 'SMS', 699357670000000000, 1, 'p:0/g1', 2000);
INSERT INTO message (ROWID, guid, text, handle_id, service, date, is_from_me)
  VALUES (4, 'g4', 'Who picks the book?', 2, 'iMessage', 699357600000000000, 0);
INSERT INTO chat_message_join VALUES (1, 1), (1, 2), (1, 3), (2, 4);
)";

// iOS 16 and later: bodies only in attributedBody, one message in "Recently Deleted", and a
// chat of which only deleted messages remain.
std::string Ios16()
{
    // Message 1's attributedBody takes the exact bytes of a test data file, since from iOS 16 the
    // body is read only from that column.
    const std::string body = Hex(std::string(TESSALY_TESTDATA_DIR) + "/typedstream/AttributedBodyTextOnly");
    // Message 2 (x'00ff') and message 3 appear only in chat_recoverable_message_join, and the
    // expectations have them deleted. Chat 2 holds nothing else, so its whole conversation is
    // marked deleted.
    return kChatTables + R"(
CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, text TEXT,
  handle_id INTEGER DEFAULT 0, attributedBody BLOB, service TEXT, date INTEGER, is_from_me INTEGER DEFAULT 0,
  group_title TEXT, group_action_type INTEGER DEFAULT 0, associated_message_type INTEGER DEFAULT 0,
  date_edited INTEGER DEFAULT 0);
CREATE TABLE chat_recoverable_message_join (chat_id INTEGER REFERENCES chat (ROWID) ON DELETE CASCADE,
  message_id INTEGER REFERENCES message (ROWID) ON DELETE CASCADE, delete_date INTEGER,
  ck_sync_state INTEGER DEFAULT 0, PRIMARY KEY (chat_id, message_id));
INSERT INTO message (ROWID, guid, text, handle_id, attributedBody, service, date, is_from_me)
  VALUES (1, 'g1', NULL, 1, x')" + body + R"(', 'SMS', 699357600000000000, 0);
INSERT INTO message (ROWID, guid, text, handle_id, attributedBody, service, date, is_from_me)
  VALUES (2, 'g2', NULL, 0, x'00ff', 'SMS', 699357660000000000, 1);
INSERT INTO message (ROWID, guid, text, handle_id, service, date, is_from_me)
  VALUES (3, 'g3', 'Who picks the book?', 2, 'iMessage', 699357600000000000, 0);
INSERT INTO chat_message_join VALUES (1, 1);
INSERT INTO chat_recoverable_message_join VALUES (1, 2, 700000000000000000, 0), (2, 3, 700000000000000000, 0);
)";
}

// iOS 5: one table, SMS rows with Unix dates, iMessage rows with Apple-time dates.
const std::string kIos5 = R"(
CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, address TEXT, date INTEGER, text TEXT,
  flags INTEGER, replace INTEGER, svc_center TEXT, group_id INTEGER, association_id INTEGER, height INTEGER,
  UIFlags INTEGER, version INTEGER, subject TEXT, country TEXT, headers BLOB, recipients BLOB,
  read INTEGER, madrid_attributedBody BLOB, madrid_handle TEXT, madrid_version INTEGER, madrid_guid TEXT,
  madrid_type INTEGER, madrid_roomname TEXT, madrid_service TEXT, madrid_account TEXT,
  madrid_account_guid TEXT, madrid_flags INTEGER, madrid_attachmentInfo BLOB, madrid_url TEXT,
  madrid_error INTEGER, is_madrid INTEGER, madrid_date_read INTEGER, madrid_date_delivered INTEGER);
INSERT INTO message (ROWID, address, date, text, flags, is_madrid) VALUES (1, '+14155550101', 1677664800, 'Hello there', 2, 0);
INSERT INTO message (ROWID, address, date, text, flags, is_madrid) VALUES (2, '+14155550101', 1677664860, 'Hi back', 3, 0);
INSERT INTO message (ROWID, address, date, text, flags, is_madrid, madrid_handle, madrid_flags, madrid_date_delivered)
  VALUES (3, NULL, 0, 'Who picks the book?', 0, 1, 'ann@example.com', 12289, 699357600);
INSERT INTO message (ROWID, address, date, text, flags, is_madrid, madrid_handle, madrid_flags, madrid_date_read)
  VALUES (4, NULL, 0, 'Me!', 0, 1, 'ann@example.com', 36869, 699357660);
)";

// Scans the sms.db built from the SQL, with an address book that knows Bob and Ann.
void ScanBuiltSmsDb(const std::string& sql, ScanBench& bench)
{
    ScanTestFolder folder;
    ExecuteSql(folder.File("sms.db"), sql);
    auto database = OpenDatabase(folder.File("sms.db"));
    ASSERT_TRUE(database);
    // The contacts are written differently from the stored addresses ("(415) 555-0101" and upper
    // case "ANN"). The expected names therefore depend on the contact lookup matching them. They
    // must be added before ScanSms, which looks names up while scanning.
    bench.contacts.Add("(415) 555-0101", "Bob Stone");
    bench.contacts.Add("ANN@example.com", "Ann Lee");
    const ScanStatus status = ScanSms(*database, bench.context);
    ASSERT_TRUE(status.ok()) << status.message;
}

struct GenerationCase {
    const char* name;
    std::string sql;
    std::vector<Conversation> expected;
};

std::vector<GenerationCase> Generations()
{
    const Conversation oneToOne{"+14155550101", "Bob Stone", false,
                                {{false, false, "Hello there", kT1}, {false, true, "Hi back", kT2}}};
    const Conversation group{"+14155550101, ann@example.com", "Book club", false,
                             {{false, false, "Who picks the book?", kT1}}};
    // Each generation yields the same two conversations despite its extra rows. In iOS 9, row 4
    // has a group_title and is filtered out. In iOS 14, row 3 is a tapback
    // (associated_message_type 2000) and is dropped. The iOS 14 date 699357660123456789 ns still
    // gives kT2, so the fraction of a second is dropped. For iOS 5, flags 3 has bit 0 set
    // (outgoing) and flags 2 does not. madrid_flags 36869 is in the sent list and 12289 is not.
    return {
        {"ios9", kIos9, {oneToOne, group}},
        {"ios14", kIos14, {oneToOne, group}},
        {"ios16",
         Ios16(),
         {{"+14155550101", "Bob Stone", false, {{false, false, "Noter test", kT1}, {true, true, "", kT2}}},
          {"+14155550101, ann@example.com", "Book club", true, {{true, false, "Who picks the book?", kT1}}}}},
        {"ios5",
         kIos5,
         {{"+14155550101", "Bob Stone", false, {{false, false, "Hello there", kT1}, {false, true, "Hi back", kT2}}},
          {"ann@example.com", "Ann Lee", false,
           {{false, false, "Who picks the book?", kT1}, {false, true, "Me!", kT2}}}}},
    };
}

TEST(SmsScanner, ReadsEveryGeneration)
{
    for (const GenerationCase& generation : Generations()) {
        SCOPED_TRACE(generation.name);
        ScanBench bench;
        ScanBuiltSmsDb(generation.sql, bench);
        EXPECT_EQ(Read(bench.sink), generation.expected);
        ASSERT_FALSE(bench.sink.progress.empty());
        // Only the last progress report is compared. Its total counts the unfiltered join rows, so
        // skipped rows, such as the tapback, must not leave it short.
        EXPECT_EQ(bench.sink.progress.back().current, bench.sink.progress.back().total);
    }
}

// A message whose service, direction or kind columns are NULL is read by what it holds: an
// iOS 5 row without its iMessage mark but with an iMessage handle (and no address) is an
// iMessage of that handle; a NULL direction is a received message.
TEST(SmsScanner, MessagesWhoseKindIsNullAreReadByWhatTheyHold)
{
    // kT3 is reached both as Apple seconds 699357700 and as iOS 5 Unix date 1677664900.
    const std::int64_t kT3 = kT1 + 100;
    struct Case {
        const char* name;
        std::string sql;
        std::vector<Conversation> expected;
    };
    // In the iOS 14 case, NULL associated_message_type and group_action_type pass the
    // COALESCE(..., 0) filters, and a NULL is_from_me reads as received. In the iOS 5 case, row 5
    // has NULL is_madrid, no address and a madrid_handle, so COALESCE makes it an iMessage from
    // Ann. Row 6 has an address, so it stays an SMS, and its NULL flags give a received message.
    // Because rows are ordered by party and then date, each new row lands last in its party's
    // conversation.
    const Case cases[] = {
        {"ios14", kIos14 + R"(
INSERT INTO message (ROWID, guid, text, handle_id, service, date, is_from_me, item_type, group_action_type,
  associated_message_type) VALUES (5, 'g5', 'Of no kind', 1, NULL, 699357700000000000, NULL, NULL, NULL, NULL);
INSERT INTO chat_message_join VALUES (1, 5);
)",
         {{"+14155550101", "Bob Stone", false,
           {{false, false, "Hello there", kT1}, {false, true, "Hi back", kT2}, {false, false, "Of no kind", kT3}}},
          {"+14155550101, ann@example.com", "Book club", false, {{false, false, "Who picks the book?", kT1}}}}},
        {"ios5", kIos5 + R"(
INSERT INTO message (ROWID, address, date, text, flags, is_madrid, madrid_handle, madrid_flags, madrid_date_delivered)
  VALUES (5, NULL, 0, 'Of no kind', NULL, NULL, 'ann@example.com', 12289, 699357700);
INSERT INTO message (ROWID, address, date, text, flags, is_madrid) VALUES (6, '+14155550101', 1677664900, 'SMS', NULL, NULL);
)",
         {{"+14155550101", "Bob Stone", false,
           {{false, false, "Hello there", kT1}, {false, true, "Hi back", kT2}, {false, false, "SMS", kT3}}},
          {"ann@example.com", "Ann Lee", false,
           {{false, false, "Who picks the book?", kT1}, {false, true, "Me!", kT2}, {false, false, "Of no kind", kT3}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanBench bench;
        ScanBuiltSmsDb(c.sql, bench);
        EXPECT_EQ(Read(bench.sink), c.expected);
    }
}

// A damaged or partly copied sms.db: every message is read without the table that is gone,
// which is said once; without chats each handle's messages are one conversation.
TEST(SmsScanner, ReadsEveryMessageWithoutAJoinedTable)
{
    // Without chats, messages are grouped by handle. Message 2 has handle_id 0, so it forms the
    // conversation "me", with no address or name. The tapback row is still filtered out.
    const Conversation bob{"+14155550101", "Bob Stone", false, {{false, false, "Hello there", kT1}}};
    const Conversation me{"", "", false, {{false, true, "Hi back", kT2}}};
    const Conversation ann{"ann@example.com", "Ann Lee", false, {{false, false, "Who picks the book?", kT1}}};
    const Conversation chat1{"+14155550101", "Bob Stone", false,
                             {{false, false, "Hello there", kT1}, {false, true, "Hi back", kT2}}};
    struct Case {
        const char* table;
        std::vector<Conversation> expected;
    };
    // When chat_handle_join or handle is gone, chats keep their messages but have no handles. The
    // group chat's expected address is then its chat_identifier, "chat123". Chat 1's identifier
    // already equals its handle, so its conversation is unchanged.
    const Case cases[] = {
        {"chat", {me, bob, ann}},
        {"chat_message_join", {me, bob, ann}},
        {"chat_handle_join", {chat1, {"chat123", "Book club", false, {{false, false, "Who picks the book?", kT1}}}}},
        {"handle", {chat1, {"chat123", "Book club", false, {{false, false, "Who picks the book?", kT1}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        ScanBench bench;
        ScanBuiltSmsDb(kIos14 + "DROP TABLE " + c.table + ";", bench);
        EXPECT_EQ(Read(bench.sink), c.expected);
        // ReportMissingJoins must name the dropped table exactly once and name no other table.
        EXPECT_EQ(bench.sink.missingTables[DataTypeSms], std::vector<std::string>{c.table});
    }
}

TEST(SmsScanner, WithoutItsMessagesTheStoreIsDamagedElseOfAnUnknownSchema)
{
    struct Case {
        const char* name;
        std::string sql;
        ScanStatus::Code code;
    };
    // A message table with neither the chat columns nor the iOS 5 columns gives UnknownSchema. A
    // missing message table goes through RecordTableMissing, which the test expects to report
    // Damaged. Neither case may deliver any chain.
    const Case cases[] = {
        {"columns unknown", "CREATE TABLE message (ROWID INTEGER PRIMARY KEY, body TEXT);", ScanStatus::UnknownSchema},
        {"no message table", kIos14 + "DROP TABLE message;", ScanStatus::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanTestFolder folder;
        ExecuteSql(folder.File("sms.db"), c.sql);
        auto database = OpenDatabase(folder.File("sms.db"));
        ScanBench bench;
        EXPECT_EQ(ScanSms(*database, bench.context).code, c.code);
        EXPECT_TRUE(bench.sink.chains.empty());
    }
}

TEST(SmsScanner, LongHistoriesComeInChainsAndStopBetweenThem)
{
    ScanTestFolder folder;
    std::string sql = kIos14;
    // The recursive CTE makes chats 10 to 1509, each with one message dated 0 and no handle.
    // Together with the fixture's two chats, that gives 1502 conversations.
    sql += "WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM n WHERE i < 1509) "
           "INSERT INTO chat (ROWID, guid, chat_identifier) SELECT i, 'c' || i, '+1555000' || i FROM n;"
           "INSERT INTO message (ROWID, guid, text, date) SELECT ROWID, 'm' || ROWID, 'x', 0 FROM chat WHERE ROWID >= 10;"
           "INSERT INTO chat_message_join SELECT ROWID, ROWID FROM chat WHERE ROWID >= 10;";
    ExecuteSql(folder.File("sms.db"), sql);
    auto database = OpenDatabase(folder.File("sms.db"));

    ScanBench all;
    ASSERT_TRUE(ScanSms(*database, all.context).ok());
    EXPECT_EQ(all.sink.Records<SmsConversationRecord>(DataTypeSms).size(), 1502u);
    EXPECT_EQ(all.sink.chains.size(), 4u);  // 500 + 500 + 500 + 2

    // The bench built with 2 ends with two chains delivered and a Stopped status. The stop is
    // therefore seen between chains, and the scan does not report success with a partial result.
    ScanBench stopped(2);
    EXPECT_EQ(ScanSms(*database, stopped.context).code, ScanStatus::Stopped);
    EXPECT_EQ(stopped.sink.chains.size(), 2u);
}

TEST(scan_deleted, SmsMessagesWhoseChatIsGoneJoinAConversationMadeForIt)
{
    ScanTestFolder folder;
    // Message 9 is joined to chat 42, which has no chat row. ScanChats marks such a chat as gone,
    // so the message is deleted and its conversation gets the empty party.
    ExecuteSql(folder.File("sms.db"), kIos14 + "INSERT INTO message (ROWID, guid, text, date, is_from_me)"
                                               " VALUES (9, 'g9', 'chat deleted', 699357700000000000, 0);"
                                               "INSERT INTO chat_message_join VALUES (42, 9);");
    auto database = OpenDatabase(folder.File("sms.db"));
    ScanBench bench;
    ASSERT_TRUE(ScanSms(*database, bench.context).ok());
    const auto conversations = Read(bench.sink);
    ASSERT_EQ(conversations.size(), 3u);
    EXPECT_FALSE(conversations[0].deleted);
    EXPECT_FALSE(conversations[1].deleted);
    // ORDER BY j.chat_id puts chat 42 after chats 1 and 2. The conversation is deleted because its
    // only message is, and 699357700 Apple seconds gives kT1 + 100.
    EXPECT_EQ(conversations[2], (Conversation{"", "", true, {{true, false, "chat deleted", kT1 + 100}}}));
}

}  // namespace
