// The search worker: which records and messages each search shows, in every script, what
// the main window hears, and that a stopped search says nothing.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

#include "foundation/settings/window_messages.h"
#include "scan/data_type.h"
#include "scan/stores/result_store.h"
#include "scan/stores/tests/fake_result_owner.h"
#include "scan/stores/tests/store_test_window.h"

namespace {

// Records of one search case; deques keep their addresses while they grow.
struct Records {
    std::deque<SmsConversationRecord> conversations;
    std::deque<SmsMessageRecord> smsMessages;
    std::deque<WxContactRecord> contacts;
    std::deque<WxMemberNode> members;
    std::deque<WxChatRecord> wxChats;
    std::deque<WxMessageRecord> wxMessages;
    std::deque<WaChatRecord> waChats;
    std::deque<WaMessageRecord> waMessages;
    std::deque<MemoRecord> memos;
    std::deque<CallHistoryRecord> calls;

    // Builds a conversation whose SMS messages are chained through firstMessage and each message's
    // next, in the order of bodies. link always points at the pointer that the next message fills.
    SmsConversationRecord& Conversation(const char* name, std::initializer_list<const char*> bodies)
    {
        SmsConversationRecord& c = conversations.emplace_back();
        c.contactName = name;
        SmsMessageRecord** link = &c.firstMessage;
        for (const char* body : bodies) {
            SmsMessageRecord& m = smsMessages.emplace_back();
            m.body = body;
            *link = &m;
            link = &m.next;
        }
        return c;
    }
    // Contacts are friends unless a kind is given. The group case passes WxContactGroup so that
    // the contact's members are searched.
    WxContactRecord& Contact(const char* nickname, std::int32_t kind = WxContactFriend)
    {
        WxContactRecord& c = contacts.emplace_back();
        c.nickname = nickname;
        c.kind = kind;
        return c;
    }
    // Pushes the node at the front of the group's member list, so members end up in the reverse of
    // the order they were added.
    void AddMember(WxContactRecord& group, WxContactRecord& member)
    {
        WxMemberNode& node = members.emplace_back();
        node.contact = &member;
        node.next = group.members;
        group.members = &node;
    }
    // Each pair is the message type and its content, stored as given. The picture case relies on
    // the type alone to keep a message out of the content search.
    WxChatRecord& WxChat(WxContactRecord* partner, std::initializer_list<std::pair<int, const char*>> messages)
    {
        WxChatRecord& chat = wxChats.emplace_back();
        chat.partner = partner;
        WxMessageRecord** link = &chat.firstMessage;
        for (const auto& [type, content] : messages) {
            WxMessageRecord& m = wxMessages.emplace_back();
            m.type = type;
            m.content = content;
            *link = &m;
            link = &m.next;
        }
        return chat;
    }
    WaChatRecord& WaChat(const char* name, std::initializer_list<std::pair<int, const char*>> messages)
    {
        WaChatRecord& chat = waChats.emplace_back();
        chat.name = name;
        WaMessageRecord** link = &chat.firstMessage;
        for (const auto& [kind, text] : messages) {
            WaMessageRecord& m = waMessages.emplace_back();
            // A contact card keeps its text in card and every other kind in text, so the card case
            // exercises the card field.
            m.kind = kind;
            (kind == WaMessageContactCard ? m.card : m.text) = text;
            *link = &m;
            link = &m.next;
        }
        return chat;
    }
};

// WeChat chats and messages keep hidden as a bit of flags, not as a byte of its own like the other
// records.
bool WxHidden(std::uint8_t flags) { return (flags & WxFlagHidden) != 0; }

class result_store_search : public testing::Test {
protected:
    // Gives the fake owner the test window's handle. The tests then expect WM_SEARCH_DONE on that
    // window.
    void SetUp() override { owner.window = window.GetHWND(); }

