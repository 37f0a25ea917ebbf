// Chats of ChatStorage.sqlite (iOS WhatsApp, Core Data): a chat per ZWACHATSESSION, its
// messages in ZWAMESSAGE (Apple time), a group message's sender in ZWAGROUPMEMBER, media,
// locations and cards in ZWAMEDIAITEM, push names in ZWAPROFILEPUSHNAME. Messages are read
// in table order and put in time order per chat, calls of CallHistory.sqlite among them; a
// message whose time cannot be read stands by its Z_PK (see date_place.h).
//
// Deleted data as WhatsApp keeps it: a session marked ZREMOVED is a deleted chat (its
// messages deleted with it); a message whose session is gone is deleted, and joins the chat
// of its partner when a session of that partner is left, else a chat made for its session
// key. Messages recovered from the free space and -wal of ChatStorage.sqlite join their chat
// the same way, flagged deleted.
#include <algorithm>
#include <charconv>
#include <optional>
#include <set>
#include <unordered_map>

#include "foundation/diagnostics/log.h"

#include "scan/data_type.h"
#include "scan/result_records.h"
#include "scan/scanmanager/core/apple_time.h"
#include "scan/scanmanager/core/core_data_entity.h"
#include "scan/scanmanager/core/date_place.h"
#include "scan/scanmanager/core/record_rows.h"
#include "scan/scanmanager/core/store_tables.h"
#include "scan/scanmanager/media/media_names.h"
#include "scan/scanmanager/recovery/deleted_rows.h"
#include "scan/scanmanager/whatsapp/whatsapp_calls.h"
#include "scan/scanmanager/whatsapp/whatsapp_message_kind.h"
#include "scan/scanmanager/whatsapp/whatsapp_scan.h"
#include "scan/scanmanager/whatsapp/whatsapp_sessions.h"

namespace {

// [SECTION] Chats being assembled

// Collects the messages of every chat, then orders and links them and hands the chats over.
class WaChatAssembler {
public:
    WaChatAssembler(ScanContext& context, const std::vector<WaSession>& sessions) : context_(context)
    {
        for (const WaSession& session : sessions) {
            const std::size_t index = AddChat(session.jid, session.name);
            chats_[index].removed = session.removed;
            chats_[index].group = session.group;
            byKey_.emplace(session.key, index);
            // a partner's chat is the live one where a removed one has the same id
            const auto [partner, added] = byJid_.emplace(session.jid, index);
            if (!added && chats_[partner->second].removed && !session.removed) partner->second = index;
        }
    }

    struct Chat {
        std::string jid;
        std::string name;
        bool removed = false;  // the session's own mark: the chat and its messages are deleted
        bool made = false;     // no session has it: deleted when its messages all are
        bool group = false;
        std::vector<PlacedRecord<double, WaMessageRecord>> messages{};  // by Apple time
    };

    // The chat of a session key, or null when no session has it.
    Chat* ChatOfSession(std::int64_t key, bool keyIsNull)
    {
        const auto found = byKey_.find(keyIsNull ? kNullKey : key);
        return found != byKey_.end() ? &chats_[found->second] : nullptr;
    }

    // The chat of a key no session has any more: the partner's chat when the database holds
    // one (a chat shows twice only when the database holds it twice), else one made for the
    // key.
    Chat& ChatOfGoneSession(std::int64_t key, bool keyIsNull, std::string_view partnerJid)
    {
        const std::int64_t lookup = keyIsNull ? kNullKey : key;
        const auto found = byGoneKey_.find(lookup);
        if (found != byGoneKey_.end()) return chats_[found->second];
        const std::string jid(partnerJid);
        const auto partner = jid.empty() ? byJid_.end() : byJid_.find(jid);
        std::size_t index = 0;
        if (partner != byJid_.end()) {
            index = partner->second;
        } else {
            index = AddChat(jid, {});
            chats_[index].made = true;
            if (!jid.empty()) byJid_.emplace(jid, index);
        }
        byGoneKey_.emplace(lookup, index);
        return chats_[index];
    }

    // The chat of a partner id; a chat made for the id when no session has it.
    Chat& ChatOfJid(const std::string& jid)
    {
        const auto found = byJid_.find(jid);
        if (found != byJid_.end()) return chats_[found->second];
        const std::size_t index = AddChat(jid, {});
        chats_[index].made = true;
        byJid_.emplace(jid, index);
        return chats_[index];
    }

