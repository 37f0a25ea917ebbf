/*
 * Recovers deleted sms.db messages and their join rows with ReadDeletedRows, drops rows that are
 * no messages of their own, and turns the rest into records marked deleted. Each message's chat
 * comes from its recovered join row, else a live join row, else a lookup of the live chat the
 * message itself names through PartyChats. A message that is still unplaced goes by its live
 * handle's id, or else to the unplaced list. Each list is then sorted by place. Chat lists holding
 * an undated message get that chat's dated live ROWIDs from SmsChatDates to stand among.
 */
#include "scan/scanmanager/records/sms_deleted_messages.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "scan/scanmanager/core/apple_time.h"
#include "scan/scanmanager/recovery/deleted_rows.h"
#include "scan/scanmanager/records/sms_chats.h"

namespace {

// associated_message_type of rows that are no messages of their own: a sticker (1000) or a
// tapback (2000 to 3999) placed on another message.
constexpr std::int64_t kStickerOnMessage = 1000;
constexpr std::int64_t kFirstTapback = 2000;
constexpr std::int64_t kLastTapback = 3999;

// RecoverSmsMessages reads the results by position, tables[0] as messages and tables[1] as joins,
// so this order must stay.
std::vector<RecoveryTarget> SmsTargets()
{
    return {
        {"message",
         {{"guid"}},
         {ColumnRule::TimeIn("date", TimeUnit::MessageDate), ColumnRule::KeyIn("handle_id"),
          ColumnRule::FlagIn("is_from_me")}},
        {"chat_message_join",
         {{"chat_id", "message_id"}},
         {ColumnRule::KeyIn("chat_id", false), ColumnRule::KeyIn("message_id", false)}},
    };
}

// The values index the select built in RecoverSmsMessages and must follow the order of its column
// list.
enum MessageColumn {
    kText, kAttributedBody, kDate, kFromMe, kHandle, kAssociatedType, kGroupTitle, kGroupAction, kRoom,
};

bool IsMessageOfItsOwn(const RecoveredRowView& row)
{
    const std::int64_t associated = row.Int(kAssociatedType);
    // For example 1000 (a sticker) and 2001 (a tapback) are dropped here, while 0 goes on to the
    // group notice test.
    if (associated == kStickerOnMessage || (associated >= kFirstTapback && associated <= kLastTapback)) return false;
    // A row with a group_title or a nonzero group_action_type is a group notice, not a message.
    return row.IsNull(kGroupTitle) && row.Int(kGroupAction) == 0;
}

// The live chat of a message that no join row places: a message that names its group
// (cache_roomnames, the group chat's chat_identifier) belongs to that chat; any other to the
// one-to-one chat of its handle, the chat whose chat_handle_join holds that handle alone.
class PartyChats {
public:
    explicit PartyChats(ScanDatabase& database)
        : room_(database, "SELECT ROWID FROM chat WHERE chat_identifier = ?1 ORDER BY ROWID LIMIT 1"),
          // (fails to prepare, and finds nothing, without chat_handle_join)
          oneToOne_(database, "SELECT x.chat_id FROM chat_handle_join x JOIN chat c ON c.ROWID = x.chat_id"
                              " WHERE x.handle_id = ?1 AND (SELECT count(*) FROM chat_handle_join y"
                              " WHERE y.chat_id = x.chat_id) = 1 ORDER BY x.chat_id LIMIT 1")
    {
    }

    std::optional<std::int64_t> Find(std::string_view room, std::int64_t handle)
    {
        Statement& lookup = room.empty() ? oneToOne_ : room_;
        // Without a room name the lookup goes by handle, and handle 0 names no party to look up.
        if (room.empty() && handle == 0) return std::nullopt;
        // Both statements are reused for every message, so each lookup resets before binding its
        // new value.
        lookup.Reset();
        if (room.empty()) {
            lookup.Bind(1, handle);
        } else {
            lookup.Bind(1, room);
        }
        if (!lookup.Step()) return std::nullopt;
        return lookup.Int(0);
    }

private:
    Statement room_;
    Statement oneToOne_;
};

bool AnyUndated(const std::vector<DeletedSmsMessage>& messages)
{
    return std::any_of(messages.begin(), messages.end(), [](const DeletedSmsMessage& m) { return !m.dated; });
}

}  // namespace

SmsChatDates::SmsChatDates(ScanDatabase& database, const std::string& liveMessages)
    : query_(database, "SELECT m.ROWID, m.date" + liveMessages + " AND j.chat_id = ?1")
{
}

DatedRowids<std::int64_t> SmsChatDates::Of(std::int64_t chat)
{
    DatedRowids<std::int64_t> dates;
    query_.Reset();
    query_.Bind(1, chat);
    while (query_.Step()) {
        // Only messages whose date converts to a positive Unix time are counted as dated.
        if (MessageDateToUnix(query_.Int(1)) > 0) dates.Add(query_.Int(0), query_.Int(1));
    }
    return dates;
}

