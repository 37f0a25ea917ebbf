// Conversations of sms.db. iOS 6 and later: chats, their messages through
// chat_message_join (and, from iOS 16, the "Recently Deleted" ones through
// chat_recoverable_message_join), senders in handle; dates in seconds or nanoseconds since
// 2001; bodies in text, or only in attributedBody from iOS 16. iOS 5: one "message" table
// with the other party in address (SMS) or madrid_handle (iMessage) and Unix dates.
// Messages recovered from the free space and -wal of an iOS 6+ database join their
// conversation among the live ones, by date, or by ROWID when their date was lost (see
// sms_deleted_messages.h); so does a live message whose date cannot be read. A database
// that lacks its chats (damaged, or partly copied) has its messages in one conversation
// per handle.
#include <cstddef>
#include <iterator>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "scan/data_type.h"
#include "scan/result_records.h"
#include "scan/scanmanager/core/apple_time.h"
#include "scan/scanmanager/core/record_rows.h"
#include "scan/scanmanager/core/store_tables.h"
#include "scan/scanmanager/records/scanners.h"
#include "scan/scanmanager/records/sms_chats.h"
#include "scan/scanmanager/records/sms_deleted_messages.h"

namespace {

// [SECTION] Conversations built from message rows grouped by conversation

// Collects the messages of one conversation at a time and hands each finished one over.
class ConversationBuilder {
public:
    explicit ConversationBuilder(ScanContext& context) : context_(context), chain_(context.sink, DataTypeSms) {}

    void AddMessage(SmsMessageRecord* message)
    {
        (lastMessage_ ? lastMessage_->next : firstMessage_) = message;
        lastMessage_ = message;
        ++messageCount_;
        allDeleted_ = allDeleted_ && message->deleted;
    }

    // Ends the current conversation (if it has messages) under the party's address and name.
    void Finish(const ConversationParty& party)
    {
        if (firstMessage_) {
            auto* conversation = context_.arena.New<SmsConversationRecord>();
            conversation->address = context_.arena.Text(party.address);
            conversation->contactName = context_.arena.Text(party.name);
            conversation->firstMessage = firstMessage_;
            conversation->messageCount = messageCount_;
            conversation->deleted = allDeleted_;
            chain_.Append(conversation);
        }
        firstMessage_ = lastMessage_ = nullptr;
        messageCount_ = 0;
        allDeleted_ = true;
    }

private:
    ScanContext& context_;
    ChainBuilder<SmsConversationRecord> chain_;
    SmsMessageRecord* firstMessage_ = nullptr;
    SmsMessageRecord* lastMessage_ = nullptr;
    std::int32_t messageCount_ = 0;
    bool allDeleted_ = true;
};

// Hands the recovered messages (and the live ones without a date) to the builder among the
// dated live ones of their chat.
class DeletedMessagesInterleave {
public:
    DeletedMessagesInterleave(DeletedSmsMessages& messages, SmsChatDates& liveDates)
        : messages_(messages), liveDates_(liveDates)
    {
    }

    // A live message whose date cannot be read, which the live query gives before the dated
    // ones of its chat: it is handed over with the recovered ones, placed by its ROWID.
    void AddUndated(std::int64_t chat, std::int64_t rowid, SmsMessageRecord* record)
    {
        undated_.push_back({{}, rowid, false, {}, record});
        undatedChat_ = chat;
    }

    // Adds the chat's recovered messages placed before a live message of `date` (all that
    // are left without one).
    void AddUpTo(std::int64_t chat, std::optional<std::int64_t> date, ConversationBuilder& builder)
    {
        PlaceUndated();
        const auto found = messages_.byChat.find(chat);
        if (found == messages_.byChat.end()) return;
        const auto& list = found->second;
        std::size_t& next = next_[chat];
        const auto before = [&](const DeletedSmsMessage& message) {
            return !date || message.place < DatePlace<std::int64_t>{*date};
        };
        while (next < list.size() && before(list[next])) builder.AddMessage(list[next++].record);
        if (next == list.size()) {
            messages_.byChat.erase(found);
            next_.erase(chat);
        }
    }