    // Orders every chat's messages by time (then by reading order) and hands the chats over.
    void Deliver()
    {
        ChainBuilder<WaChatRecord> chain(context_.sink, DataTypeWaChat);
        for (Chat& chat : chats_) {
            if (context_.sink.StopRequested()) return;
            SortByPlace<double>(chat.messages);
            auto* record = context_.arena.New<WaChatRecord>();
            record->chatId = context_.arena.Text(chat.jid);
            record->name = context_.arena.Text(chat.name);
            bool allDeleted = true;
            for (auto& placed : chat.messages) {
                WaMessageRecord* message = placed.record;
                if (chat.removed) message->deleted = 1;
                allDeleted = allDeleted && message->deleted != 0;
                (record->lastMessage ? record->lastMessage->next : record->firstMessage) = message;
                record->lastMessage = message;
            }
            record->deleted = chat.removed || (chat.made && allDeleted);
            record->messageCount = static_cast<std::int32_t>(chat.messages.size());
            std::vector<PlacedRecord<double, WaMessageRecord>>().swap(chat.messages);
            chain.Append(record);
        }
    }

private:
    static constexpr std::int64_t kNullKey = INT64_MIN;

    std::size_t AddChat(std::string jid, std::string name)
    {
        chats_.push_back(Chat{std::move(jid), std::move(name)});
        return chats_.size() - 1;
    }

    ScanContext& context_;
    std::vector<Chat> chats_;
    std::unordered_map<std::int64_t, std::size_t> byKey_;      // sessions
    std::unordered_map<std::int64_t, std::size_t> byGoneKey_;  // keys no session has
    std::unordered_map<std::string, std::size_t> byJid_;
};

// [SECTION] Message rows

std::string Coordinates(double latitude, double longitude)
{
    char text[64];
    char* end = std::to_chars(text, text + sizeof text / 2, latitude, std::chars_format::fixed, 6).ptr;
    *end++ = ',';
    *end++ = ' ';
    end = std::to_chars(end, text + sizeof text, longitude, std::chars_format::fixed, 6).ptr;
    return std::string(text, end);
}

// The one query over the messages, with what each schema has of senders and media; the
// messages' table stands as kRecoveredRowSource (recovered messages are read with it too).
std::optional<std::string> ChooseMessageQuery(ScanDatabase& database)
{
    const auto messages = database.Columns("ZWAMESSAGE");
    if (!HasColumns(messages, {"Z_PK", "ZCHATSESSION", "ZMESSAGEDATE", "ZMESSAGETYPE"})) return std::nullopt;
    const auto members = database.Columns("ZWAGROUPMEMBER");
    const auto media = database.Columns("ZWAMEDIAITEM");
    std::string joins;
    const bool hasMembers = messages.count("ZGROUPMEMBER") && members.count("Z_PK");
    if (hasMembers) joins += " LEFT JOIN ZWAGROUPMEMBER g ON g.Z_PK = m.ZGROUPMEMBER";
    bool hasMedia = media.count("Z_PK") != 0;
    if (hasMedia && messages.count("ZMEDIAITEM")) {
        joins += " LEFT JOIN ZWAMEDIAITEM i ON i.Z_PK = m.ZMEDIAITEM";
    } else if (hasMedia && media.count("ZMESSAGE")) {
        joins += " LEFT JOIN ZWAMEDIAITEM i ON i.ZMESSAGE = m.Z_PK";
    } else {
        hasMedia = false;
    }
    const std::set<std::string> none;
    const auto& g = hasMembers ? members : none;
    const auto& i = hasMedia ? media : none;
    return "SELECT m.ZCHATSESSION, m.ZMESSAGEDATE, m.ZMESSAGETYPE, " +
                        CoalesceColumns(messages, "m", {"ZISFROMME"}) + ", " +
                        CoalesceColumns(messages, "m", {"ZFROMJID"}) + ", " +
                        CoalesceColumns(messages, "m", {"ZTOJID"}) + ", " +
                        CoalesceColumns(messages, "m", {"ZTEXT"}) + ", " + CoalesceColumns(g, "g", {"ZMEMBERJID"}) +
                        ", " + CoalesceColumns(g, "g", {"ZCONTACTNAME"}) + ", " + CoalesceColumns(g, "g", {"ZFIRSTNAME"}) +
                        ", " + CoalesceColumns(i, "i", {"ZMEDIALOCALPATH"}) + ", " + CoalesceColumns(i, "i", {"ZTITLE"}) +
                        ", " + CoalesceColumns(i, "i", {"ZVCARDNAME"}) + ", " + CoalesceColumns(i, "i", {"ZVCARDSTRING"}) +
                        ", " + CoalesceColumns(i, "i", {"ZLATITUDE"}) + ", " + CoalesceColumns(i, "i", {"ZLONGITUDE"}) +
                        ", m.Z_PK FROM " + std::string(kRecoveredRowSource) + " AS m" + joins;
}

enum Column {
    kSession, kDate, kType, kFromMe, kFromJid, kToJid, kText, kMemberJid, kMemberContactName, kMemberFirstName,
    kMediaPath, kMediaTitle, kCardName, kCardText, kLatitude, kLongitude, kRowid,
};

class MessageReader {
public:
    // withSessions: false for a database that lacks its sessions, where a message without
    // one is no deleted message
    MessageReader(ScanContext& context, WaChatAssembler& chats,
                  const std::unordered_map<std::string, std::string>& pushNames, bool withSessions)
        : context_(context), chats_(chats), pushNames_(pushNames), withSessions_(withSessions)
    {
    }

