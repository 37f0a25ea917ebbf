// The record store's maps and ticking: what SetChecked counts and changes, what a page's
// select-all box sees, and what an export counts.
#include "scan/stores/result_store.h"

#include <gtest/gtest.h>

#include <deque>

#include "scan/data_type.h"
#include "scan/stores/tests/fake_result_owner.h"

namespace {

// Three conversations, chats or calls with 2, 5 and 1 messages, filed under keys 0, 1, 2.
template <class Record>
std::deque<Record> FileThree(CResultStore& store, int type)
{
    // A deque keeps its elements' addresses when it is returned, so the pointers filed in the
    // store stay valid as long as the caller holds the returned deque.
    std::deque<Record> records(3);
    const int messages[] = {2, 5, 1};
    for (int i = 0; i < 3; ++i) {
        // Only record types with a messageCount get 2, 5 and 1; call history and contacts have
        // none, so ticking them counts each record as one, which is why the totals below are 8 and
        // 3.
        if constexpr (requires(Record r) { r.messageCount; }) records[i].messageCount = messages[i];
        store.AddRecord(type, i, &records[i]);
    }
    return records;
}

// Runs one record type through SetChecked, where all is what ticking every record returns: the sum
// of messages (2 + 5 + 1 = 8) or the number of records (3).
template <class Record>
void ExpectTickingCounts(int type, int all)
{
    FakeResultOwner owner;
    CResultStore store(&owner);
    auto records = FileThree<Record>(store, type);
    // A key of -1 ticks every record, and the result is the change in the ticked count, here all.
    EXPECT_EQ(store.SetChecked(type, true, -1), all);
    // Records already in the wanted state add nothing, so ticking twice returns 0 the second time.
    EXPECT_EQ(store.SetChecked(type, true, -1), 0) << "already ticked";
    // Unticking gives the change as a negative number, -8 or -3.
    EXPECT_EQ(store.SetChecked(type, false, -1), -all);
    // Key 1 holds the record with 5 messages; where each record counts as one (all == 3) it adds
    // 1.
    EXPECT_EQ(store.SetChecked(type, true, 1), all == 3 ? 1 : 5) << "the record filed under key 1";
    EXPECT_EQ(store.SetChecked(type, true, 3), 0) << "outside 0..size-1";
    // -2 is neither the all-records key nor a filed key, so no record changes.
    EXPECT_EQ(store.SetChecked(type, false, -2), 0);
}

TEST(result_store, SetCheckedCountsMessagesOfConversationsAndChats)
{
    // Conversations and chats count their messages, 2 + 5 + 1 = 8.
    ExpectTickingCounts<SmsConversationRecord>(DataTypeSms, 8);
    ExpectTickingCounts<WxChatRecord>(DataTypeWxChat, 8);
    ExpectTickingCounts<WaChatRecord>(DataTypeWaChat, 8);
    ExpectTickingCounts<CallHistoryRecord>(DataTypeCallHistory, 3);
    ExpectTickingCounts<WxContactRecord>(DataTypeWxAddressBook, 3);
}

TEST(result_store, SetCheckedLooksKeysUpAndNeverAddsOne)
{
    FakeResultOwner owner;
    CResultStore store(&owner);
    WxChatRecord chats[3] = {};
    chats[0].messageCount = 4;
    chats[0].flags = WxFlagDeleted | WxFlagHidden;
    // WeChat chats are filed under a running number of the scan: keys can have gaps.
    store.AddRecord(DataTypeWxChat, 0, &chats[0]);
    store.AddRecord(DataTypeWxChat, 2, &chats[1]);
    store.AddRecord(DataTypeWxChat, 5, &chats[2]);

    // Key 1 passes the range test (3 records, so 0..2) but is not filed; the lookup leaves the map
    // as it was, as the next two checks show.
    EXPECT_EQ(store.SetChecked(DataTypeWxChat, true, 1), 0) << "key 1 is inside 0..2 but missing";
    EXPECT_EQ(store.wxChatMap.size(), 3u);
    EXPECT_EQ(store.wxChatMap.count(1), 0u);
    // A chat adds its messageCount, 4, rather than 1.
    EXPECT_EQ(store.SetChecked(DataTypeWxChat, true, 0), 4);
    EXPECT_EQ(chats[0].flags, WxFlagDeleted | WxFlagChecked | WxFlagHidden) << "the other bits stay";
    // Key 5 is filed, yet 5 > size - 1 = 2, so the range test turns it away and chats[2] stays
    // unticked.
    EXPECT_EQ(store.SetChecked(DataTypeWxChat, true, 5), 0) << "key 5 lies outside 0..size-1";
    EXPECT_EQ(chats[2].flags, 0);
}

TEST(result_store, AddRecordReplacesAKeyAndIgnoresWhatItDoesNotKeep)
{
    FakeResultOwner owner;
    CResultStore store(&owner);
    MemoRecord first{}, second{};
    store.AddRecord(DataTypeMemo, 7, &first);
    // Filing the same key again replaces the pointer, so the map keeps a single entry.
    store.AddRecord(DataTypeMemo, 7, &second);
    // A null record is not filed, so key 8 never appears.
    store.AddRecord(DataTypeMemo, 8, nullptr);
    // Photos have no map in the store, so this call files nothing.
    store.AddRecord(DataTypePhoto, 0, &first);
    ASSERT_EQ(store.memoMap.size(), 1u);
    EXPECT_EQ(store.memoMap[7], &second);
    // Ticking a type without a map changes no record and returns 0.
    EXPECT_EQ(store.SetChecked(DataTypePhoto, true, -1), 0);
}

TEST(result_store, TypeTicksCountWhatThePageAdmitsAndWhatARecoveryWritesOfIt)
{
    // Each case varies only the second contact; records is how many of the two contacts the page
    // admits, recovered how many of those are ticked and not hidden by the search.
    struct Case {
        const char* name;
        bool deletedOnly;
        std::uint8_t checked, deleted, hidden;  // of the second contact
        int account;                            // its account; the page shows account 1
        std::size_t records, recovered;
    };
    // A hidden contact still counts in records but never in recovered; under deleted-only a live
    // contact is not admitted, nor is one of an account other than the page's.
    const Case cases[] = {
        {"an unticked visible contact", false, 0, 0, 0, 1, 2, 1},
        {"unticked but hidden by the search", false, 0, 0, 1, 1, 2, 1},
        {"ticked but hidden by the search", false, 1, 0, 1, 1, 2, 1},
        {"ticked and shown", false, 1, 0, 0, 1, 2, 2},
        {"deleted-only leaves a live record out", true, 0, 0, 0, 1, 1, 1},
        {"deleted-only admits a deleted one", true, 0, 1, 0, 1, 2, 1},
        {"another account's contact", false, 0, 0, 0, 2, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeResultOwner owner;
        owner.deletedOnly = c.deletedOnly;
        // The fake answers the contacts page's account with contactsAccount, so only contacts with
        // accountIndex 1 belong to the page.
        owner.contactsAccount = 1;
        CResultStore store(&owner);
        WxContactRecord ticked{}, second{};
        // The first contact is ticked, deleted and on account 1, so every case admits and recovers
        // it: each expected count is 1 plus what the second contact adds.
        ticked.checked = 1;
        ticked.deleted = 1;
        ticked.accountIndex = 1;
        second.checked = c.checked;
        second.deleted = c.deleted;
        second.hidden = c.hidden;
        second.accountIndex = c.account;
        store.AddRecord(DataTypeWxAddressBook, 0, &ticked);
        store.AddRecord(DataTypeWxAddressBook, 1, &second);
        const CResultStore::TypeTicks ticks = store.CountTicks(DataTypeWxAddressBook);
        EXPECT_EQ(ticks.records, c.records);
        EXPECT_EQ(ticks.recovered, c.recovered);
    }

    // A chat's account is read from its partner contact: partner on 4, page on 3, so the chat is
    // left out.
    FakeResultOwner owner;
    owner.chatsAccount = 3;
    CResultStore store(&owner);
    WxContactRecord partner{};
    partner.accountIndex = 4;
    WxChatRecord chat{};
    chat.partner = &partner;
    store.AddRecord(DataTypeWxChat, 0, &chat);
    EXPECT_EQ(store.CountTicks(DataTypeWxChat).records, 0u) << "a chat of another account than the page's";
    // With the page on account 4 the single unticked chat is admitted: not all ticked, none
    // ticked.
    owner.chatsAccount = 4;
    EXPECT_FALSE(store.CountTicks(DataTypeWxChat).All());
    EXPECT_TRUE(store.CountTicks(DataTypeWxChat).None());
    // With no records at all, All holds.
    EXPECT_TRUE(store.CountTicks(DataTypeSms).All()) << "an empty map";
    EXPECT_EQ(store.CountTicks(DataTypePhoto).records, 0u) << "a type the store does not keep";
}

TEST(result_store, UnderDeletedOnlyALiveConversationShowsForItsDeletedMessages)
{
    // One unticked conversation of each chat kind, live, whose second message is as listed.
    struct Case {
        const char* name;
        bool deleted, hidden;  // of the second message
        bool filteredOut;
    };
    const Case cases[] = {
        {"a deleted message among live ones", true, false, false},
        {"its deleted message hidden by the search", true, true, true},
        {"no deleted message", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeResultOwner owner;
        owner.deletedOnly = true;
        CResultStore store(&owner);
        // Sets up the Sms and Wa message chains, whose messages carry deleted and hidden fields;
        // Wx messages keep these as flag bits, so they are set up apart below.
        const auto chain = [&](auto& messages) {
            messages[0].next = &messages[1];
            messages[1].deleted = c.deleted;
            messages[1].hidden = c.hidden;
        };
        SmsMessageRecord smsMessages[2] = {};
        chain(smsMessages);
        SmsConversationRecord sms{};
        sms.firstMessage = smsMessages;
        WaMessageRecord waMessages[2] = {};
        chain(waMessages);
        WaChatRecord wa{};
        wa.firstMessage = waMessages;
        WxMessageRecord wxMessages[2] = {};
        wxMessages[0].next = &wxMessages[1];
        wxMessages[1].flags = static_cast<std::uint8_t>((c.deleted ? WxFlagDeleted : 0) | (c.hidden ? WxFlagHidden : 0));
        // A Wx chat's account comes from its partner; the default accountIndex 0 matches the
        // owner's chatsAccount of 0.
        WxContactRecord partner{};
        WxChatRecord wx{};
        wx.partner = &partner;
        wx.firstMessage = wxMessages;
        store.AddRecord(DataTypeSms, 0, &sms);
        store.AddRecord(DataTypeWaChat, 0, &wa);
        store.AddRecord(DataTypeWxChat, 0, &wx);
        // Each live conversation is admitted only when its deleted message is not hidden by the
        // search.
        for (const int type : {DataTypeSms, DataTypeWaChat, DataTypeWxChat})
            EXPECT_EQ(store.CountTicks(type).records, c.filteredOut ? 0u : 1u) << type;
    }
}

TEST(result_store, CountCheckedCountsRecordsOfTheScannedTypes)
{
    FakeResultOwner owner;
    // Only Sms and Memo count as scanned types.
    owner.selectedTypes = DataTypeSms | DataTypeMemo;
    CResultStore store(&owner);
    auto conversations = FileThree<SmsConversationRecord>(store, DataTypeSms);
    auto calls = FileThree<CallHistoryRecord>(store, DataTypeCallHistory);
    MemoRecord memo{};
    store.AddRecord(DataTypeMemo, 0, &memo);
    conversations[0].checked = 1;
    conversations[1].checked = 1;
    conversations[1].hidden = 1;  // hidden records count as well
    calls[0].checked = 1;         // not a scanned type

    std::map<int, int> counts;
    // Memo has no ticked record and calls are not scanned, so only Sms makes an entry: its two
    // ticked conversations, the hidden one included.
    EXPECT_EQ(store.CountChecked(counts), 1);
    EXPECT_EQ(counts, (std::map<int, int>{{DataTypeSms, 2}})) << "records, not messages";
}

TEST(result_store, CheckDeletedOnlyTicksWhatTheFilterShowsAndUnticksTheRest)
{
    FakeResultOwner owner;
    CResultStore store(&owner);
    // Conversations: live, deleted, live with a deleted message, live with a deleted message
    // the search hides; calls: live and deleted, the deleted one hidden by the search.
    SmsMessageRecord messages[2] = {};
    messages[0].deleted = 1;
    messages[1].deleted = 1;
    messages[1].hidden = 1;
    auto conversations = FileThree<SmsConversationRecord>(store, DataTypeSms);
    SmsConversationRecord withHidden{};
    // A fourth conversation under key 3, after the three that FileThree files under 0..2.
    store.AddRecord(DataTypeSms, 3, &withHidden);
    conversations[0].checked = 1;
    conversations[1].deleted = 1;
    // Conversation 2 is live, but its first message is deleted and shown; withHidden's only
    // message is deleted and hidden.
    conversations[2].firstMessage = &messages[0];
    withHidden.firstMessage = &messages[1];
    auto calls = FileThree<CallHistoryRecord>(store, DataTypeCallHistory);
    calls[0].checked = 1;
    calls[1].deleted = 1;
    calls[1].hidden = 1;

    // Each type is set on its own; the first conversation, ticked but live, loses its tick.
    store.CheckDeletedOnly(DataTypeSms);
    store.CheckDeletedOnly(DataTypeCallHistory);
    EXPECT_EQ(conversations[0].checked, 0);
    EXPECT_EQ(conversations[1].checked, 1);
    EXPECT_EQ(conversations[2].checked, 1);
    // A conversation admitted only through a hidden deleted message is unticked, unlike a record
    // that is itself deleted, which stays ticked when hidden (calls[1]).
    EXPECT_EQ(withHidden.checked, 0);
    EXPECT_EQ(calls[0].checked, 0);
    EXPECT_EQ(calls[1].checked, 1) << "deleted, only hidden by the search";
    EXPECT_EQ(calls[2].checked, 0);
}

TEST(result_store, ResetEmptiesTheMapsAndLeavesTheRecords)
{
    FakeResultOwner owner;
    CResultStore store(&owner);
    auto chats = FileThree<WaChatRecord>(store, DataTypeWaChat);
    // All three chats are ticked through their records' own fields before the reset.
    store.SetChecked(DataTypeWaChat, true, -1);
    store.Reset();
    EXPECT_TRUE(store.waChatMap.empty());
    // Reset clears only the maps; the record keeps the tick it had.
    EXPECT_EQ(chats[2].checked, 1);
}

}  // namespace
