// WeChat accounts built the way WeChat lays them out: contacts of both layouts, every
// message type as the chat exporter reads it, group senders, chats spread over two
// databases, partners known only by their session file or their hash, and attachments.
#include <set>

#include "scan/data_type.h"
#include "scan/scanmanager/media/media_test_support.h"
#include "scan/scanmanager/wechat/wechat_scan.h"
#include "scan/scanmanager/recovery/deleted_rows_test_support.h"
#include "scan/scanmanager/wechat/wechat_chat_collector.h"
#include "scan/scanmanager/wechat/wechat_sessions.h"
#include "scan/scanmanager/wechat/wechat_test_support.h"

namespace {

using namespace wechat_test;

// Two accounts go into the backup; the tests find the first at index 0 and the second at index 1.
struct WeChatHarness : MediaHarness {
    WeChatHarness()
    {
        AddNewerAccount(backup, sources);
        AddOlderAccount(backup, sources);
    }

    // Scans each account of the backup's list with the same MediaScan and fails the test at the
    // first status that is not ok.
    void ScanAccounts(std::uint32_t mask)
    {
        MediaScan scan = Scan(mask);
        for (const WxAccountRecord* account = backup.GetWeChatAccounts()->first; account; account = account->next) {
            const ScanStatus status = ScanWeChatAccount(*account, scan);
            ASSERT_TRUE(status.ok()) << status.message;
        }
    }
    std::vector<const WxContactRecord*> Contacts() const
    {
        // Only the records handed to the sink under the address book type.
        return bench.sink.Records<WxContactRecord>(DataTypeWxAddressBook);
    }
    std::vector<const WxChatRecord*> Chats() const { return bench.sink.Records<WxChatRecord>(DataTypeWxChat); }

    ScanTestFolder sources;
};

std::vector<const WxMessageRecord*> Messages(const WxChatRecord* chat)
{
    std::vector<const WxMessageRecord*> messages;
    // Follows each message's next link from the chat's first message.
    for (const WxMessageRecord* message = chat->firstMessage; message; message = message->next) {
        messages.push_back(message);
    }
    return messages;
}

std::vector<std::string> MemberNames(const WxContactRecord* group)
{
    std::vector<std::string> names;
    for (const WxMemberNode* member = group->members; member; member = member->next) {
        // Each member as "user name/nickname"; a member with no nickname shows as "wxid_frank/".
        names.push_back(Str(member->contact->userName) + "/" + Str(member->contact->nickname));
    }
    return names;
}

const WxChatRecord* ChatWith(const std::vector<const WxChatRecord*>& chats, const std::string& userName)
{
    for (const WxChatRecord* chat : chats) {
        if (Str(chat->partner->userName) == userName) return chat;
    }
    return nullptr;
}

TEST(scan_wechat, ContactsOfBothLayoutsWithTheirAccountsIndex)
{
    WeChatHarness weChat;
    weChat.ScanAccounts(DataTypeWxAddressBook);
    const auto contacts = weChat.Contacts();
    // Eight listed contacts: six of the first account, two of the second. Members made only from a
    // member list, such as Carol, are not counted.
    ASSERT_EQ(contacts.size(), 8u);
    struct Expected {
        const char* userName;
        const char* nickname;
        const char* alias;
        const char* remark;
        std::int32_t kind;
        std::int32_t account;
    };
    const std::vector<Expected> expected{
        {"wxid_alice", "Alice", "alice88", "Ali", WxContactFriend, 0},
        {"wxid_bob", "Bob", "", "", WxContactFriend, 0},
        {"12345@chatroom", "Team", "", "", WxContactGroup, 0},
        {"gh_news", "News", "", "", WxContactOfficialAccount, 0},
        {"filehelper", "File Transfer", "", "", WxContactOfficialAccount, 0},
        {"wxid_im@openim", "Imre", "", "", WxContactFriend, 0},
        {"wxid_erin", "Erin", "erin_e", "Erin E.", WxContactFriend, 1},
        {"999@chatroom", "Club", "", "", WxContactGroup, 1},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].userName);
        EXPECT_EQ(Str(contacts[i]->userName), expected[i].userName);
        EXPECT_EQ(Str(contacts[i]->nickname), expected[i].nickname);
        EXPECT_EQ(Str(contacts[i]->alias), expected[i].alias);
        EXPECT_EQ(Str(contacts[i]->remark), expected[i].remark);
        EXPECT_EQ(contacts[i]->kind, expected[i].kind);
        EXPECT_EQ(contacts[i]->accountIndex, expected[i].account);
        EXPECT_EQ(contacts[i]->deleted, 0);
    }
    EXPECT_EQ(Str(contacts[0]->headUrl), "http://wx.qlogo.cn/mmhead/alice/132");
    // members: a listed contact, and one made from the member list
    EXPECT_EQ(MemberNames(contacts[2]), (std::vector<std::string>{"wxid_alice/Alice", "wxid_carol/Carol"}));
    EXPECT_EQ(MemberNames(contacts[7]), (std::vector<std::string>{"wxid_erin/Erin", "wxid_frank/"}));
    // contacts alone read no chats
    EXPECT_TRUE(weChat.Chats().empty());
    std::set<int> accounts;
    // Every progress report is of the address book type, and both account indices appear.
    for (const auto& progress : weChat.bench.sink.progress) {
        EXPECT_EQ(progress.type, DataTypeWxAddressBook);
        accounts.insert(progress.accountIndex);
    }
    EXPECT_EQ(accounts, (std::set<int>{0, 1}));
}