    WaMessageRecord* Read(Statement& row)
    {
        const bool outgoing = row.Int(kFromMe) != 0;
        const std::string_view fromJid = row.Text(kFromJid);
        WaChatAssembler::Chat* session = chats_.ChatOfSession(row.Int(kSession), row.IsNull(kSession));
        auto& chat = session ? *session
                             : chats_.ChatOfGoneSession(row.Int(kSession), row.IsNull(kSession),
                                                        outgoing ? row.Text(kToJid) : fromJid);
        RecordArena& arena = context_.arena;
        auto* message = arena.New<WaMessageRecord>();
        message->deleted = session == nullptr && withSessions_;
        message->outgoing = outgoing;
        message->kind = WaKindOfMessageType(row.Int(kType));
        message->time = AppleSecondsToUnix(row.Real(kDate));
        message->text = arena.Text(row.Text(kText));
        SetSender(*message, row, chat, fromJid);
        SetMedia(*message, row);
        const std::optional<std::int64_t> rowid =
            row.IsNull(kRowid) ? std::nullopt : std::optional<std::int64_t>(row.Int(kRowid));
        chat.messages.push_back({{row.Real(kDate)}, rowid, message->time > 0, message});
        return message;
    }

private:
    // Who sent an incoming message: in a group the member, else the partner, whatever id
    // the message spells the partner with. The first name the database holds, else the
    // sender's number.
    void SetSender(WaMessageRecord& message, Statement& row, const WaChatAssembler::Chat& chat,
                   std::string_view fromJid)
    {
        if (message.outgoing) return;
        std::string_view id = fromJid.empty() ? std::string_view(chat.jid) : fromJid;
        std::string_view sender = id;
        std::string_view name;
        // a chat made for a session that is gone is known for a group by its id alone
        if (chat.group || IsWaGroupJid(chat.jid)) {
            if (!row.Text(kMemberJid).empty()) sender = id = row.Text(kMemberJid);
            name = row.Text(kMemberContactName);
            if (name.empty()) name = row.Text(kMemberFirstName);
        } else {
            if (!chat.jid.empty()) sender = chat.jid;
            name = chat.name;
            if (name.empty()) name = PushName(id);
        }
        if (name.empty()) name = PushName(sender);
        message.senderId = Shared(id);
        message.senderName = Shared(name.empty() ? WaNumberOf(sender) : name);
    }

    // One arena copy of each sender id and name, however many messages name it.
    const char* Shared(std::string_view text)
    {
        const auto found = shared_.find(text);
        if (found != shared_.end()) return found->second;
        const char* copy = context_.arena.Text(text);
        if (copy) shared_.emplace(copy, copy);
        return copy;
    }

    void SetMedia(WaMessageRecord& message, Statement& row)
    {
        RecordArena& arena = context_.arena;
        const std::string_view path = row.Text(kMediaPath);
        message.mediaPath = arena.Text(path);
        switch (message.kind) {
        case WaMessageFile: {
            const std::string_view title = BaseName(row.Text(kMediaTitle));
            message.fileName = arena.Text(title.empty() ? BaseName(path) : title);
            break;
        }
        case WaMessageLocation: {
            const std::string coordinates = Coordinates(row.Real(kLatitude), row.Real(kLongitude));
            const std::string_view title = row.Text(kMediaTitle);
            message.location = arena.Text(title.empty() ? coordinates : std::string(title) + " (" + coordinates + ")");
            break;
        }
        case WaMessageContactCard:
            message.card = arena.Text(row.Text(kCardName).empty() ? row.Text(kCardText) : row.Text(kCardName));
            break;
        default:
            break;
        }
    }

    std::string_view PushName(std::string_view jid) const
    {
        const auto found = pushNames_.find(std::string(jid));
        return found == pushNames_.end() ? std::string_view{} : std::string_view(found->second);
    }

