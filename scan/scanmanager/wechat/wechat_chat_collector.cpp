/*
 * Builds WeChat chats from the Chat_ tables of one or more message databases, plus the rows
 * recovered as deleted from them. ReadDatabase lists a database's chat tables, reads each one into
 * the Chat that ChatOf finds or makes for its hash, then adds recovered rows through AddDeleted.
 * Chats live in chats_, with byHash_ mapping a hash to its index, so tables of one hash share a
 * Chat across databases. Deliver must come after every ReadDatabase call: it sorts chats marked
 * needsSort, links their messages into records, frees the message lists and appends the chats to
 * the sink.
 */
#include "scan/scanmanager/wechat/wechat_chat_collector.h"

#include <algorithm>

#include "foundation/diagnostics/log.h"
#include "scan/data_type.h"
#include "scan/scanmanager/core/scan_database.h"
#include "scan/scanmanager/core/scan_limits.h"
#include "scan/scanmanager/recovery/deleted_rows.h"
#include "scan/scanmanager/wechat/wechat_message_content.h"

namespace {

constexpr std::string_view kChatPrefix = "Chat_";
// Matches the length of the hex digest WxNameHash gives for a user name.
constexpr std::size_t kHashDigits = 32;
// Des: 0 the account sent the message, 1 it received it.
constexpr std::int64_t kSent = 0;

bool IsGroup(const WxContactRecord* partner)
{
    return partner && partner->kind == WxContactGroup;
}

// The Type of a live row: a row whose Type is NULL but which holds text is a text message.
std::int64_t MessageType(Statement& rows, int type, int message)
{
    // A non-NULL Type is used as it is, even when it is zero.
    return rows.IsNull(type) && !rows.Text(message).empty() ? kWxTypeText : rows.Int(type);
}

}  // namespace