TEST(scan_wechat, EveryMessageTypeAsTheChatExporterReadsIt)
{
    WeChatHarness weChat;
    weChat.ScanAccounts(DataTypeWxChat);
    EXPECT_TRUE(weChat.Contacts().empty());  // partners and senders exist, their chain is not asked for
    const WxChatRecord* chat = ChatWith(weChat.Chats(), "wxid_alice");
    ASSERT_TRUE(chat);
    EXPECT_EQ(Str(chat->partner->remark), "Ali");
    // The same hash names the chat table and the attachment folders in the paths below.
    const std::string h = WxNameHash("wxid_alice");
    const std::vector<std::pair<std::int32_t, std::string>> expected{
        {1, "hello"},
        {3, "Img/" + h + "/2"},
        {34, "Audio/" + h + "/3"},
        {43, "Video/" + h + "/4"},
        {42, "dave_w^DaveD^"},
        {48, "Cafe Main St 1"},
        {49, "https://example.com/a^^Readthis^Short"},
        {100002, "OpenData/" + h + "/8.pdf"},
        {100001, "Happy New Year"},
        {50, "0^75"},
        {47, "<msg><emoji md5=\"abc\"/></msg>"},
        {10000, "Alice recalled a message"},
        {62, "Video/" + h + "/13"},
        {100002, "OpenData/" + h + "/14"},  // an extension that is no plain word is left off
    };
    const auto messages = Messages(chat);
    ASSERT_EQ(messages.size(), expected.size());
    EXPECT_EQ(chat->messageCount, static_cast<std::int32_t>(expected.size()));
    EXPECT_EQ(chat->lastMessage, messages.back());
    // Message i is expected at time 1000 + i, in table order.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(messages[i]->type, expected[i].first);
        EXPECT_EQ(Str(messages[i]->content), expected[i].second);
        EXPECT_EQ(messages[i]->time, 1000 + static_cast<std::int64_t>(i));
        EXPECT_EQ(messages[i]->flags, 0);
    }
    // An incoming message's sender is the partner; an outgoing one's is the owner made from the
    // account record, with the account's index.
    EXPECT_EQ(messages[0]->outgoing, 0);
    EXPECT_EQ(messages[0]->sender, chat->partner);
    EXPECT_EQ(messages[1]->outgoing, 1);
    EXPECT_EQ(Str(messages[1]->sender->userName), "wxid_owner");
    EXPECT_EQ(Str(messages[1]->sender->nickname), "Owner Name");
    EXPECT_EQ(messages[1]->sender->accountIndex, 0);
}