    // Conversations of which only recovered messages remain: their chat's, when its row is
    // live; else one made for the other party, or for the messages that name none.
    void FinishRest(const std::map<std::int64_t, ConversationParty>& parties, const ContactNames& contacts,
                    ConversationBuilder& builder)
    {
        const auto partyOf = [&](const std::string& handle) {
            return ConversationParty{handle, std::string(contacts.Find(handle))};
        };
        for (const auto& [chat, list] : messages_.byChat) {
            for (const DeletedSmsMessage& message : list) builder.AddMessage(message.record);
            const auto party = parties.find(chat);
            builder.Finish(party != parties.end() ? party->second : partyOf(list.front().handle));
        }
        for (const auto& [handle, list] : messages_.byHandle) {
            for (const DeletedSmsMessage& message : list) builder.AddMessage(message.record);
            builder.Finish(partyOf(handle));
        }
        for (const DeletedSmsMessage& message : messages_.unplaced) builder.AddMessage(message.record);
        builder.Finish(ConversationParty{});
    }

private:
    // Places the live messages without a date read since the last dated one among the
    // messages of their chat not handed over yet.
    void PlaceUndated()
    {
        if (undated_.empty()) return;
        std::vector<DeletedSmsMessage>& list = messages_.byChat[undatedChat_];
        const auto handedOver = list.begin() + static_cast<std::ptrdiff_t>(next_[undatedChat_]);
        DatedRowids<std::int64_t> neighbours = liveDates_.Of(undatedChat_);
        for (auto message = list.begin(); message != handedOver; ++message) {
            if (message->dated && message->rowid) neighbours.Add(*message->rowid, message->place.date);
        }
        undated_.insert(undated_.end(), std::make_move_iterator(handedOver), std::make_move_iterator(list.end()));
        list.erase(handedOver, list.end());
        SortByPlace(undated_, std::move(neighbours));
        list.insert(list.end(), std::make_move_iterator(undated_.begin()), std::make_move_iterator(undated_.end()));
        undated_.clear();
    }