DeletedSmsMessages RecoverSmsMessages(ScanDatabase& database, ScanContext& context,
                                      const std::set<std::string>& messageColumns, SmsChatDates& liveDates,
                                      bool byHandle)
{
    DeletedSmsMessages messages;
    const std::vector<RecoveryTarget> targets = SmsTargets();
    const DeletedRows rows = ReadDeletedRows(database, targets, context, "sms.db");
    const RecoveredTable& recovered = rows.tables[0];
    // With no recovered messages, the join tables and live lookups are never prepared.
    if (recovered.rows.empty()) return messages;

    // the chat of each recovered message whose join row survived too
    std::map<std::int64_t, std::int64_t> joined;
    const RecoveredTable& joins = rows.tables[1];
    const RecoveredSelect joinColumns = SelectColumns(joins, {{"chat_id"}, {"message_id"}});
    for (const RecoveredRow& row : joins.rows) {
        const RecoveredRowView join(joins, row, joinColumns);
        // Maps message_id to chat_id; emplace keeps the first join row read for a message.
        joined.emplace(join.Int(1), join.Int(0));
    }
    Statement liveJoin(database, "SELECT chat_id FROM chat_message_join WHERE message_id = ?1");
    Statement handles(database, "SELECT id FROM handle WHERE ROWID = ?1");
    PartyChats partyChats(database);

    const RecoveredSelect select =
        SelectColumns(recovered, {{"text"}, {"attributedBody"}, {"date"}, {"is_from_me"}, {"handle_id"},
                                  {"associated_message_type"}, {"group_title"}, {"group_action_type"},
                                  {"cache_roomnames"}});
    // attributedBody is read only when the live message table has that column; otherwise an empty
    // span gives no fallback body.
    const bool hasAttributedBody = messageColumns.count("attributedBody") != 0;
    for (const RecoveredRow& row : recovered.rows) {
        const RecoveredRowView message(recovered, row, select);
        if (!IsMessageOfItsOwn(message)) continue;
        auto* record = context.arena.New<SmsMessageRecord>();
        record->deleted = 1;
        record->body = SmsMessageBody(context.arena, message.Text(kText),
                                      hasAttributedBody ? message.Blob(kAttributedBody) : std::span<const std::uint8_t>{});
        record->time = MessageDateToUnix(message.Int(kDate));
        record->outgoing = message.Int(kFromMe) != 0;
        // The raw stored date sets the place, and a date that converts to no positive time marks
        // the message undated.
        DeletedSmsMessage deleted{{message.Int(kDate)}, row.rowid, record->time > 0, {}, record};
        // A handle_id of 0 names no handle, so no party id is looked up.
        if (message.Int(kHandle) != 0) {
            handles.Reset();
            handles.Bind(1, message.Int(kHandle));
            if (handles.Step()) deleted.handle = handles.Text(0);
        }
        // Without chats, the handle_id is the group key in byChat and no join or party lookup is
        // made.
        if (byHandle) {
            messages.byChat[message.Int(kHandle)].push_back(std::move(deleted));
            continue;
        }
        std::optional<std::int64_t> chat;
        // A recovered row without a ROWID cannot be matched to any join row.
        if (row.rowid) {
            if (const auto found = joined.find(*row.rowid); found != joined.end()) {
                chat = found->second;
            } else {
                liveJoin.Reset();
                liveJoin.Bind(1, *row.rowid);
                if (liveJoin.Step()) chat = liveJoin.Int(0);
            }
        }
        // the join row went with the message: the message still names its party
        if (!chat) chat = partyChats.Find(message.Text(kRoom), message.Int(kHandle));
        // A message with no chat goes to its live handle's id; one with neither goes to the
        // unplaced list.
        if (chat) {
            messages.byChat[*chat].push_back(std::move(deleted));
        } else if (!deleted.handle.empty()) {
            // The key is copied before deleted is moved, since moving it would empty
            // deleted.handle.
            const std::string handle = deleted.handle;
            messages.byHandle[handle].push_back(std::move(deleted));
        } else {
            messages.unplaced.push_back(std::move(deleted));
        }
    }
    for (auto& [chat, list] : messages.byChat) {
        // Live dates are queried only for lists that hold an undated message; dated lists sort
        // without them.
        SortByPlace(list, AnyUndated(list) ? liveDates.Of(chat) : DatedRowids<std::int64_t>{});
    }
    // Lists outside any chat have no live messages to stand among, so they sort by their own
    // places alone.
    for (auto& [handle, list] : messages.byHandle) SortByPlace<std::int64_t>(list);
    SortByPlace<std::int64_t>(messages.unplaced);
    return messages;
}