TEST(scan_wechat, GroupSendersAndChatsOfEveryDatabaseWithAPartnerEach)
{
    WeChatHarness weChat;
    weChat.ScanAccounts(DataTypeWxChat);
    const auto chats = weChat.Chats();
    // alice, bob (MM.sqlite and message_1.sqlite together), the group, ghost, unknown; erin
    ASSERT_EQ(chats.size(), 6u);
    // Only the last chat, Erin's, belongs to the second account.
    for (const WxChatRecord* chat : chats) EXPECT_EQ(chat->partner->accountIndex, chat == chats.back() ? 1 : 0);

    const auto bob = Messages(ChatWith(chats, "wxid_bob"));
    // Bob's rows from two databases come out as one chat in time order, the MM.sqlite row in the
    // middle.
    ASSERT_EQ(bob.size(), 3u);
    EXPECT_EQ(Str(bob[0]->content), "bob earlier");
    EXPECT_EQ(Str(bob[1]->content), "bob in MM");
    EXPECT_EQ(Str(bob[2]->content), "bob later");

    const auto group = Messages(ChatWith(chats, "12345@chatroom"));
    ASSERT_EQ(group.size(), 4u);
    EXPECT_EQ(Str(group[0]->content), "hi team");
    EXPECT_EQ(Str(group[0]->sender->userName), "wxid_carol");
    EXPECT_EQ(Str(group[0]->sender->nickname), "Carol");  // from the group's member list
    EXPECT_EQ(Str(group[1]->content), "Img/" + WxNameHash("12345@chatroom") + "/2");
    // A listed member sends with the remark of her contact row.
    EXPECT_EQ(Str(group[1]->sender->remark), "Ali");
    EXPECT_EQ(Str(group[2]->sender->userName), "wxid_owner");
    EXPECT_EQ(Str(group[3]->sender->userName), "wxid_zed");  // a sender no contact row names

    const WxChatRecord* ghost = ChatWith(chats, "wxid_ghost");
    ASSERT_TRUE(ghost);
    EXPECT_EQ(Str(ghost->partner->nickname), "Ghosty");  // the session file's display name
    EXPECT_EQ(Str(ghost->partner->headUrl), "http://wx.qlogo.cn/mmhead/ghost/132");
    // The fifth chat has a partner known only by its table hash, which stands in as nickname.
    const WxChatRecord* unknown = chats[4];
    EXPECT_EQ(unknown->partner->userName, nullptr);
    EXPECT_EQ(Str(unknown->partner->nickname), WxNameHash("wxid_unknown"));
    EXPECT_EQ(Str(Messages(unknown)[0]->content), "who");
    EXPECT_EQ(Str(Messages(chats[5])[0]->content), "hi from erin");

    std::set<std::pair<std::uint32_t, int>> progress;
    for (const auto& report : weChat.bench.sink.progress) progress.insert({report.type, report.accountIndex});
    EXPECT_EQ(progress, (std::set<std::pair<std::uint32_t, int>>{{DataTypeWxChat, 0}, {DataTypeWxChat, 1}}));
}

TEST(scan_deleted, WeChatChatsWithoutASessionAreDeleted)
{
    WeChatHarness weChat;
    weChat.ScanAccounts(DataTypeWxChat);
    for (const WxChatRecord* chat : weChat.Chats()) {
        // only the first account keeps sessions; of its chats only the unknown one has none
        const bool deleted = chat->partner->userName == nullptr;
        EXPECT_EQ(chat->flags, deleted ? WxFlagDeleted : 0) << Str(chat->partner->nickname);
        // Each message carries the flags of its chat.
        for (const WxMessageRecord* message : Messages(chat)) EXPECT_EQ(message->flags, chat->flags);
    }
}

struct MessageFacts {
    std::int64_t time;
    std::string content;
    bool deleted;
    bool operator==(const MessageFacts&) const = default;
};

// Google Test calls this PrintTo to show a MessageFacts in failure output.
void PrintTo(const MessageFacts& facts, std::ostream* os)
{
    *os << facts.time << (facts.deleted ? " deleted " : " ") << facts.content;
}