    // Runs one search to its end; the layout switch belongs to the content search only.
    void Search(int type, const std::wstring& text, bool byName)
    {
        // Cleared first so that the counts and the layout calls below see only this search.
        window.received.clear();
        owner.searchLayout.clear();
        if (byName) {
            store.StartSearchNoUi(type, text);
        } else {
            store.StartSearch(type, text);
        }
        // An ASSERT failing here returns from Search only; the case loop goes on to the next case.
        ASSERT_TRUE(window.PumpUntil([&] { return window.Count(WM_SEARCH_DONE) > 0; }));
        EXPECT_EQ(window.Received(WM_SEARCH_DONE)[0].wParam, static_cast<WPARAM>(type));
        // A content search calls ShowSearchLayout(1) exactly once; a name search never calls it.
        EXPECT_EQ(owner.searchLayout, byName ? std::vector<int>{} : std::vector<int>{1});
    }

    StoreTestWindow window;
    FakeResultOwner owner;
    // Declared after window and owner, so it is destroyed before them, and its destructor's Reset
    // stops the worker while both still exist.
    CResultStore store{&owner};
    Records r;
};

TEST_F(result_store_search, ShowsRecordsAndMessagesByTheRulesOfEachType)
{
    struct Case {
        const char* name;
        int type;
        const wchar_t* text;
        bool byName;
        std::function<void()> file;    // files the records of the case
        std::function<void()> expect;  // checks their flags afterwards
    };
    const std::vector<Case> cases = {
        {"a message un-hides its conversation", DataTypeSms, L"Treffen", false,
         [&] {
             // Only Anna's second message holds "treffen", in small letters. That message and its
             // conversation become shown, "Hallo" stays hidden and Bernd's conversation is hidden.
             store.AddRecord(DataTypeSms, 0, &r.Conversation("Anna", {"Hallo", "treffen wir uns?"}));
             store.AddRecord(DataTypeSms, 1, &r.Conversation("Bernd", {"nichts"}));
         },
         [&] {
             EXPECT_EQ(r.conversations[0].hidden, 0);
             EXPECT_EQ(r.smsMessages[0].hidden, 1);
             EXPECT_EQ(r.smsMessages[1].hidden, 0);
             EXPECT_EQ(r.conversations[1].hidden, 1);
         }},
        {"a conversation's own name shows all its messages", DataTypeSms, L"anna", false,
         [&] { store.AddRecord(DataTypeSms, 0, &r.Conversation("Anna", {"x", "y"})); },
         [&] {
             EXPECT_EQ(r.conversations[0].hidden, 0);
             EXPECT_EQ(r.smsMessages[0].hidden + r.smsMessages[1].hidden, 0);
         }},
        {"a group by its member, the member's own flag untouched", DataTypeWxAddressBook, L"bob", true,
         [&] {
             // Bob starts hidden and is only a member of the group, not filed himself. The group
             // is shown through him while his own flag stays 1.
             WxContactRecord& group = r.Contact("Family", WxContactGroup);
             WxContactRecord& bob = r.Contact("Bob");
             bob.hidden = 1;
             r.AddMember(group, bob);
             store.AddRecord(DataTypeWxAddressBook, 0, &group);
             store.AddRecord(DataTypeWxAddressBook, 1, &r.Contact("Carol"));
         },
         [&] {
             EXPECT_EQ(r.contacts[0].hidden, 0);
             EXPECT_EQ(r.contacts[1].hidden, 1) << "not filed, only a member";
             EXPECT_EQ(r.contacts[2].hidden, 1);
         }},
        {"a contact's signature counts in a content search only", DataTypeWxAddressBook, L"hiking", true,
         [&] {
             // Name search: the signature is not one of the fields compared, so Dora becomes
             // hidden.
             WxContactRecord& c = r.Contact("Dora");
             c.signature = "Hiking fan";
             store.AddRecord(DataTypeWxAddressBook, 0, &c);
         },
         [&] { EXPECT_EQ(r.contacts[0].hidden, 1); }},
        {"... and shows the contact there", DataTypeWxAddressBook, L"hiking", false,
         [&] {
             // The same contact under a content search, starting hidden, must become shown through
             // the signature alone.
             WxContactRecord& c = r.Contact("Dora");
             c.signature = "Hiking fan";
             c.hidden = 1;
             store.AddRecord(DataTypeWxAddressBook, 0, &c);
         },
         [&] { EXPECT_EQ(r.contacts[0].hidden, 0); }},
        {"a chat whose word is only in a picture message", DataTypeWxChat, L"sunset", false,
         [&] {
             // wxMessages gets indices 0 "sunset.jpg", 1 "hi" and 2 "Sunset at 8". Eve's chat
             // matches only through its type-3 message, so the chat stays hidden, while Finn's
             // text message is found regardless of case.
             store.AddRecord(DataTypeWxChat, 0, &r.WxChat(&r.Contact("Eve"), {{3, "sunset.jpg"}, {1, "hi"}}));
             store.AddRecord(DataTypeWxChat, 1, &r.WxChat(&r.Contact("Finn"), {{1, "Sunset at 8"}}));
         },
         [&] {
             EXPECT_TRUE(WxHidden(r.wxChats[0].flags));
             EXPECT_TRUE(WxHidden(r.wxMessages[0].flags));
             EXPECT_FALSE(WxHidden(r.wxChats[1].flags));
             EXPECT_FALSE(WxHidden(r.wxMessages[2].flags));
         }},
        {"a chat by its partner's name; a nameless partner hides it even for no text", DataTypeWxChat, L"", true,
         [&] {
             // A null nickname with an empty text still hides the chat. Its message ends with only
             // WxFlagDeleted, so the hidden bit is cleared and the other bits are kept.
             WxContactRecord& nameless = r.Contact(nullptr);
             WxChatRecord& chat = r.WxChat(&nameless, {{1, "a"}});
             r.wxMessages[0].flags = WxFlagHidden | WxFlagDeleted;
             store.AddRecord(DataTypeWxChat, 0, &chat);
             store.AddRecord(DataTypeWxChat, 1, &r.WxChat(&r.Contact("Gina"), {}));
         },
         [&] {
             EXPECT_TRUE(WxHidden(r.wxChats[0].flags));
             EXPECT_EQ(r.wxMessages[0].flags, WxFlagDeleted) << "messages are shown, other bits kept";
             EXPECT_FALSE(WxHidden(r.wxChats[1].flags));
         }},
        {"a nameless WhatsApp chat drops out of a name search", DataTypeWaChat, L"", true,
         [&] {
             // An empty name hides the chat even for an empty text, while its message is shown.
             // The chat without messages stays visible.
             store.AddRecord(DataTypeWaChat, 0, &r.WaChat("", {{WaMessageText, "x"}}));
             store.AddRecord(DataTypeWaChat, 1, &r.WaChat("Team", {}));
         },
         [&] {
             EXPECT_EQ(r.waChats[0].hidden, 1);
             EXPECT_EQ(r.waMessages[0].hidden, 0);
             EXPECT_EQ(r.waChats[1].hidden, 0);
         }},
        {"a WhatsApp card", DataTypeWaChat, L"+4930", false,
         [&] {
             // The card text "Ida +4930123" is searched and shown; the picture with exactly the
             // search text stays hidden.
             store.AddRecord(DataTypeWaChat, 0,
                             &r.WaChat("Team", {{WaMessageContactCard, "Ida +4930123"}, {WaMessagePicture, "+4930"}}));
         },
         [&] {
             EXPECT_EQ(r.waChats[0].hidden, 0);
             EXPECT_EQ(r.waMessages[0].hidden, 0);
             EXPECT_EQ(r.waMessages[1].hidden, 1) << "a picture is not searched";
         }},
        {"capitals find small letters beyond ASCII", DataTypeMemo, L"ÄRGER", false,
         [&] {
             // "ÄRGER" finds "ärger" but not "Arger": letters are case-folded beyond ASCII, yet an
             // umlaut never matches its plain vowel.
             r.memos.emplace_back().body = "Kein ärger heute";
             r.memos.emplace_back().body = "Kein Arger";
             store.AddRecord(DataTypeMemo, 0, &r.memos[0]);
             store.AddRecord(DataTypeMemo, 1, &r.memos[1]);
         },
         [&] {
             EXPECT_EQ(r.memos[0].hidden, 0);
             EXPECT_EQ(r.memos[1].hidden, 1);
         }},
        {"small letters find capitals", DataTypeMemo, L"ärger", false,
         [&] {
             r.memos.emplace_back().body = "ÄRGER IM BÜRO";
             store.AddRecord(DataTypeMemo, 0, &r.memos[0]);
         },
         [&] { EXPECT_EQ(r.memos[0].hidden, 0); }},
        {"Cyrillic", DataTypeCallHistory, L"ПРИВЕТ", false,
         [&] {
             r.calls.emplace_back().name = "Маша привет";
             r.calls.emplace_back().name = "Маша";
             // A null number field must not stop the search; that record is merely hidden.
             r.calls[1].number = nullptr;
             store.AddRecord(DataTypeCallHistory, 0, &r.calls[0]);
             store.AddRecord(DataTypeCallHistory, 1, &r.calls[1]);
         },
         [&] {
             EXPECT_EQ(r.calls[0].hidden, 0);
             EXPECT_EQ(r.calls[1].hidden, 1);
         }},
        {"an empty text shows every record", DataTypeMemo, L"", false,
         [&] {
             // Starts hidden so that the empty text visibly un-hides it.
             r.memos.emplace_back().hidden = 1;
             store.AddRecord(DataTypeMemo, 0, &r.memos[0]);
         },
         [&] { EXPECT_EQ(r.memos[0].hidden, 0); }},
    };
    for (const Case& c : cases) {
        // Labels any failure inside the case with its name.
        SCOPED_TRACE(c.name);
        // Reset empties the maps before the old records are destroyed on the next line, so no map
        // holds a pointer into freed deques.
        store.Reset();
        r = Records();
        c.file();
        Search(c.type, c.text, c.byName);
        c.expect();
    }
}

TEST_F(result_store_search, AStoppedSearchPostsNothing)
{
    // The first record takes the worker a while (every position begins a near match), so
    // the stop lands before the second: the search ends there and posts nothing.
    const std::string slow(16 << 20, 'a');
    // The body points into slow's buffer, which lives until the end of the test.
    r.memos.emplace_back().body = slow.c_str();
    r.memos.emplace_back().body = "aaaaaaaab";
    // Starts hidden; a search that reached this record would set it to 0, so a 1 afterwards shows
    // it was never reached.
    r.memos[1].hidden = 1;  // the search would show it
    store.AddRecord(DataTypeMemo, 0, &r.memos[0]);
    store.AddRecord(DataTypeMemo, 1, &r.memos[1]);
    store.StartSearch(DataTypeMemo, L"aaaaaaaab");
    // StopSearch sets the stop flag and joins the memo search before the WhatsApp name search
    // starts over an empty map, so only the latter posts.
    store.StartSearchNoUi(DataTypeWaChat, L"");  // stops the first search and waits for it
    ASSERT_TRUE(window.PumpUntil([&] { return window.Count(WM_SEARCH_DONE) > 0; }));
    // Drains anything still queued, so a late post from the stopped search would be counted.
    DuiLib::test::PumpPending();
    ASSERT_EQ(window.Count(WM_SEARCH_DONE), 1u);
    EXPECT_EQ(window.Received(WM_SEARCH_DONE)[0].wParam, static_cast<WPARAM>(DataTypeWaChat));
    EXPECT_EQ(r.memos[1].hidden, 1) << "the second record was never reached";

    // Reset joins this worker. The count staying at 1 shows it posted nothing.
    store.StartSearch(DataTypePhoto, L"x");  // not a record type: ends at once, says nothing
    store.Reset();
    DuiLib::test::PumpPending();
    EXPECT_EQ(window.Count(WM_SEARCH_DONE), 1u);
}

}  // namespace
