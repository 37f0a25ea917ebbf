// WhatsApp attachments: the files below "Message/Media/" of the database's folder in the
// WhatsApp category, each below the folder of its chat's id ("Media/<jid>/..."), grouped by
// that chat under its name. The ".thumb" previews beside the files are not attachments.
// The kind comes from the extension lists, else from the MIME type that ZWAMEDIAITEM keeps
// in ZVCARDSTRING for the file's path.
#include <algorithm>
#include <unordered_map>

#include "scan/data_type.h"
#include "scan/scanmanager/core/backup_categories.h"
#include "scan/scanmanager/media/media_delivery.h"
#include "scan/scanmanager/whatsapp/whatsapp_scan.h"
#include "scan/scanmanager/whatsapp/whatsapp_sessions.h"

namespace {

constexpr std::string_view kMessageFolder = "Message/";
constexpr std::string_view kMediaFolder = "Media/";
constexpr std::string_view kPreviewExtension = ".thumb";

// One file found below the media folder, kept until its kind is settled and the list is sorted for
// delivery.
struct Attachment {
    std::string chatJid;
    std::string path;  // below "Message/"
    MediaItem media;
};

// ZMEDIALOCALPATH (below "Message/") -> MIME type, for files the extension lists do not name.
std::unordered_map<std::string, std::string> ReadMimeTypes(ScanDatabase& chatStorage)
{
    std::unordered_map<std::string, std::string> types;
    // Without both columns the map stays empty, and files the extension lists do not name stay
    // MediaKindOther.
    if (!HasColumns(chatStorage.Columns("ZWAMEDIAITEM"), {"ZMEDIALOCALPATH", "ZVCARDSTRING"})) return types;
    // Only short values containing a slash are kept, which is the shape of a MIME type such as
    // image/jpeg.
    Statement rows(chatStorage,
                   "SELECT ZMEDIALOCALPATH, ZVCARDSTRING FROM ZWAMEDIAITEM WHERE ZMEDIALOCALPATH IS NOT NULL"
                   " AND ZVCARDSTRING LIKE '%/%' AND length(ZVCARDSTRING) < 128");
    while (rows.Step()) types.emplace(rows.Text(0), rows.Text(1));
    return types;
}

}  // namespace

ScanStatus ScanWhatsAppAttachments(ScanDatabase& chatStorage, const std::string& folder, MediaScan& scan)
{
    const FileList* files = scan.backup.Files().GetFileList(backup_category::kWhatsApp);
    if (!files) return ScanStatus::Failure(ScanStatus::NotInBackup, "no WhatsApp files");
    // For a folder "F/", the prefix is "F/Message/Media/", so the folder must end in a slash.
    const std::string prefix = folder + std::string(kMessageFolder) + std::string(kMediaFolder);

    std::vector<Attachment> found;
    bool needMimeTypes = false;
    for (const BackupFileRecord* record : *files) {
        // A stop request is checked once per file record.
        if (scan.context.sink.StopRequested()) return ScanStatus::Failure(ScanStatus::Stopped, "stopped");
        const std::string_view devicePath = record->devicePath.View();
        if (!devicePath.starts_with(prefix) || devicePath.ends_with(kPreviewExtension)) continue;
        const std::string_view below = devicePath.substr(prefix.size());
        const std::size_t slash = below.find('/');
        // There must be a non-empty chat folder and a non-empty rest: "jid/a.jpg" passes, while
        // "a.jpg", "/a.jpg" and "jid/" are skipped.
        if (slash == std::string_view::npos || slash == 0 || slash + 1 == below.size()) continue;
        std::string name = scan.backup.FileNameOf(*record);
        if (name.empty()) continue;
        const auto kind = scan.extensions.KindOf(below);
        // The MIME table is read only if some file got no kind from the extension lists.
        needMimeTypes = needMimeTypes || !kind;
        found.push_back({std::string(below.substr(0, slash)),
                         std::string(devicePath.substr(folder.size() + kMessageFolder.size())),
                         MediaItem{std::move(name), std::string(BaseName(below)), kind ? *kind : MediaKindOther}});
    }
    if (needMimeTypes) {
        const auto mimeTypes = ReadMimeTypes(chatStorage);
        for (Attachment& attachment : found) {
            // A file whose extension gave the kind Other itself is skipped, so only files the
            // lists do not name take a MIME type.
            if (attachment.media.kind != MediaKindOther || scan.extensions.KindOf(attachment.path)) continue;
            // attachment.path is below "Message/", such as "Media/jid/a.jpg", the same form as the
            // ZMEDIALOCALPATH keys.
            const auto type = mimeTypes.find(attachment.path);
            if (type == mimeTypes.end()) continue;
            if (const auto kind = KindOfMimeType(type->second)) attachment.media.kind = *kind;
        }
    }

    std::vector<WaSession> sessions;
    ReadWaSessions(chatStorage, sessions);
    std::unordered_map<std::string, std::string> chatNames;
    // emplace keeps the first session's name when a jid appears twice.
    for (const WaSession& session : sessions) chatNames.emplace(session.jid, session.name);
    const auto titleOf = [&](const Attachment& attachment) {
        const auto name = chatNames.find(attachment.chatJid);
        // A chat with no session, or with an empty name, is titled by its jid.
        return name == chatNames.end() || name->second.empty() ? attachment.chatJid : name->second;
    };
    // Files are grouped by chat jid and then ordered by path, so each chat's files reach
    // DeliverMedia together.
    std::stable_sort(found.begin(), found.end(), [&](const Attachment& a, const Attachment& b) {
        return a.chatJid != b.chatJid ? a.chatJid < b.chatJid : a.path < b.path;
    });
    return DeliverMedia(scan.context, scan.backup, DataTypeWaAttach, scan.filterRepeat, found, titleOf,
                        [](const Attachment& a) { return a.media; });
}
