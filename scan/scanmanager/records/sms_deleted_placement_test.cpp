// Where a deleted sms.db message comes back: in the live conversation it belonged to, marked
// deleted, among that conversation's live messages by date, whichever trace of its
// chat_message_join row is left (the row itself, its bytes in the -wal, or nothing); a
// conversation of its own only when the database holds none for it.
#include <algorithm>
#include <map>

#include "scan/data_type.h"
#include "scan/result_records.h"
#include "scan/scanmanager/recovery/deleted_rows_test_support.h"
#include "scan/scanmanager/records/scanners.h"
#include "scan/scanmanager/records/sms_test_support.h"

namespace {

using sms_test::Conversation;
using sms_test::Message;
using sms_test::Read;

constexpr std::int64_t kAppleEpoch = 978307200;
constexpr std::int64_t kFirstTime = 1690000000;  // 2023-07-22

// Bob (handle 1) and Ann (2) each have a chat of their own; Ann and Cy (3) are in the group
// "Weekend"; Dee (4) has no chat left; handle 9 is gone.
const std::string kSchema = std::string(kIos10SmsTables) + R"(
CREATE INDEX chat_message_join_idx_message_id_only ON chat_message_join(message_id);
CREATE INDEX chat_handle_join_idx_handle_id ON chat_handle_join(handle_id);
INSERT INTO handle (ROWID, id, country, service) VALUES (1, '+14155550101', 'us', 'SMS'),
  (2, 'ann@example.com', 'us', 'iMessage'), (3, '+14155550103', 'us', 'iMessage'),
  (4, '+14155550104', 'us', 'SMS');
INSERT INTO chat (ROWID, guid, style, chat_identifier, service_name, room_name, display_name) VALUES
  (1, 'SMS;-;+14155550101', 45, '+14155550101', 'SMS', NULL, ''),
  (2, 'iMessage;-;ann@example.com', 45, 'ann@example.com', 'iMessage', NULL, ''),
  (3, 'iMessage;+;chat900001', 43, 'chat900001', 'iMessage', 'chat900001', 'Weekend');
INSERT INTO chat_handle_join VALUES (1, 1), (2, 2), (3, 2), (3, 3);
)";

// One message, with the chat its join row names. Chats 4 (Dee's), 5 (a second group) and 6
// were deleted before, leaving their messages' join rows.
struct Row {
    const char* body;
    std::int64_t handle;
    bool fromMe;
    const char* room;  // cache_roomnames: the group the message was sent in
    int chat;
    bool deleted;
};

// Live and deleted messages alternate, so that every deleted row lies between live ones.
const Row kRows[] = {
    {"Bob: are we still on for Saturday morning?", 1, false, nullptr, 1, false},
    {"Deleted, from Bob: bring the blue tent please", 1, false, nullptr, 1, true},
    {"Ann: the train leaves at nine from platform two", 2, false, nullptr, 2, false},
    {"Deleted, sent to Ann: I will be ten minutes late", 2, true, nullptr, 2, true},
    {"Cy in Weekend: who brings the barbecue coal?", 3, false, "chat900001", 3, false},
    {"Deleted, Ann in Weekend: not me, I have no car", 2, false, "chat900001", 3, true},
    {"Me in Weekend: I will bring the coal and matches", 0, true, "chat900001", 3, false},
    {"Deleted, Cy in Weekend: then I bring the sausages", 3, false, "chat900001", 3, true},
    {"Bob again: see you there at half past eight", 1, false, nullptr, 1, false},
    {"Deleted, sent to Weekend: forecast says sunshine", 0, true, "chat900001", 3, true},
    {"Ann: ok, thanks for letting me know in time", 2, false, nullptr, 2, false},
    {"Deleted, from Dee whose chat is gone: call me back", 4, false, nullptr, 4, true},
    {"Me to Bob: perfect, the tent is already packed", 1, true, nullptr, 1, false},
    {"Deleted, from a handle that is gone: hello stranger", 9, false, nullptr, 6, true},
    {"Cy in Weekend: I will bring the speaker too", 3, false, "chat900001", 3, false},
    {"Deleted, Cy in a group that is gone: lovely photos", 3, false, "chat900002", 5, true},
    {"Ann: see you all on Saturday then", 2, false, nullptr, 2, false},
};