TEST(scan_deleted, WeChatMessagesComeBackInTheChatOfTheirTable)
{
    // Alice's chat loses two texts and a picture; Carol's table is dropped whole, so its
    // pages are free and no table names them now: its messages come back in a chat made
    // for them. Bob's chat is untouched but for the time of message 20, which is lost: it
    // keeps its place by its local id.
    const auto rows = [](int count, std::int64_t firstTime, int picture) {
        std::vector<Row> made;
        for (int id = 1; id <= count; ++id) {
            made.push_back({id, firstTime + id, id == picture ? "<msg><img length=\"1000\"/></msg>"
                                                              : "text " + std::to_string(firstTime + id),
                            id == picture ? 3 : 1, id % 2});
        }
        return made;
    };
    ScanTestFolder folder;
    const std::string path = folder.File("message_1.sqlite");
    {
        // The writer's scope closes before the file is opened for reading below.
        DeletingWriter writer(path);
        writer.Exec(ChatTableSql(Table("wxid_alice"), rows(40, 1600000000, 7)) +
                    ChatTableSql(Table("wxid_bob"), rows(40, 1600001000, 0)) +
                    ChatTableSql(Table("wxid_carol"), rows(40, 1600002000, 0)));
        // Message 7 is Alice's picture, so a picture is among the lost rows.
        writer.Exec("DELETE FROM \"" + Table("wxid_alice") + "\" WHERE MesLocalID IN (5, 6, 7);"
                    "DROP TABLE \"" + Table("wxid_carol") + "\";"
                    "UPDATE \"" + Table("wxid_bob") + "\" SET CreateTime = 0 WHERE MesLocalID = 20;");
    }
    auto database = OpenDatabase(path);
    ASSERT_TRUE(database);
    ScanBench bench;
    // A new empty contact book and session list, so no chat table is named by any contact.
    WxContactBook contacts(bench.arena, 0);
    WxSessions sessions;
    WxChatCollector collector(bench.context, contacts, sessions, nullptr, 0);
    ASSERT_TRUE(collector.ReadDatabase(*database).ok());
    // Chats reach the sink only at Deliver.
    collector.Deliver();

    std::vector<std::pair<std::string, std::vector<MessageFacts>>> chats;
    std::vector<bool> chatDeleted;
    for (const auto* chat : bench.sink.Records<WxChatRecord>(DataTypeWxChat)) {
        std::vector<MessageFacts> messages;
        for (const WxMessageRecord* message : Messages(chat)) {
            messages.push_back({message->time, Str(message->content), (message->flags & WxFlagDeleted) != 0});
        }
        chats.emplace_back(Str(chat->partner->nickname), std::move(messages));
        chatDeleted.push_back((chat->flags & WxFlagDeleted) != 0);
    }
    // A deleted picture's content is empty, since its local id can no longer name a file.
    const auto expected = [](std::int64_t firstTime, std::set<int> deleted, int picture, const std::string& hash) {
        std::vector<MessageFacts> messages;
        for (int id = 1; id <= 40; ++id) {
            // a recovered picture whose local id was written over has no file to name
            const std::string content = id != picture ? "text " + std::to_string(firstTime + id)
                                        : deleted.count(id) ? "" : "Img/" + hash + "/" + std::to_string(id);
            messages.push_back({firstTime + id, content, deleted.count(id) != 0});
        }
        return messages;
    };
    ASSERT_EQ(chats.size(), 3u);
    // Only the chat made for Carol's dropped table is deleted; Alice's chat stays live though some
    // of its messages are deleted.
    EXPECT_EQ(chatDeleted, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(chats[0].second, expected(1600000000, {5, 6, 7}, 7, WxNameHash("wxid_alice")));
    auto bob = expected(1600001000, {}, 0, WxNameHash("wxid_bob"));
    // Index 19 is id 20, because ids start at 1.
    bob[19].time = 0;
    EXPECT_EQ(chats[1].second, bob);
    EXPECT_EQ(chats[2].first, "");  // made for the messages of an unknown table
    std::set<int> all;
    for (int id = 1; id <= 40; ++id) all.insert(id);
    // All 40 of Carol's rows come back deleted, with no picture and no hash.
    EXPECT_EQ(chats[2].second, expected(1600002000, all, 0, {}));
}

// A message whose Type is NULL but which holds text is a text message (the pages show no
// message of an unknown type); one without text keeps no type.
TEST(scan_wechat, MessagesWhoseTypeIsNullAreTheirText)
{
    ScanTestFolder folder;
    const std::string path = folder.File("message_1.sqlite");
    const std::string table = Table("wxid_alice");
    // Row 2 has text but a NULL type; row 3 has neither.
    ExecuteSql(path, ChatTableSql(table, {{1, 1000, "hello", 1, 1}}) + "INSERT INTO \"" + table +
                         "\" (MesLocalID, CreateTime, Message, Type, Des) VALUES (2, 1001, 'of no kind', NULL, 1),"
                         " (3, 1002, NULL, NULL, 1);");
    auto database = OpenDatabase(path);
    ASSERT_TRUE(database);
    ScanBench bench;
    WxContactBook contacts(bench.arena, 0);
    WxSessions sessions;
    WxChatCollector collector(bench.context, contacts, sessions, nullptr, 0);
    ASSERT_TRUE(collector.ReadDatabase(*database).ok());
    collector.Deliver();
    const auto chats = bench.sink.Records<WxChatRecord>(DataTypeWxChat);
    ASSERT_EQ(chats.size(), 1u);
    std::vector<std::pair<std::int32_t, std::string>> messages;
    for (const WxMessageRecord* message : Messages(chats[0])) messages.emplace_back(message->type, Str(message->content));
    EXPECT_EQ(messages, (std::vector<std::pair<std::int32_t, std::string>>{{1, "hello"}, {1, "of no kind"}, {0, ""}}));
}

TEST(scan_wechat, AttachmentsPerChatWithTheBestPictureOfEachMessage)
{
    WeChatHarness weChat;
    weChat.ScanAccounts(DataTypeWxAttach);
    const std::string alice = WxNameHash("wxid_alice");
    // Alice's chat and the group each have a picture named "2.jpg"; the one delivered second gets
    // " (2)", and hash order decides which that is.
    const bool aliceFirst = alice < WxNameHash("12345@chatroom");
    const std::vector<MediaFacts> aliceFacts{
        {0, "Ali", aliceFirst ? "2.jpg" : "2 (2).jpg", 5, ""},
        {0, "Ali", "9.jpg", 5, ""},
        {1, "Ali", "4.mp4", 5, ""},
        {2, "Ali", "3.aud", 5, ""},
        {3, "Ali", "8.pdf", 5, ""},
    };
    const std::vector<MediaFacts> groupFacts{{0, "Team", aliceFirst ? "2 (2).jpg" : "2.jpg", 1, ""}};
    std::vector<MediaFacts> expected = aliceFirst ? aliceFacts : groupFacts;
    const auto& second = aliceFirst ? groupFacts : aliceFacts;
    expected.insert(expected.end(), second.begin(), second.end());
    const auto facts = weChat.Facts(DataTypeWxAttach, true);
    ASSERT_EQ(facts.size(), expected.size());
    for (std::size_t i = 0; i < facts.size(); ++i) {
        // The source path is cleared before comparing, then checked on its own below.
        MediaFacts withoutSource = facts[i];
        withoutSource.sourcePath.clear();
        EXPECT_EQ(withoutSource, expected[i]);
    }
    // the picture is the high-definition file; the voice note is the SILK file as it is
    const auto picture = std::find_if(facts.begin(), facts.end(), [](const MediaFacts& f) { return f.group == "Ali"; });
    std::ifstream file(weChat.backup.PathOf(picture->sourcePath));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "picture, high definition");
    // Attachments report progress with type 0 only.
    for (const auto& progress : weChat.bench.sink.progress) EXPECT_EQ(progress.type, 0u);
}

TEST(scan_wechat, StopInsideAnAccountEndsIt)
{
    WeChatHarness weChat;
    weChat.bench.sink = CollectingSink(1);  // the stop arrives once the first chain is handed over
    MediaScan scan = weChat.Scan(DataTypeWxAddressBook | DataTypeWxChat | DataTypeWxAttach);
    // The scan returns Stopped, and only the address book chain was handed over before the stop.
    EXPECT_EQ(ScanWeChatAccount(*weChat.backup.GetWeChatAccounts()->first, scan).code, ScanStatus::Stopped);
    ASSERT_EQ(weChat.bench.sink.chains.size(), 1u);
    EXPECT_EQ(weChat.bench.sink.chains[0].type, DataTypeWxAddressBook);
}

}  // namespace
