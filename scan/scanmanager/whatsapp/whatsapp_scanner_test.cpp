// WhatsApp chats and attachments from the real ChatStorage.sqlite of an iOS 15 phone: 5 chats
// (4 groups and one person), 32 messages, two pictures, four locations; with a built
// CallHistory.sqlite whose two calls join the person's chat.
#include <algorithm>
#include <map>

#include "scan/data_type.h"
#include "scan/scanmanager/core/apple_time.h"
#include "scan/scanmanager/media/media_test_support.h"
#include "scan/scanmanager/whatsapp/whatsapp_message_kind.h"
#include "scan/scanmanager/whatsapp/whatsapp_scan.h"
#include "scan/scanmanager/whatsapp/whatsapp_test_support.h"

namespace {

// The changes are SQL applied to the fixture database; tests that expect deleted rows to come back
// through recovery pass leaveDeleted as true.
struct WhatsAppHarness : MediaHarness {
    explicit WhatsAppHarness(const std::string& changes = {}, bool leaveDeleted = false)
    {
        AddWhatsAppFixture(backup, sources, changes, leaveDeleted);
    }

    ScanStatus ScanDatabase(std::uint32_t mask)
    {
        MediaScan scan = Scan(mask);
        // Scans the first entry of the backup's WhatsApp database list.
        return ScanWhatsAppDatabase(*backup.GetWhatsAppDbs()->first, scan);
    }
    // Chats in delivery order: session chats first, then any chat made for a gone session key or a
    // call partner.
    std::vector<const WaChatRecord*> Chats() const { return bench.sink.Records<WaChatRecord>(DataTypeWaChat); }