std::int64_t TimeOf(std::size_t index) { return kFirstTime + 600 * static_cast<std::int64_t>(index); }

std::string Quoted(const char* text) { return text ? "'" + std::string(text) + "'" : "NULL"; }

std::string Inserts()
{
    std::string sql = "BEGIN;";
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const Row& row = kRows[i];
        const std::string id = std::to_string(i + 1);
        const std::string date = std::to_string((TimeOf(i) - kAppleEpoch) * 1000000000);
        sql += "INSERT INTO message (ROWID, guid, text, handle_id, service, date, is_from_me, cache_roomnames) VALUES"
               " (" + id + ", 'guid-" + id + "', " + Quoted(row.body) + ", " + std::to_string(row.handle) +
               ", 'iMessage', " + date + ", " + (row.fromMe ? "1" : "0") + ", " + Quoted(row.room) + ");"
               "INSERT INTO chat_message_join VALUES (" + std::to_string(row.chat) + ", " + id + ");";
    }
    return sql + "COMMIT;";
}

TEST(scan_deleted, SmsMessagesComeBackInTheConversationTheyBelongTo)
{
    std::string deletedIds;
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        if (kRows[i].deleted) deletedIds += (deletedIds.empty() ? "" : ", ") + std::to_string(i + 1);
    }
    const std::string deleteMessages = "DELETE FROM message WHERE ROWID IN (" + deletedIds + ");";
    const std::string deleteJoins = "DELETE FROM chat_message_join WHERE message_id IN (" + deletedIds + ");";

    struct Case {
        const char* name;
        bool wal;
        std::string steps;
    };
    const Case cases[] = {
        // the join rows' bytes are written over, or lie in no row the pass can read
        {"rollback journal: message and join row deleted", false, deleteJoins + deleteMessages},
        // the older frames of the log keep the join rows whole
        {"WAL without a checkpoint: message and join row deleted", true, deleteJoins + deleteMessages},
        {"only the message deleted: its join row is live", false, deleteMessages},
    };

    // Every message in its live conversation, by date; a conversation made for Dee's party,
    // for Cy's message of the gone group and for the message that names no party left.
    std::vector<Conversation> expected{{"+14155550101", "", false, {}},
                                       {"ann@example.com", "", false, {}},
                                       {"ann@example.com, +14155550103", "Weekend", false, {}}};
    std::map<std::string, Conversation> madeFor;
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const Message message{kRows[i].deleted, kRows[i].fromMe, kRows[i].body, TimeOf(i)};
        if (kRows[i].chat <= 3) {
            expected[static_cast<std::size_t>(kRows[i].chat - 1)].messages.push_back(message);
            continue;
        }
        const std::string party = kRows[i].handle == 4 ? "+14155550104" : kRows[i].handle == 3 ? "+14155550103" : "";
        madeFor[party].address = party;
        madeFor[party].deleted = true;
        madeFor[party].messages.push_back(message);
    }
    for (auto& [party, conversation] : madeFor) expected.push_back(std::move(conversation));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanTestFolder folder;
        const std::string path = folder.File("sms.db");
        {
            DeletingWriter writer(path);
            if (c.wal) writer.Exec("PRAGMA journal_mode=WAL;");
            writer.Exec(kSchema);
            writer.Exec(Inserts());
            if (c.wal) writer.Checkpoint();
            writer.Exec(c.steps);
        }
        auto database = OpenDatabase(path);
        ASSERT_TRUE(database);
        ScanBench bench;
        ASSERT_TRUE(ScanSms(*database, bench.context).ok());
        // the made ones come after the live chats, in an order of no meaning
        std::vector<Conversation> found = Read(bench.sink);
        if (found.size() > 3) {
            std::sort(found.begin() + 3, found.end(),
                      [](const Conversation& a, const Conversation& b) { return a.address < b.address; });
        }
        EXPECT_EQ(found, expected);
    }
}

}  // namespace
