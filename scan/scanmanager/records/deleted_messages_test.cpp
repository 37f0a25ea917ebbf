// Deleted sms.db messages as the scan finds them, for every way a phone leaves them behind:
// in rollback-journal and WAL mode, before and after a checkpoint, with texts on overflow
// pages, with the freed pages taken again by later messages, after VACUUM and with
// secure_delete on. Each case lists exactly the messages that come back; every live message
// must appear once, unflagged, and updated messages must give no second copy.
#include <map>
#include <set>

#include "scan/data_type.h"
#include "scan/result_records.h"
#include "scan/scanmanager/recovery/deleted_rows_test_support.h"
#include "scan/scanmanager/records/scanners.h"

namespace {

// Seconds from the Unix epoch to the Apple epoch; message dates are stored relative to it.
constexpr std::int64_t kAppleEpoch = 978307200;
constexpr std::int64_t kFirstTime = 1690000000;  // 2023-07-22
constexpr int kMessagesPerChat = 60;
constexpr int kMessages = 2 * kMessagesPerChat;

// Messages 1-60 are Bob's chat (1), 61-120 Ann's (2), a minute apart; every fifth is sent.
int ChatOf(int id) { return id <= kMessagesPerChat ? 1 : 2; }
// One minute per id: id 3 is kFirstTime + 180, so id order is time order.
std::int64_t TimeOf(int id) { return kFirstTime + 60 * id; }
// Ids 5, 10, 15 and so on are sent (is_from_me 1).
bool Sent(int id) { return id % 5 == 0; }
std::string TextOf(int id, bool longText)
{
    const std::string text = "Message " + std::to_string(id) + " about the weekend plans";
    // A long text appends 5000 copies of one letter picked by id: id 10 gives 'k' and id 20 gives
    // 'u'. Only the overflow case asks for these.
    return longText ? text + std::string(5000, static_cast<char>('a' + id % 26)) : text;
}

// Two handles and two chats, with handle i joined to chat i; each case adds the messages.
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
    // Nanoseconds since the Apple epoch; the same value goes into message.date and
    // chat_message_join.message_date.
    const std::string date = std::to_string((TimeOf(id) - kAppleEpoch) * 1000000000);
    // handle_id is the chat number, since handle i belongs to chat i.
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
    // Removes the join rows before the message rows, both for the same ascending id list.
    return "DELETE FROM chat_message_join WHERE message_id IN (" + list + "); DELETE FROM message WHERE ROWID IN (" +
           list + ");";
}

struct Message {
    bool deleted;
    bool outgoing;
    std::string body;
    std::int64_t time;
    // Compares every field, so body, time, direction and deleted flag must all match.
    bool operator==(const Message&) const = default;
};
struct Conversation {
    std::string address;
    bool deleted;
    std::vector<Message> messages;
    bool operator==(const Conversation&) const = default;
};

// For gtest output, each message shows D when deleted, its minutes after kFirstTime (its id), the
// first 12 characters of its body and the body's length.
void PrintTo(const Conversation& c, std::ostream* os)
{
    *os << "'" << c.address << "'" << (c.deleted ? " deleted" : "") << ":";
    for (const auto& m : c.messages) {
        *os << " [" << (m.deleted ? "D" : "") << (m.time - kFirstTime) / 60 << " " << m.body.substr(0, 12) << "~"
            << m.body.size() << "]";
    }
}

// Turns the sink's SMS conversation records into comparable values, one per conversation, in the
// sink's order.
std::vector<Conversation> Read(const CollectingSink& sink)
{
    std::vector<Conversation> out;
    for (const auto* c : sink.Records<SmsConversationRecord>(DataTypeSms)) {
        Conversation conversation{Str(c->address), c->deleted != 0, {}};
        // A conversation's messages are followed through their next links, in the order the scan
        // chained them.
        for (const SmsMessageRecord* m = c->firstMessage; m; m = m->next) {
            conversation.messages.push_back({m->deleted != 0, m->outgoing != 0, Str(m->body), m->time});
        }
        out.push_back(std::move(conversation));
    }
    return out;
}

// One step of a case: SQL, or a checkpoint of the log.
struct Step {
    std::string sql;
    bool checkpoint = false;
};
// Sql carries a statement's text; Checkpoint carries none and sets the flag.
Step Sql(std::string sql) { return {std::move(sql), false}; }
Step Checkpoint() { return {{}, true}; }

// One way of deleting: the journal mode and secure_delete setting, the steps run after the
// inserts, and which deleted ids come back and where.
struct Case {
    const char* name;
    bool wal;
    bool secureDelete;
    std::set<int> longTexts;
    std::vector<Step> steps;           // after the 120 messages are written
    std::map<int, std::string> texts;  // messages whose text the steps changed
    std::set<int> deleted;             // gone from the live rows
    std::set<int> backInChat;          // come back in their chat (their rowid survived)
    std::set<int> backForParty;        // come back in a conversation made for their party
};