    ScanTestFolder sources;
};

// Follows next from firstMessage, so the order is the time order Deliver sorted.
std::vector<const WaMessageRecord*> Messages(const WaChatRecord* chat)
{
    std::vector<const WaMessageRecord*> messages;
    for (const WaMessageRecord* message = chat->firstMessage; message; message = message->next) {
        messages.push_back(message);
    }
    return messages;
}

TEST(scan_whatsapp, ChatsOfTheRealDatabaseWithTheirMessagesAndCalls)
{
    WhatsAppHarness whatsApp;
    ASSERT_TRUE(whatsApp.ScanDatabase(DataTypeWaChat).ok());
    const auto chats = whatsApp.Chats();
    ASSERT_EQ(chats.size(), 5u);
    // Expected in delivery order; the one-to-one chat holds its 22 messages plus the 2 calls from
    // the built CallHistory.sqlite.
    const std::vector<std::pair<std::string, int>> expected{
        {"Our Test Group", 3}, {"Med Report Review", 2}, {"Med Report 2", 2}, {"Working Group", 3},
        {"This Is DFIR Two", 22 + 2}};
    for (std::size_t i = 0; i < chats.size(); ++i) {
        EXPECT_EQ(Str(chats[i]->name), expected[i].first);
        EXPECT_EQ(chats[i]->messageCount, expected[i].second);
        EXPECT_EQ(Messages(chats[i]).size(), static_cast<std::size_t>(expected[i].second));
        // lastMessage must be the tail of the next chain.
        EXPECT_EQ(chats[i]->lastMessage, Messages(chats[i]).back());
        EXPECT_EQ(chats[i]->deleted, 0);
    }
    EXPECT_EQ(Str(chats[0]->chatId), "120363023356659014@g.us");
    EXPECT_EQ(Str(chats[4]->chatId), kWhatsAppPartner);
    // group events (6) and notices (10) are system notices
    for (std::size_t i = 0; i < 4; ++i) {
        // The four group chats hold only notices, types 6 and 10.
        for (const WaMessageRecord* message : Messages(chats[i])) EXPECT_EQ(message->kind, WaMessageSystemNotice);
    }

    const auto messages = Messages(chats[4]);
    // Times never decrease along the chain, calls included.
    for (std::size_t i = 1; i < messages.size(); ++i) EXPECT_LE(messages[i - 1]->time, messages[i]->time);
    EXPECT_EQ(messages[0]->kind, WaMessageSystemNotice);
    EXPECT_EQ(Str(messages[1]->text), "I’m here!");
    EXPECT_EQ(messages[1]->outgoing, 1);
    // SetSender leaves outgoing messages without a sender.
    EXPECT_EQ(messages[1]->senderId, nullptr);
    EXPECT_EQ(messages[1]->time, AppleSecondsToUnix(704735807.221498));
    EXPECT_EQ(Str(messages[2]->text), "Awesome. You had some chat history, eh?");
    EXPECT_EQ(Str(messages[2]->senderId), kWhatsAppPartner);
    // An incoming one-to-one message takes its name from the chat's session.
    EXPECT_EQ(Str(messages[2]->senderName), "This Is DFIR Two");
    // message 21: the owner's picture; 23: the partner's
    EXPECT_EQ(messages[10]->kind, WaMessagePicture);
    EXPECT_EQ(Str(messages[10]->mediaPath), kWhatsAppPicture1);
    EXPECT_EQ(Str(messages[12]->mediaPath), kWhatsAppPicture2);
    // calls among the messages: a voice call after "I'll audio call you", a video call
    // after "Here comes a video call."
    EXPECT_EQ(Str(messages[13]->text).rfind("Nice. I’ll audio call you.", 0), 0u);
    // The call sorts right after message 13 by its time.
    EXPECT_EQ(messages[14]->kind, WaMessageCall);
    EXPECT_EQ(messages[14]->videoCall, 0);
    EXPECT_EQ(messages[14]->outgoing, 1);
    EXPECT_EQ(messages[14]->time, AppleSecondsToUnix(kVoiceCallTime));
    EXPECT_EQ(messages[17]->kind, WaMessageCall);
    EXPECT_EQ(messages[17]->videoCall, 1);
    EXPECT_EQ(messages[17]->outgoing, 0);
    EXPECT_EQ(Str(messages[17]->senderName), "This Is DFIR Two");
    // the four shared locations close the chat
    for (std::size_t i = messages.size() - 4; i < messages.size(); ++i) EXPECT_EQ(messages[i]->kind, WaMessageLocation);
    // Both coordinates are printed with six decimals and joined by ", ".
    EXPECT_EQ(Str(messages[messages.size() - 4]->location), "35.638504, -78.876053");

    for (const auto& progress : whatsApp.bench.sink.progress) EXPECT_EQ(progress.type, DataTypeWaChat);
    // Only chats are in the mask.
    EXPECT_TRUE(whatsApp.bench.sink.Records<MediaRecord>(DataTypeWaAttach).empty());  // not asked for
}

TEST(scan_whatsapp, MessageTypesBecomeKindsAndUnknownTypesKeepTheirNumber)
{
    // Type 7 folds into text and 6 into notices; every other type keeps its number, negatives too,
    // while 1 << 40 lies outside int32 and becomes -1.
    const std::vector<std::pair<std::int64_t, std::int32_t>> kinds{
        {0, 0}, {7, 0}, {6, 10}, {10, 10}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {8, 8}, {15, 15},
        {14, 14}, {16, 16}, {11, 11}, {-3, -3}, {1LL << 40, -1}};
    for (const auto& [type, kind] : kinds) EXPECT_EQ(WaKindOfMessageType(type), kind) << type;
}

TEST(scan_whatsapp, GroupSendersCardsAndFilesAsTheExporterReadsThem)
{
    // Apple seconds; each inserted message is one second later, so their order is fixed.
    const std::string date = std::to_string(680620400);
    WhatsAppHarness whatsApp(
        "INSERT INTO ZWAGROUPMEMBER (Z_PK, Z_ENT, Z_OPT, ZCHATSESSION, ZCONTACTNAME, ZMEMBERJID) VALUES"
        " (9, 6, 1, 4, 'Carol Example', '15550001@s.whatsapp.net');"
        "INSERT INTO ZWAPROFILEPUSHNAME (Z_PK, Z_ENT, Z_OPT, ZJID, ZPUSHNAME) VALUES"
        " (2, 13, 1, '205690463334636@lid', 'Lid Person');"
        "INSERT INTO ZWAMEDIAITEM (Z_PK, Z_ENT, Z_OPT, ZMESSAGE, ZMEDIALOCALPATH, ZTITLE, ZVCARDNAME, ZVCARDSTRING)"
        " VALUES (8, 8, 1, 41, 'Media/120363024323946819@g.us/1/2/doc.pdf', 'Quarterly report.pdf', NULL,"
        " 'application/pdf'), (9, 8, 1, 42, NULL, NULL, 'Dave Example', 'BEGIN:VCARD');"
        "INSERT INTO ZWAMESSAGE (Z_PK, Z_ENT, Z_OPT, ZCHATSESSION, ZISFROMME, ZMESSAGETYPE, ZMESSAGEDATE, ZFROMJID,"
        " ZTEXT, ZGROUPMEMBER, ZMEDIAITEM) VALUES"
        " (40, 9, 1, 4, 0, 0, " + date + ", '120363024323946819@g.us', 'From Carol', 9, NULL),"
        " (41, 9, 1, 4, 0, 8, " + date + " + 1, '120363024323946819@g.us', NULL, 6, 8),"
        " (42, 9, 1, 4, 1, 4, " + date + " + 2, NULL, NULL, NULL, 9),"
        " (43, 9, 1, 4, 0, 99, " + date + " + 3, '120363024323946819@g.us', 'future kind', 6, NULL);");
    ASSERT_TRUE(whatsApp.ScanDatabase(DataTypeWaChat).ok());
    // The group of session 4 is delivered fourth; its three notices come before the four inserted
    // messages.
    const auto messages = Messages(whatsApp.Chats().at(3));
    ASSERT_EQ(messages.size(), 7u);
    // Member 9 gives both the id and the contact name.
    EXPECT_EQ(Str(messages[3]->senderId), "15550001@s.whatsapp.net");
    EXPECT_EQ(Str(messages[3]->senderName), "Carol Example");
    EXPECT_EQ(messages[4]->kind, WaMessageFile);
    // The message names member 6 of the fixture; it has no contact or first name, so the name
    // falls back to the push name inserted above.
    EXPECT_EQ(Str(messages[4]->senderId), "205690463334636@lid");
    EXPECT_EQ(Str(messages[4]->senderName), "Lid Person");
    EXPECT_EQ(Str(messages[4]->mediaPath), "Media/120363024323946819@g.us/1/2/doc.pdf");
    // ZTITLE wins over the base name of the media path.
    EXPECT_EQ(Str(messages[4]->fileName), "Quarterly report.pdf");
    EXPECT_EQ(messages[5]->kind, WaMessageContactCard);
    // ZVCARDNAME is preferred over ZVCARDSTRING.
    EXPECT_EQ(Str(messages[5]->card), "Dave Example");
    EXPECT_EQ(messages[6]->kind, 99);  // listed, never guessed into a known kind
    EXPECT_EQ(Str(messages[6]->text), "future kind");
}

TEST(scan_whatsapp, SendersAreTheNamesTheDatabaseHoldsElseTheirNumbers)
{
    // The fixture's group members have no names; its push names only the partner's.
    const std::string date = std::to_string(680620400);
    WhatsAppHarness whatsApp(
        "INSERT INTO ZWACHATSESSION (Z_PK, Z_ENT, Z_OPT, ZSESSIONTYPE, ZCONTACTJID, ZPARTNERNAME) VALUES"
        " (6, 4, 1, 0, '15550002@s.whatsapp.net', NULL), (7, 4, 1, 0, '15550003@s.whatsapp.net', '');"
        "INSERT INTO ZWAPROFILEPUSHNAME (Z_PK, Z_ENT, Z_OPT, ZJID, ZPUSHNAME) VALUES"
        " (2, 13, 1, '15550002@s.whatsapp.net', 'Pushy');"
        "INSERT INTO ZWAGROUPMEMBER (Z_PK, Z_ENT, Z_OPT, ZCHATSESSION, ZCONTACTNAME, ZFIRSTNAME, ZMEMBERJID) VALUES"
        " (9, 6, 1, 4, 'Carol Example', NULL, '15550001@s.whatsapp.net'),"
        " (10, 6, 1, 4, NULL, 'Dave', '15550004@s.whatsapp.net');"
        "INSERT INTO ZWAMESSAGE (Z_PK, Z_ENT, Z_OPT, ZCHATSESSION, ZISFROMME, ZMESSAGETYPE, ZMESSAGEDATE, ZFROMJID,"
        " ZTEXT, ZGROUPMEMBER) VALUES"
        " (40, 9, 1, 5, 0, 0, " + date + ", '205690463334636@lid', 'partner by another id', NULL),"
        " (41, 9, 1, 6, 0, 0, " + date + ", '15550002@s.whatsapp.net', 'unnamed partner', NULL),"
        " (42, 9, 1, 7, 0, 0, " + date + ", '15550003@s.whatsapp.net', 'nameless partner', NULL),"
        " (43, 9, 1, 4, 0, 0, " + date + ", '120363024323946819@g.us', 'named member', 9),"
        " (44, 9, 1, 4, 0, 0, " + date + ", '120363024323946819@g.us', 'first-named member', 10),"
        " (45, 9, 1, 4, 0, 0, " + date + ", '120363024323946819@g.us', 'nameless member', 2),"
        " (46, 9, 1, 4, 0, 0, " + date + ", '120363024323946819@g.us', 'nameless lid member', 6),"
        " (47, 9, 1, 88, 0, 0, " + date + ", '120363099999999999@g.us', 'member of a deleted group', 9);");
    ASSERT_TRUE(whatsApp.ScanDatabase(DataTypeWaChat).ok());
    std::map<std::string, const WaMessageRecord*> byText;
    for (const WaChatRecord* chat : whatsApp.Chats()) {
        for (const WaMessageRecord* message : Messages(chat)) byText.emplace(Str(message->text), message);
    }
    struct Case {
        std::string text, name, id;
    };
    // Traced through SetSender. Another id: the id stays the lid while the chat gives the name.
    // Unnamed partner: a NULL session name falls back to the push name. Nameless partner: an empty
    // name and no push name give the number. Deleted group: session 88 is gone, so a chat is made
    // for its group id and is treated as a group by that id.
    const Case cases[] = {
        {"Awesome. You had some chat history, eh?", "This Is DFIR Two", kWhatsAppPartner},
        {"partner by another id", "This Is DFIR Two", "205690463334636@lid"},
        {"unnamed partner", "Pushy", "15550002@s.whatsapp.net"},
        {"nameless partner", "15550003", "15550003@s.whatsapp.net"},
        {"named member", "Carol Example", "15550001@s.whatsapp.net"},
        {"first-named member", "Dave", "15550004@s.whatsapp.net"},
        {"nameless member", "19195794674", "19195794674@s.whatsapp.net"},
        {"nameless lid member", "205690463334636@lid", "205690463334636@lid"},
        {"member of a deleted group", "Carol Example", "15550001@s.whatsapp.net"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(byText.contains(c.text));
        EXPECT_EQ(Str(byText[c.text]->senderName), c.name);
        EXPECT_EQ(Str(byText[c.text]->senderId), c.id);
    }
    // Outgoing messages carry no sender name.
    EXPECT_EQ(byText["I’m here!"]->senderName, nullptr);  // the owner's own
}

TEST(scan_whatsapp, AttachmentsBelowMessageMediaGroupedByChat)
{
    WhatsAppHarness whatsApp;
    whatsApp.backup.AddBytes(10, kWhatsAppFolder + "Message/Media/120363024323946819@g.us/3/a/notes.PDF", "pdf");
    whatsApp.backup.AddBytes(10, kWhatsAppFolder + "Message/Media/120363024323946819@g.us/3/a/blob.bin", "bin");
    whatsApp.backup.AddBytes(10, kWhatsAppFolder + "Message/Media/19198887386@s.whatsapp.net/d/0/x.thumb", "preview");
    // The profile picture lies outside "Message/Media/".
    whatsApp.backup.AddBytes(10, kWhatsAppFolder + "Media/Profile/19198887386-1.jpg", "a profile picture");
    ASSERT_TRUE(whatsApp.ScanDatabase(DataTypeWaAttach).ok());
    // The mask holds attachments only.
    EXPECT_TRUE(whatsApp.Chats().empty());
    // The thumbnail and the profile picture are absent from the list, and notes.PDF shows as
    // notes.pdf.
    EXPECT_EQ(whatsApp.Facts(DataTypeWaAttach), (std::vector<MediaFacts>{
                                                    {3, "Working Group", "blob.bin", 2, ""},
                                                    {3, "Working Group", "notes.pdf", 2, ""},
                                                    {0, "This Is DFIR Two", "074dc9c5-d1e2-418b-8bcc-8c4ed1f67f7e.jpg", 2, ""},
                                                    {0, "This Is DFIR Two", "d041d159-fd7d-4abb-9192-0e97c10ddb00.jpg", 2, ""},
                                                }));
}

TEST(scan_deleted, WhatsAppRemovedChatsAndMessagesWithoutTheirChat)
{
    WhatsAppHarness whatsApp(
        "UPDATE ZWACHATSESSION SET ZREMOVED = 1 WHERE Z_PK = 2;"
        "INSERT INTO ZWAMESSAGE (Z_PK, Z_ENT, Z_OPT, ZCHATSESSION, ZISFROMME, ZMESSAGETYPE, ZMESSAGEDATE, ZFROMJID,"
        " ZTEXT) VALUES (50, 9, 1, 77, 0, 0, 700000000, '15559999@s.whatsapp.net', 'chat gone'),"
        " (51, 9, 1, 77, 1, 0, 700000001, NULL, 'reply');");
    ASSERT_TRUE(whatsApp.ScanDatabase(DataTypeWaChat).ok());
    const auto chats = whatsApp.Chats();
    // Five session chats plus one made for the unknown session key 77.
    ASSERT_EQ(chats.size(), 6u);
    // Session 2 is marked ZREMOVED, so Deliver flags the chat and each of its messages as deleted.
    EXPECT_EQ(chats[1]->deleted, 1);
    for (const WaMessageRecord* message : Messages(chats[1])) EXPECT_EQ(message->deleted, 1);
    for (std::size_t other : {0, 2, 3, 4}) {
        EXPECT_EQ(chats[other]->deleted, 0);
        for (const WaMessageRecord* message : Messages(chats[other])) EXPECT_EQ(message->deleted, 0);
    }
    // made for the session key the messages name, flagged deleted
    EXPECT_EQ(chats[5]->deleted, 1);
    // The made chat is named after the first message's ZFROMJID.
    EXPECT_EQ(Str(chats[5]->chatId), "15559999@s.whatsapp.net");
    const auto orphans = Messages(chats[5]);
    ASSERT_EQ(orphans.size(), 2u);
    EXPECT_EQ(Str(orphans[0]->text), "chat gone");
    EXPECT_EQ(orphans[0]->deleted, 1);
    // The reply names no partner, yet it joins this chat because key 77 was already mapped by the
    // first message, which is read first in table order.
    EXPECT_EQ(orphans[1]->outgoing, 1);
}

struct MessageFacts {
    std::string text;
    std::string mediaPath;
    std::int64_t time;
    bool outgoing;
    bool deleted;
    bool operator==(const MessageFacts&) const = default;
};

// Fields a deletion or a missing date may change, compared whole per chat.
std::vector<MessageFacts> Facts(const WaChatRecord* chat)
{
    std::vector<MessageFacts> facts;
    for (const WaMessageRecord* message : Messages(chat)) {
        facts.push_back({Str(message->text), Str(message->mediaPath), message->time, message->outgoing != 0,
                         message->deleted != 0});
    }
    return facts;
}

TEST(scan_deleted, RealChatStorageGivesNoDeletedMessages)
{
    // The phone deleted message 28 of the one-to-one chat, but WhatsApp's database zeroes
    // what it frees: no byte of it is left, and nothing may be made up in its place.
    WhatsAppHarness whatsApp;
    ASSERT_TRUE(whatsApp.ScanDatabase(DataTypeWaChat).ok());
    for (const WaChatRecord* chat : whatsApp.Chats()) {
        for (const WaMessageRecord* message : Messages(chat)) EXPECT_EQ(message->deleted, 0);
    }
}

// Messages deleted from the database must reappear through recovery at the same place, with the
// same text, time and media.
TEST(scan_deleted, WhatsAppMessagesDeletedFromTheRealDatabaseComeBackInTheirChats)
{
    WhatsAppHarness live;
    ASSERT_TRUE(live.ScanDatabase(DataTypeWaChat).ok());
    // two texts and a picture of the one-to-one chat, and the three notices of a group
    WhatsAppHarness deleted("DELETE FROM ZWAMESSAGE WHERE Z_PK IN (15, 17, 23, 2, 4, 6);", true);
    ASSERT_TRUE(deleted.ScanDatabase(DataTypeWaChat).ok());
    const auto before = live.Chats();
    const auto after = deleted.Chats();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(Str(before[i]->name));
        auto expected = Facts(before[i]);
        // Chat 0 lost all three of its notices.
        if (i == 0) {
            for (auto& message : expected) message.deleted = true;
        }
        if (i == 4) {
            // the picture keeps its file: its media item is still there
            for (const std::size_t recovered : {4, 6, 12}) expected[recovered].deleted = true;
            EXPECT_EQ(expected[4].text, "Makes sense with all the test data you generate.");
            EXPECT_EQ(expected[12].mediaPath, kWhatsAppPicture2);
        }
        EXPECT_EQ(Facts(after[i]), expected);
        // Only a made chat is marked deleted when all its messages are, so the group with all of
        // its notices recovered stays live.
        EXPECT_EQ(after[i]->deleted, 0);  // their sessions are live
    }
}

TEST(scan_whatsapp, AMessageWhoseDateCannotBeReadStandsByItsKey)
{
    WhatsAppHarness live;
    ASSERT_TRUE(live.ScanDatabase(DataTypeWaChat).ok());
    const auto before = live.Chats();
    ASSERT_EQ(before.size(), 5u);
    // message 17 is the seventh of the one-to-one chat: it keeps its place without a date
    for (const char* date : {"NULL", "0", "'unreadable'"}) {
        SCOPED_TRACE(date);
        WhatsAppHarness undated(std::string("UPDATE ZWAMESSAGE SET ZMESSAGEDATE = ") + date + " WHERE Z_PK = 17;");
        ASSERT_TRUE(undated.ScanDatabase(DataTypeWaChat).ok());
        const auto after = undated.Chats();
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            auto expected = Facts(before[i]);
            // For each of NULL, 0 and text, the time reads as 0 while the message keeps index 6
            // between its neighbours by Z_PK.
            if (i == 4) expected[6].time = 0;
            EXPECT_EQ(Facts(after[i]), expected) << i;
        }
    }
}