bool IsWxChatTableName(std::string_view name)
{
    if (name.size() != kChatPrefix.size() + kHashDigits || !name.starts_with(kChatPrefix)) return false;
    for (char c : name.substr(kChatPrefix.size())) {
        // Upper-case hex is refused, which is what allows the name to be spliced into SQL in
        // ReadTable.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

ScanStatus WxChatCollector::ReadDatabase(ScanDatabase& database)
{
    std::vector<std::string> tables;
    Statement names(database, "SELECT name FROM sqlite_master WHERE type = 'table' AND substr(name, 1, 5) = 'Chat_'"
                              " ORDER BY name");
    // The list stops at scan_limits::kMaxChatTables. Because the query orders by name, the same
    // tables are kept on every run.
    while (names.Step() && tables.size() < scan_limits::kMaxChatTables) {
        if (IsWxChatTableName(names.Text(0))) tables.emplace_back(names.Text(0));
    }
    if (!names.ok()) return ScanStatus::Failure(ScanStatus::QueryFailed, "chat tables: " + names.Error());

    ProgressMeter progress(context_.sink, DataTypeWxChat, static_cast<int>(tables.size()), accountIndex_);
    for (const std::string& table : tables) {
        if (context_.sink.StopRequested()) return ScanStatus::Failure(ScanStatus::Stopped, "stopped");
        const ScanStatus status = ReadTable(database, table, ChatOf(table.substr(kChatPrefix.size())));
        // Only a stop ends the loop. Any other failure skips just that table, logs it and still
        // counts it toward progress.
        if (status.code == ScanStatus::Stopped) return status;
        if (!status.ok()) WriteLogLineA("[Scan] WeChat %s skipped: %s", table.c_str(), status.message.c_str());
        progress.Row();
    }
    // Recovery covers every listed table, including those ReadTable skipped for their schema.
    AddDeleted(database, tables);
    if (context_.sink.StopRequested()) return ScanStatus::Failure(ScanStatus::Stopped, "stopped");
    progress.Done();
    return ScanStatus::Success();
}

void WxChatCollector::AddDeleted(ScanDatabase& database, const std::vector<std::string>& tables)
{
    std::vector<RecoveryTarget> targets;
    targets.reserve(tables.size());
    for (const std::string& table : tables) {
        // Each target is the table name, its key columns MesSvrID and CreateTime, and rules on
        // CreateTime, Type and Des. Their meaning belongs to ReadDeletedRows.
        targets.push_back({table,
                           {{"MesSvrID", "CreateTime"}},
                           {ColumnRule::TimeIn("CreateTime", TimeUnit::UnixSeconds), ColumnRule::KeyIn("Type", false),
                            ColumnRule::FlagIn("Des", false)}});
    }
    const DeletedRows recovered = ReadDeletedRows(database, targets, context_, "a WeChat message database");
    // recovered.tables is used by position, as the i-th entry standing for tables[i].
    for (std::size_t i = 0; i < tables.size(); ++i) {
        if (recovered.tables[i].rows.empty()) continue;
        AddDeletedRows(recovered.tables[i], ChatOf(tables[i].substr(kChatPrefix.size())));
    }
    for (const RecoveredTable& rows : recovered.unattributed) {
        // ChatOf with an empty hash returns the same Chat every time, so all unattributed rows
        // from all databases gather in one chat.
        Chat& chat = ChatOf({});
        chat.deleted = true;
        AddDeletedRows(rows, chat);
    }
}

void WxChatCollector::AddDeletedRows(const RecoveredTable& rows, Chat& chat)
{
    // The positions given here (0 CreateTime, 1 Message, 2 Type, 3 Des) are the indices the view
    // reads below.
    const RecoveredSelect select = SelectColumns(rows, {{"CreateTime"}, {"Message"}, {"Type"}, {"Des"}});
    const bool group = IsGroup(chat.partner);
    RecordArena& arena = context_.arena;
    for (const RecoveredRow& row : rows.rows) {
        const RecoveredRowView view(rows, row, select);
        const bool outgoing = view.Int(3) == kSent;
        // A row with no rowid passes 0 as its local id.
        const WxRowContent content = WxContentOf(view.Int(2), view.Text(1), row.rowid.value_or(0), chat.hash,
                                                 group && !outgoing);
        auto* message = arena.New<WxMessageRecord>();
        message->flags = WxFlagDeleted;
        message->outgoing = outgoing;
        message->type = content.type;
        message->time = view.Int(0);
        // an attachment is found by its message's local id and its chat's hash: without
        // either there is no reference to give
        const bool referenceKnown = row.rowid && !chat.hash.empty();
        // Content that names an attachment is dropped when there is no rowid or no hash, and then
        // the message keeps no content. Content of any other kind is always kept.
        if (referenceKnown || !WxContentNamesAttachment(content)) message->content = arena.Text(content.Content());
        // The sender is the owner for outgoing rows, the person named inside the content when
        // there is one, and otherwise the chat's partner.
        message->sender = outgoing ? owner_ : !content.sender.empty() ? contacts_.Person(content.sender) : chat.partner;
        chat.messages.push_back({{message->time}, row.rowid, message->time > 0, message});
    }
    // Recovered rows are appended after the live ones, so the chat has to be sorted.
    chat.needsSort = true;
}

WxChatCollector::Chat& WxChatCollector::ChatOf(const std::string& hash)
{
    const auto found = byHash_.find(hash);
    if (found != byHash_.end()) {
        // Messages from a second table are appended after the first table's, which breaks the time
        // order.
        chats_[found->second].needsSort = true;  // a second table of the hash
        return chats_[found->second];
    }
    Chat chat;
    chat.hash = hash;
    chat.partner = contacts_.FindByHash(hash);
    // Partner fallback: a contact whose user name hashes to this hash, then the session file's
    // names, then a contact named only by the hash.
    if (!chat.partner) {
        const WxSession* session = sessions_.Find(hash);
        chat.partner = session ? contacts_.MadeFor(hash, session->userName, session->nickname, session->displayName,
                                                   session->headImageAddress)
                               : contacts_.MadeFor(hash, {}, {}, {}, {});
    }
    // The returned reference points into chats_, so it is valid only until the next ChatOf call
    // adds a chat.
    byHash_.emplace(hash, chats_.size());
    chats_.push_back(std::move(chat));
    return chats_.back();
}

ScanStatus WxChatCollector::ReadTable(ScanDatabase& database, const std::string& table, Chat& chat)
{
    const auto columns = database.Columns(table);
    if (!HasColumns(columns, {"CreateTime", "Message", "Type", "Des"})) {
        return ScanStatus::Failure(ScanStatus::UnknownSchema, "lacks CreateTime, Message, Type or Des");
    }
    // Tables without MesLocalID use SQLite's rowid as the message's local id.
    const std::string localId = columns.count("MesLocalID") ? "MesLocalID" : "rowid";
    // Ordering by CreateTime and then local id gives time order within one table.
    Statement rows(database, "SELECT " + localId + ", CreateTime, Message, Type, Des FROM \"" + table +
                                 "\" ORDER BY CreateTime, " + localId);
    const bool group = IsGroup(chat.partner);
    RecordArena& arena = context_.arena;
    while (rows.Step()) {
        if (context_.sink.StopRequested()) return ScanStatus::Failure(ScanStatus::Stopped, "stopped");
        const bool outgoing = rows.Int(4) == kSent;
        const WxRowContent row =
            WxContentOf(MessageType(rows, 3, 2), rows.Text(2), rows.Int(0), chat.hash, group && !outgoing);
        auto* message = arena.New<WxMessageRecord>();
        message->outgoing = outgoing;
        message->type = row.type;
        message->time = rows.Int(1);
        // Live rows always keep their content, unlike recovered rows.
        message->content = arena.Text(row.Content());
        message->sender = outgoing ? owner_ : !row.sender.empty() ? contacts_.Person(row.sender) : chat.partner;
        chat.messages.push_back({{message->time}, rows.Int(0), message->time > 0, message});
        // the table's order puts a message without a time first
        if (message->time <= 0) chat.needsSort = true;
    }
    if (!rows.ok()) return ScanStatus::Failure(ScanStatus::QueryFailed, rows.Error());
    return ScanStatus::Success();
}

void WxChatCollector::Deliver()
{
    ChainBuilder<WxChatRecord> chain(context_.sink, DataTypeWxChat);
    for (Chat& chat : chats_) {
        if (context_.sink.StopRequested()) return;
        if (chat.messages.empty()) continue;
        // Only chats whose messages are out of table order are sorted. Placement uses the time
        // when it is positive and otherwise the local id.
        if (chat.needsSort) SortByPlace<std::int64_t>(chat.messages);
        // A chat is deleted if it was made for unattributed rows, or if sessions were read and
        // none lists its hash.
        const bool deleted = chat.deleted || (sessions_.Known() && !sessions_.Find(chat.hash));
        auto* record = context_.arena.New<WxChatRecord>();
        record->flags = deleted ? WxFlagDeleted : 0;
        record->partner = chat.partner;
        for (auto& placed : chat.messages) {
            WxMessageRecord* message = placed.record;
            if (deleted) message->flags |= WxFlagDeleted;
            (record->lastMessage ? record->lastMessage->next : record->firstMessage) = message;
            record->lastMessage = message;
        }
        record->messageCount = static_cast<std::int32_t>(chat.messages.size());
        // Swapping with an empty vector frees the list's memory; the messages themselves stay in
        // the arena.
        std::vector<PlacedRecord<std::int64_t, WxMessageRecord>>().swap(chat.messages);
        chain.Append(record);
    }
}