// What the scan must give: the live messages and those that come back in their chats, in
// time order, then the conversations made for the parties of the others.
std::vector<Conversation> Expected(const Case& c)
{
    // Both chats start in chat-number order, so chat n is at index n - 1.
    std::vector<Conversation> conversations{{"+14155550101", false, {}}, {"ann@example.com", false, {}}};
    std::map<int, Conversation> madeFor;
    for (int id = 1; id <= kMessages; ++id) {
        const auto changed = c.texts.find(id);
        // A text the steps changed replaces the generated one.
        const std::string text = changed != c.texts.end() ? changed->second : TextOf(id, c.longTexts.count(id) != 0);
        const Message message{c.deleted.count(id) != 0, Sent(id), text, TimeOf(id)};
        // Live messages and those back in their chat join that chat in id order, which is also
        // time order.
        if (!c.deleted.count(id) || c.backInChat.count(id)) {
            conversations[static_cast<std::size_t>(ChatOf(id) - 1)].messages.push_back(message);
        } else if (c.backForParty.count(id)) {
            auto& made = madeFor[ChatOf(id)];
            made.address = conversations[static_cast<std::size_t>(ChatOf(id) - 1)].address;
            made.deleted = true;
            made.messages.push_back(message);
        }
    }
    // Chats left with no message are dropped. In the reuse case chat 2 loses 61-120, so only its
    // made conversation, with 116-120, remains.
    std::erase_if(conversations, [](const Conversation& conversation) { return conversation.messages.empty(); });
    // Made conversations follow the chats, in chat order, since madeFor is a map.
    for (auto& [chat, conversation] : madeFor) conversations.push_back(std::move(conversation));
    return conversations;
}

// Inclusive: Range(1, 30) holds 30 ids.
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
    // Two ids from each chat: 5 and 17 in chat 1, 64 and 90 in chat 2; 5 and 90 are sent.
    const std::set<int> some{5, 17, 64, 90};
    const std::set<int> more{30, 31, 100};
    // In the plain deletion cases, rollback-journal deletions come back in conversations made for
    // their party and WAL deletions come back in their chat. After VACUUM or with secure_delete
    // nothing comes back. The reuse case adds rowids 201-250 with handle_id 0 and date 0.
    const Case cases[] = {
        {"rollback journal", false, false, {}, {Sql(DeleteMessages(some))}, {}, some, {}, some},
        {"WAL, deleted before a checkpoint", true, false, {}, {Sql(DeleteMessages(some)), Checkpoint()}, {}, some,
         some, {}},
        {"WAL, deleted after a checkpoint", true, false, {}, {Checkpoint(), Sql(DeleteMessages(some))}, {}, some,
         some, {}},
        {"WAL, deleted before and after a checkpoint that started the log over", true, false, {},
         {Checkpoint(), Sql(DeleteMessages(some)), Checkpoint(), Sql(DeleteMessages(more))}, {},
         Union(some, more), Union(some, more), {}},
        {"overflow texts", false, false, {10, 20, 70},
         {Sql(DeleteMessages({10})), Sql(DeleteMessages({20, 70}))}, {}, {10, 20, 70}, {}, {20, 70}},
        {"updated messages", false, false, {},
         {Sql("UPDATE message SET text = 'shorter' WHERE ROWID = 7;"
              "UPDATE message SET text = text || ' and a much longer tail than before', date_read = 1 WHERE ROWID = 8;"
              "UPDATE message SET is_read = 1, date_read = 700000000000000000 WHERE ROWID BETWEEN 60 AND 70;")},
         {{7, "shorter"}, {8, TextOf(8, false) + " and a much longer tail than before"}}, {}, {}, {}},
        {"freed pages taken again by later messages", false, false, {},
         {Sql(DeleteMessages(Range(61, 120))), Sql(DeleteMessages(Range(1, 30))),
          Sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50)"
              " INSERT INTO message (ROWID, guid, text, handle_id, date) SELECT 200 + i, 'later ' || i,"
              " 'A later message that takes a freed page again', 0, 0 FROM n;")},
         {}, Union(Range(1, 30), Range(61, 120)), {}, Range(116, 120)},
        {"VACUUM", false, false, {}, {Sql(DeleteMessages(some)), Sql("VACUUM;")}, {}, some, {}, {}},
        {"secure_delete on", false, true, {}, {Sql(DeleteMessages(some))}, {}, some, {}, {}},
    };
    // Each case writes a fresh sms.db in its own folder.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanTestFolder folder;
        const std::string path = folder.File("sms.db");
        {
            DeletingWriter writer(path, c.secureDelete);
            if (c.wal) writer.Exec("PRAGMA journal_mode=WAL;");
            writer.Exec(kSchema);
            // All 120 messages go in one transaction.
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
        // The scan must succeed before its records are compared.
        ASSERT_TRUE(ScanSms(*database, bench.context).ok());
        // (the later messages of the reuse case belong to no chat)
        EXPECT_EQ(Read(bench.sink), Expected(c));
    }
}

}  // namespace
