// Attachments of sms.db (iOS 6 and later): the attachment table, joined to its messages and
// their conversations (the "Recently Deleted" ones included from iOS 16, the senders' where
// the chats' tables are missing), in conversation order. filename holds the device path with "~/" for /var/mobile/ (or, in older rows, the
// whole path); it is only ever looked up in the manifest reader's messages category, never
// used as a path. The kind comes from the extension lists, else from mime_type.
#include <unordered_set>

#include "scan/data_type.h"
#include "scan/scanmanager/core/backup_categories.h"
#include "scan/scanmanager/core/store_tables.h"
#include "scan/scanmanager/media/media_delivery.h"
#include "scan/scanmanager/media/media_scan.h"
#include "scan/scanmanager/records/sms_chats.h"

namespace {

constexpr const char* kSmsDatabase = "/var/mobile/Library/SMS/sms.db";

// The device path an attachment's filename stands for; empty when it names none.
std::string DevicePathOf(std::string_view filename)
{
    constexpr std::string_view kHome = "~/";
    constexpr std::string_view kPrivate = "/private";
    constexpr std::string_view kMobile = "/var/mobile/";
    if (filename.starts_with(kHome)) return std::string(kMobile) + std::string(filename.substr(kHome.size()));
    if (filename.starts_with(kPrivate)) filename.remove_prefix(kPrivate.size());
    return filename.starts_with(kMobile) ? std::string(filename) : std::string();
}

struct Attachment {
    std::int64_t chat = 0;
    bool inChat = false;
    MediaItem media;
};

std::string ChatTitle(const std::map<std::int64_t, ConversationParty>& parties, const Attachment& attachment)
{
    if (!attachment.inChat) return {};
    const auto party = parties.find(attachment.chat);
    if (party == parties.end()) return {};
    return party->second.name.empty() ? party->second.address : party->second.name;
}

}  // namespace

ScanStatus ScanMessageAttachments(MediaScan& scan)
{
    std::unique_ptr<ScanDatabase> database;
    ScanStatus status = scan.backup.Open(backup_category::kMessages, kSmsDatabase, database);
    if (!status.ok()) return status;
    const auto attachments = database->Columns("attachment");
    const auto messages = database->Columns("message");
    // iOS 5 kept no attachment table: only a later database without one is damaged
    if (attachments.empty() && messages.count("is_from_me")) return RecordTableMissing("attachment");
    if (!attachments.count("filename")) {
        return ScanStatus::Failure(ScanStatus::UnknownSchema, "sms.db has no attachment table with file names");
    }
    ReportMissingJoins(*database, scan.context.sink, DataTypeSmsAttach,
                       {"message_attachment_join", "message", "chat_message_join", "chat", "chat_handle_join", "handle"});
    // A damaged copy without the messages' tables gives its attachments without their
    // conversations; without the chats' tables, in those of their senders (as the messages).
    const bool linked = HasColumns(database->Columns("message_attachment_join"), {"message_id", "attachment_id"}) &&
                        !messages.empty();
    const SmsMessageGroups groups =
        linked ? ReadSmsMessageGroups(*database, scan.context.contacts, messages) : SmsMessageGroups{};
    const auto& parties = groups.parties;
    const std::string messageDate = linked && messages.count("date") ? "m.date" : "NULL";
    const std::string chat = linked ? "j.chat_id" : "NULL";
    Statement rows(*database, "SELECT " + chat + " AS chat, a.ROWID, a.filename, " +
                                  CoalesceColumns(attachments, "a", {"mime_type"}) + ", " +
                                  CoalesceColumns(attachments, "a", {"transfer_name"}) + " FROM attachment a" +
                                  (linked ? " JOIN message_attachment_join x ON x.attachment_id = a.ROWID"
                                            " LEFT JOIN (" + groups.join + ") j ON j.message_id = x.message_id"
                                            " LEFT JOIN message m ON m.ROWID = x.message_id"
                                          : "") +
                                  " ORDER BY chat IS NULL, chat, " + messageDate + ", a.ROWID");
    std::vector<Attachment> found;
    std::unordered_set<std::int64_t> seen;
    while (rows.Step()) {
        if (scan.context.sink.StopRequested()) return ScanStatus::Failure(ScanStatus::Stopped, "stopped");
        if (!seen.insert(rows.Int(1)).second) continue;
        const std::string devicePath = DevicePathOf(rows.Text(2));
        if (devicePath.empty()) continue;
        std::string name = scan.backup.FindFile(backup_category::kMessages, devicePath);
        if (name.empty()) continue;
        std::string_view baseName = BaseName(devicePath);
        if (baseName.empty()) baseName = BaseName(rows.Text(4));
        const auto kind = scan.extensions.KindOf(baseName);
        const auto mimeKind = KindOfMimeType(rows.Text(3));
        Attachment attachment{rows.Int(0), !rows.IsNull(0),
                              MediaItem{std::move(name), std::string(baseName),
                                        kind ? *kind : mimeKind ? *mimeKind : MediaKindOther}};
        found.push_back(std::move(attachment));
    }
    if (!rows.ok()) return ScanStatus::Failure(ScanStatus::QueryFailed, "attachments: " + rows.Error());

    return DeliverMedia(
        scan.context, scan.backup, DataTypeSmsAttach, scan.filterRepeat, found,
        [&](const Attachment& a) { return ChatTitle(parties, a); }, [](const Attachment& a) { return a.media; });
}
