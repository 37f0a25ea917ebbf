// Conversations of sms.db. iOS 6 and later: chats, their messages through
// chat_message_join (and, from iOS 16, the "Recently Deleted" ones through
// chat_recoverable_message_join), senders in handle; dates in seconds or nanoseconds since
// 2001; bodies in text, or only in attributedBody from iOS 16. iOS 5: one "message" table
// with the other party in address (SMS) or madrid_handle (iMessage) and Unix dates.
#include <map>

#include "scan/data_type.h"
#include "scan/result_records.h"
#include "scan/scanmanager/core/apple_time.h"
#include "scan/scanmanager/core/record_rows.h"
#include "scan/scanmanager/records/scanners.h"
#include "scan/scanmanager/records/sms_chats.h"
#include "scan/scanmanager/records/typedstream.h"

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

const char* MessageBody(RecordArena& arena, std::string_view text, std::span<const std::uint8_t> attributedBody)
{
    if (!text.empty()) return arena.Text(text);
    const auto decoded = AttributedBodyText(attributedBody);
    return decoded ? arena.Text(*decoded) : nullptr;
}

int CountRows(ScanDatabase& database, const std::string& from)
{
    Statement count(database, "SELECT count(*)" + from);
    return RowCount(count);
}

// [SECTION] iOS 6 and later

ScanStatus ScanChats(ScanDatabase& database, ScanContext& context, const std::set<std::string>& message)
{
    const auto parties = ReadSmsChats(database, context.contacts);
    std::string from = " FROM (" + SmsChatMessageJoin(database) + ") j JOIN message m ON m.ROWID = j.message_id WHERE 1";
    if (message.count("associated_message_type")) {
        // tapbacks and stickers placed on other messages are no messages of their own
        from += " AND NOT (COALESCE(m.associated_message_type, 0) = 1000 OR"
                " COALESCE(m.associated_message_type, 0) BETWEEN 2000 AND 3999)";
    }
    if (message.count("group_title")) from += " AND m.group_title IS NULL";
    if (message.count("group_action_type")) from += " AND COALESCE(m.group_action_type, 0) = 0";

    // the joined rows bound the messages read: counting them is a look at two indexes,
    // where counting the filtered join would read every message twice
    ProgressMeter progress(context.sink, DataTypeSms, CountRows(database, " FROM (" + SmsChatMessageJoin(database) + ")"));
    Statement rows(database, "SELECT j.chat_id, j.deleted, m.text, " +
                                 CoalesceColumns(message, "m", {"attributedBody"}) + ", m.date, m.is_from_me" + from +
                                 " ORDER BY j.chat_id, m.date, m.ROWID");
    ConversationBuilder builder(context);
    // A message whose chat row is gone joins a conversation made for its chat id: deleted,
    // like all its messages.
    const ConversationParty unknown;
    std::int64_t chat = 0;
    bool first = true;
    bool chatGone = false;
    while (rows.Step()) {
        if (context.sink.StopRequested()) return ScanStatus::Failure(ScanStatus::Stopped, "stopped");
        const std::int64_t rowChat = rows.Int(0);
        if (!first && rowChat != chat) {
            const auto party = parties.find(chat);
            builder.Finish(party == parties.end() ? unknown : party->second);
        }
        if (first || rowChat != chat) chatGone = !parties.count(rowChat);
        first = false;
        chat = rowChat;
        auto* record = context.arena.New<SmsMessageRecord>();
        record->deleted = rows.Int(1) != 0 || chatGone;
        record->body = MessageBody(context.arena, rows.Text(2), rows.Blob(3));
        record->time = MessageDateToUnix(rows.Int(4));
        record->outgoing = rows.Int(5) != 0;
        builder.AddMessage(record);
        progress.Row();
    }
    if (!rows.ok()) return ScanStatus::Failure(ScanStatus::QueryFailed, "messages: " + rows.Error());
    const auto party = parties.find(chat);
    builder.Finish(party == parties.end() ? unknown : party->second);
    progress.Done();
    return ScanStatus::Success();
}

// [SECTION] iOS 5

constexpr const char* kMadridSentFlags = "(36869, 102405, 32773, 98309)";

ScanStatus ScanMessageTable(ScanDatabase& database, ScanContext& context, const std::set<std::string>& message)
{
    const bool madrid = HasColumns(message, {"is_madrid", "madrid_handle", "madrid_flags"});
    const std::string isMadrid = madrid ? "COALESCE(m.is_madrid, 0) = 1" : "0";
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
    if (HasColumns(message, {"text", "date", "is_from_me"}) &&
        HasColumns(database.Columns("chat"), {"chat_identifier"}) &&
        HasColumns(database.Columns("chat_message_join"), {"chat_id", "message_id"})) {
        return ScanChats(database, context, message);
    }
    if (HasColumns(message, {"address", "text", "date", "flags"})) return ScanMessageTable(database, context, message);
    return ScanStatus::Failure(ScanStatus::UnknownSchema, "message has neither the chat nor the iOS 5 columns");
}