TEST(scan_deleted, WhatsAppMessagesOfADeletedChatJoinThePartnersNewChat)
{
    // The owner deleted the one-to-one chat (session 5 with its messages), then the partner
    // wrote again, which made a new session. The calls and the new message are live.
    const std::string newSession =
        "INSERT INTO ZWACHATSESSION (Z_PK, Z_ENT, Z_OPT, ZCONTACTJID, ZPARTNERNAME, ZSESSIONTYPE, ZREMOVED)"
        " VALUES (6, 4, 1, '" + kWhatsAppPartner + "', 'This Is DFIR Two', 0, 0);"
        "INSERT INTO ZWAMESSAGE (Z_PK, Z_ENT, Z_OPT, ZCHATSESSION, ZISFROMME, ZMESSAGETYPE, ZMESSAGEDATE, ZFROMJID,"
        " ZTEXT) VALUES (40, 9, 1, 6, 0, 0, 705000000, '" + kWhatsAppPartner + "', 'Hello again');";
    // Facts of each chat carrying the partner's id.
    struct PartnerChat {
        bool deleted;
        int live;  // the calls and the new message
        bool recovered;  // holds the old messages, deleted
        bool operator==(const PartnerChat&) const = default;
    };
    struct Case {
        const char* name;
        std::string deleteChat;
        std::vector<PartnerChat> expected;
    };
    // Row deleted: the recovered messages find the gone key through the partner id and join the
    // new session's chat. Marked removed: the partner id maps to the live session, but the
    // messages still reach the removed chat by their key.
    const Case cases[] = {
        // the old messages join the partner's one chat
        {"session row deleted", "DELETE FROM ZWACHATSESSION WHERE Z_PK = 5;", {{false, 3, true}}},
        // the database holds two chats of the partner: the removed one keeps its messages
        {"session marked removed", "UPDATE ZWACHATSESSION SET ZREMOVED = 1 WHERE Z_PK = 5;",
         {{true, 0, true}, {false, 3, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old messages are deleted first, and leaveDeleted lets recovery find them.
        WhatsAppHarness whatsApp("DELETE FROM ZWAMESSAGE WHERE ZCHATSESSION = 5;" + c.deleteChat + newSession, true);
        ASSERT_TRUE(whatsApp.ScanDatabase(DataTypeWaChat).ok());
        std::vector<PartnerChat> found;
        for (const WaChatRecord* chat : whatsApp.Chats()) {
            if (Str(chat->chatId) != kWhatsAppPartner) continue;
            EXPECT_EQ(Str(chat->name), "This Is DFIR Two");
            PartnerChat facts{chat->deleted != 0, 0, false};
            int deleted = 0;
            for (const WaMessageRecord* message : Messages(chat)) {
                const bool live = message->kind == WaMessageCall || Str(message->text) == "Hello again";
                EXPECT_EQ(message->deleted, live ? 0 : 1) << Str(message->text);
                facts.live += live ? 1 : 0;
                deleted += live ? 0 : 1;
            }
            // Over ten deleted messages marks the chat that holds the old conversation.
            facts.recovered = deleted > 10;
            found.push_back(facts);
        }
        EXPECT_EQ(found, c.expected);
    }
}

TEST(scan_whatsapp, ADatabaseWithoutItsMessagesIsDamagedElseOfAnUnknownSchema)
{
    struct Case {
        const char* sql;
        ScanStatus::Code code;
    };
    // Without ZWAMESSAGE the database counts as damaged; with ZWAMESSAGE but without its key
    // columns the schema is unknown.
    const Case cases[] = {
        {"CREATE TABLE ZWACHATSESSION (Z_PK INTEGER PRIMARY KEY);", ScanStatus::Damaged},
        {"CREATE TABLE ZWAMESSAGE (Z_PK INTEGER PRIMARY KEY);", ScanStatus::UnknownSchema},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        MediaHarness media;
        ScanTestFolder sources;
        ExecuteSql(sources.File("ChatStorage.sqlite"), c.sql);
        media.backup.AddDatabase(10, kWhatsAppFolder + "ChatStorage.sqlite", sources.File("ChatStorage.sqlite"));
        media.backup.AddWhatsAppDb(kWhatsAppFolder);
        MediaScan scan = media.Scan(DataTypeWaChat);
        EXPECT_EQ(ScanWhatsAppDatabase(*media.backup.GetWhatsAppDbs()->first, scan).code, c.code);
        // Neither case delivers any chain.
        EXPECT_TRUE(media.bench.sink.chains.empty());
    }
}

struct MessageOfAnyChat {
    std::int64_t time;
    std::string text;
    std::int32_t kind;
    bool outgoing;
    bool deleted;
    // Defaulted ordering lets the messages of all chats be sorted and compared regardless of which
    // chat holds them.
    auto operator<=>(const MessageOfAnyChat&) const = default;
};

// Every message of the chats, sorted; no chat is deleted.
std::vector<MessageOfAnyChat> AllMessages(const WhatsAppHarness& whatsApp)
{
    std::vector<MessageOfAnyChat> all;
    for (const WaChatRecord* chat : whatsApp.Chats()) {
        // A chat counted deleted here would mean a lost join had made up a deletion.
        EXPECT_EQ(chat->deleted, 0);
        for (const WaMessageRecord* m : Messages(chat)) {
            all.push_back({m->time, Str(m->text), m->kind, m->outgoing != 0, m->deleted != 0});
        }
    }
    std::sort(all.begin(), all.end());
    return all;
}

// A damaged copy of the real database without one of the tables read with its messages:
// every message comes back, none taken for deleted, with all its own columns hold.
TEST(scan_whatsapp, EveryMessageWithoutAJoinedTable)
{
    WhatsAppHarness whole;
    ASSERT_TRUE(whole.ScanDatabase(DataTypeWaChat).ok());
    const std::vector<MessageOfAnyChat> expected = AllMessages(whole);
    // 32 messages plus 2 calls.
    ASSERT_EQ(expected.size(), 34u);
    // Without ZWACHATSESSION no message is taken for deleted, since withSessions is false; without
    // the other tables only their joined columns go missing.
    for (const char* table : {"ZWACHATSESSION", "ZWAGROUPMEMBER", "ZWAMEDIAITEM"}) {
        SCOPED_TRACE(table);
        WhatsAppHarness whatsApp(std::string("DROP TABLE ") + table + ";");
        const ScanStatus status = whatsApp.ScanDatabase(DataTypeWaChat);
        ASSERT_TRUE(status.ok()) << status.message;
        EXPECT_EQ(AllMessages(whatsApp), expected);
        // Each dropped table is reported to the sink as missing for chats, once.
        EXPECT_EQ(whatsApp.bench.sink.missingTables[DataTypeWaChat], std::vector<std::string>{table});
    }
}

// The real database's text messages with their type NULL: each is the text message it holds.
TEST(scan_whatsapp, MessagesWhoseTypeIsNullAreTheirText)
{
    WhatsAppHarness whole;
    ASSERT_TRUE(whole.ScanDatabase(DataTypeWaChat).ok());
    WhatsAppHarness untyped("UPDATE ZWAMESSAGE SET ZMESSAGETYPE = NULL WHERE ZMESSAGETYPE = 0;");
    ASSERT_TRUE(untyped.ScanDatabase(DataTypeWaChat).ok());
    const auto messages = AllMessages(untyped);
    // Every message comes back unchanged, so a NULL type reads as type 0, text.
    EXPECT_EQ(messages, AllMessages(whole));
    const auto texts = std::count_if(messages.begin(), messages.end(), [](const MessageOfAnyChat& m) {
        return m.kind == WaMessageText && !m.text.empty();
    });
    // The fixture holds 15 text messages with text.
    EXPECT_EQ(texts, 15);
}

}  // namespace