    DeletedSmsMessages& messages_;
    SmsChatDates& liveDates_;
    std::map<std::int64_t, std::size_t> next_;
    std::vector<DeletedSmsMessage> undated_;  // of one chat, undatedChat_
    std::int64_t undatedChat_ = 0;
};

int CountRows(ScanDatabase& database, const std::string& from)
{
    Statement count(database, "SELECT count(*)" + from);
    return RowCount(count);
}

// [SECTION] iOS 6 and later

ScanStatus ScanChats(ScanDatabase& database, ScanContext& context, const std::set<std::string>& message)
{
    const SmsMessageGroups groups = ReadSmsMessageGroups(database, context.contacts, message);
    const auto& parties = groups.parties;
    std::string from = " FROM (" + groups.join + ") j JOIN message m ON m.ROWID = j.message_id WHERE 1";
    if (message.count("associated_message_type")) {
        // tapbacks and stickers placed on other messages are no messages of their own
        from += " AND NOT (COALESCE(m.associated_message_type, 0) = 1000 OR"
                " COALESCE(m.associated_message_type, 0) BETWEEN 2000 AND 3999)";
    }
    if (message.count("group_title")) from += " AND m.group_title IS NULL";
    if (message.count("group_action_type")) from += " AND COALESCE(m.group_action_type, 0) = 0";
    SmsChatDates liveDates(database, from);
    DeletedSmsMessages recovered = RecoverSmsMessages(database, context, message, liveDates, groups.byHandle);
    DeletedMessagesInterleave deleted(recovered, liveDates);

    // the joined rows bound the messages read: counting them is a look at two indexes,
    // where counting the filtered join would read every message twice
    ProgressMeter progress(context.sink, DataTypeSms, CountRows(database, " FROM (" + groups.join + ")"));
    Statement rows(database, "SELECT j.chat_id, j.deleted, m.text, " +
                                 CoalesceColumns(message, "m", {"attributedBody"}) + ", m.date, m.is_from_me, m.ROWID" +
                                 from + " ORDER BY j.chat_id, m.date, m.ROWID");
    ConversationBuilder builder(context);
    // A message whose chat row is gone joins a conversation made for its chat id: deleted,
    // like all its messages. (A handle row that is gone leaves its messages as they are.)
    const ConversationParty unknown;
    std::int64_t chat = 0;
    bool first = true;
    bool chatGone = false;
    while (rows.Step()) {
        if (context.sink.StopRequested()) return ScanStatus::Failure(ScanStatus::Stopped, "stopped");
        const std::int64_t rowChat = rows.Int(0);
        if (!first && rowChat != chat) {
            deleted.AddUpTo(chat, std::nullopt, builder);
            const auto party = parties.find(chat);
            builder.Finish(party == parties.end() ? unknown : party->second);
        }
        if (first || rowChat != chat) chatGone = !groups.byHandle && !parties.count(rowChat);
        first = false;
        chat = rowChat;
        auto* record = context.arena.New<SmsMessageRecord>();
        record->deleted = rows.Int(1) != 0 || chatGone;
        record->body = SmsMessageBody(context.arena, rows.Text(2), rows.Blob(3));
        record->time = MessageDateToUnix(rows.Int(4));
        record->outgoing = rows.Int(5) != 0;
        if (record->time > 0) {
            deleted.AddUpTo(chat, rows.Int(4), builder);
            builder.AddMessage(record);
        } else {
            deleted.AddUndated(chat, rows.Int(6), record);
        }
        progress.Row();
    }
    if (!rows.ok()) return ScanStatus::Failure(ScanStatus::QueryFailed, "messages: " + rows.Error());
    if (!first) {
        deleted.AddUpTo(chat, std::nullopt, builder);
        const auto party = parties.find(chat);
        builder.Finish(party == parties.end() ? unknown : party->second);
    }
    deleted.FinishRest(parties, context.contacts, builder);
    progress.Done();
    return ScanStatus::Success();
}

// [SECTION] iOS 5

constexpr const char* kMadridSentFlags = "(36869, 102405, 32773, 98309)";

ScanStatus ScanMessageTable(ScanDatabase& database, ScanContext& context, const std::set<std::string>& message)
{
    const bool madrid = HasColumns(message, {"is_madrid", "madrid_handle", "madrid_flags"});
    // a row without its mark is an iMessage when it names an iMessage handle and no address
    const std::string isMadrid =
        madrid ? "COALESCE(m.is_madrid, m.address IS NULL AND m.madrid_handle IS NOT NULL) = 1" : "0";
    const std::string party = madrid ? "CASE WHEN " + isMadrid + " THEN m.madrid_handle ELSE m.address END" : "m.address";
    const std::string madridDate =
        madrid ? "COALESCE(NULLIF(" + CoalesceColumns(message, "m", {"madrid_date_delivered"}) + ", 0), NULLIF(" +
                     CoalesceColumns(message, "m", {"madrid_date_read"}) + ", 0), 0)"
               : "0";
    const std::string outgoing = madrid ? "CASE WHEN " + isMadrid + " THEN m.madrid_flags IN " +
                                              kMadridSentFlags + " ELSE (m.flags & 1) = 1 END"
                                        : "(m.flags & 1) = 1";

    ProgressMeter progress(context.sink, DataTypeSms, CountRows(database, " FROM message"));
    Statement rows(database, "SELECT " + party + " AS party, m.text, m.date, " + madridDate + ", " + outgoing +
                                 " FROM message m ORDER BY party, m.date, m.ROWID");
    ConversationBuilder builder(context);
    ConversationParty current;
    bool first = true;
    while (rows.Step()) {
        if (context.sink.StopRequested()) return ScanStatus::Failure(ScanStatus::Stopped, "stopped");
        if (first || rows.Text(0) != current.address) {
            if (!first) builder.Finish(current);
            current.address = rows.Text(0);
            current.name = context.contacts.Find(current.address);
            first = false;
        }
        auto* record = context.arena.New<SmsMessageRecord>();
        record->body = context.arena.Text(rows.Text(1));
        const double appleDate = rows.Real(3);
        record->time = appleDate != 0 ? AppleSecondsToUnix(appleDate) : rows.Int(2);
        record->outgoing = rows.Int(4) != 0;
        builder.AddMessage(record);
        progress.Row();
    }
    if (!rows.ok()) return ScanStatus::Failure(ScanStatus::QueryFailed, "message: " + rows.Error());
    builder.Finish(current);
    progress.Done();
    return ScanStatus::Success();
}

}  // namespace

ScanStatus ScanSms(ScanDatabase& database, ScanContext& context)
{
    const auto message = database.Columns("message");
    if (message.empty()) return RecordTableMissing("message");
    if (HasColumns(message, {"text", "date", "is_from_me"})) {
        ReportMissingJoins(database, context.sink, DataTypeSms, {"chat", "chat_message_join", "chat_handle_join", "handle"});
        return ScanChats(database, context, message);
    }
    if (HasColumns(message, {"address", "text", "date", "flags"})) return ScanMessageTable(database, context, message);
    return ScanStatus::Failure(ScanStatus::UnknownSchema, "message has neither the chat nor the iOS 5 columns");
}