    ScanContext& context_;
    WaChatAssembler& chats_;
    const std::unordered_map<std::string, std::string>& pushNames_;
    const bool withSessions_;
    std::unordered_map<std::string_view, const char*> shared_;  // views of arena texts
};

// [SECTION] Calls

void AddCalls(ScanDatabase& callHistory, ScanContext& context, WaChatAssembler& chats,
              const std::unordered_map<std::string, std::string>& pushNames)
{
    std::vector<WaCall> calls;
    const ScanStatus status = ReadWaCalls(callHistory, calls);
    if (!status.ok()) WriteLogLineA("[Scan] WhatsApp calls: %s", status.message.c_str());
    for (const WaCall& call : calls) {
        auto& chat = chats.ChatOfJid(call.jid);
        auto* message = context.arena.New<WaMessageRecord>();
        message->kind = WaMessageCall;
        message->outgoing = call.outgoing;
        message->videoCall = call.video;
        message->time = AppleSecondsToUnix(call.appleTime);
        if (!call.outgoing) {
            const auto pushName = pushNames.find(call.jid);
            message->senderId = context.arena.Text(call.jid);
            message->senderName = context.arena.Text(
                !chat.name.empty() ? std::string_view(chat.name)
                : pushName != pushNames.end() ? std::string_view(pushName->second)
                                              : WaNumberOf(call.jid));
        }
        // a call's rowid is of another database: an undated call has no neighbours to stand by
        chat.messages.push_back({{call.appleTime}, std::nullopt, message->time > 0, message});
    }
}

// [SECTION] Deleted messages

// Messages recovered from the free space and -wal, read with the live query: each joins
// the chat its session key names, or a chat made for the key.
void AddDeletedMessages(ScanDatabase& chatStorage, const std::string& query, ScanContext& context,
                        MessageReader& reader)
{
    RecoveryTarget messages{"ZWAMESSAGE",
                            {{"ZSTANZAID"}},
                            {ColumnRule::TimeIn("ZMESSAGEDATE", TimeUnit::AppleSeconds),
                             ColumnRule::KeyIn("ZCHATSESSION"), ColumnRule::KeyIn("ZGROUPMEMBER"),
                             ColumnRule::KeyIn("ZMEDIAITEM"), ColumnRule::FlagIn("ZISFROMME")}};
    if (const std::int64_t entity = CoreDataEntity(chatStorage, "WAMessage")) {
        messages.rules.push_back(ColumnRule::EqualsIn("Z_ENT", entity));
    }
    const DeletedRows recovered = ReadDeletedRows(chatStorage, {&messages, 1}, context, "ChatStorage.sqlite");
    RecoveredRowQuery rows(chatStorage, recovered.tables[0], query);
    for (const RecoveredRow& row : recovered.tables[0].rows) {
        if (rows.Run(row)) reader.Read(rows.Query())->deleted = 1;
    }
}

}  // namespace

ScanStatus ScanWhatsAppChats(ScanDatabase& chatStorage, ScanDatabase* callHistory, ScanContext& context)
{
    if (chatStorage.MissingTables({"ZWAMESSAGE"}).size() == 1) return RecordTableMissing("ZWAMESSAGE");
    ReportMissingJoins(chatStorage, context.sink, DataTypeWaChat, {"ZWACHATSESSION", "ZWAGROUPMEMBER", "ZWAMEDIAITEM"});
    // without ZWACHATSESSION (a damaged copy) each session key is a chat of its partner
    const bool withSessions = chatStorage.MissingTables({"ZWACHATSESSION"}).empty();
    std::vector<WaSession> sessions;
    if (withSessions) {
        if (ScanStatus status = ReadWaSessions(chatStorage, sessions); !status.ok()) return status;
    }
    const auto query = ChooseMessageQuery(chatStorage);
    if (!query) return ScanStatus::Failure(ScanStatus::UnknownSchema, "ZWAMESSAGE lacks its key columns");
    const auto pushNames = ReadWaPushNames(chatStorage);

    WaChatAssembler chats(context, sessions);
    Statement count(chatStorage, "SELECT count(*) FROM ZWAMESSAGE");
    ProgressMeter progress(context.sink, DataTypeWaChat, RowCount(count));
    MessageReader reader(context, chats, pushNames, withSessions);
    Statement rows(chatStorage, WithLiveTable(*query, "ZWAMESSAGE"));
    while (rows.Step()) {
        if (context.sink.StopRequested()) return ScanStatus::Failure(ScanStatus::Stopped, "stopped");
        reader.Read(rows);
        progress.Row();
    }
    if (!rows.ok()) return ScanStatus::Failure(ScanStatus::QueryFailed, "ZWAMESSAGE: " + rows.Error());
    AddDeletedMessages(chatStorage, *query, context, reader);
    if (callHistory) AddCalls(*callHistory, context, chats, pushNames);
    chats.Deliver();
    if (context.sink.StopRequested()) return ScanStatus::Failure(ScanStatus::Stopped, "stopped");
    progress.Done();
    return ScanStatus::Success();
}
