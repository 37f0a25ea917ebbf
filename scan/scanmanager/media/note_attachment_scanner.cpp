// Attachments of NoteStore.sqlite (iOS 9 and later). An attachment row (entity ICAttachment)
// points through ZMEDIA to its media row (ICMedia: ZIDENTIFIER, ZFILENAME) and through ZNOTE
// to its note; the file lies in the notes container under
// Accounts/<account>/Media/<media identifier>/[<generation>/]<file name>. The container's
// files are indexed by media identifier and file name, so the database's texts are only
// ever compared with manifest paths, never joined into one. The kind comes from the
// extension lists, else from the attachment's type identifier.
#include <unordered_map>

#include "scan/data_type.h"
#include "scan/scanmanager/core/backup_categories.h"
#include "scan/scanmanager/core/core_data_entity.h"
#include "scan/scanmanager/core/store_tables.h"
#include "scan/scanmanager/media/media_delivery.h"
#include "scan/scanmanager/media/media_scan.h"

namespace {

constexpr const char* kNoteStore = "/var/mobile/Applications/group.com.apple.notes/NoteStore.sqlite";
constexpr std::string_view kAccounts = "/Accounts/";
constexpr std::string_view kMedia = "/Media/";

struct MediaFileKey {
    std::string identifier;
    std::string fileName;
    bool operator==(const MediaFileKey&) const = default;
};
struct MediaFileKeyHash {
    std::size_t operator()(const MediaFileKey& key) const
    {
        return std::hash<std::string>()(key.identifier) * 31 + std::hash<std::string>()(key.fileName);
    }
};
using MediaFiles = std::unordered_map<MediaFileKey, std::string, MediaFileKeyHash>;  // -> backup file name

// Files of the notes category below ".../Accounts/<account>/Media/<identifier>/".
MediaFiles IndexMediaFiles(ScanBackup& backup)
{
    MediaFiles files;
    const FileList* list = backup.Files().GetFileList(backup_category::kNotes);
    if (!list) return files;
    for (const BackupFileRecord* record : *list) {
        const std::string_view path = record->devicePath.View();
        const std::size_t accounts = path.find(kAccounts);
        if (accounts == std::string_view::npos) continue;
        const std::size_t media = path.find(kMedia, accounts + kAccounts.size());
        if (media == std::string_view::npos) continue;
        const std::string_view below = path.substr(media + kMedia.size());
        const std::size_t slash = below.find('/');
        if (slash == std::string_view::npos || slash == 0 || slash + 1 == below.size()) continue;
        std::string name = backup.FileNameOf(*record);
        if (name.empty()) continue;
        files.emplace(MediaFileKey{std::string(below.substr(0, slash)), std::string(BaseName(below))},
                      std::move(name));
    }
    return files;
}

MediaKind KindOfTypeIdentifier(std::string_view uti)
{
    const auto has = [&](std::string_view part) { return uti.find(part) != std::string_view::npos; };
    if (has("image") || has("jpeg") || has("png") || has("heic") || has("gif") || has("tiff")) return MediaKindPicture;
    if (has("movie") || has("video") || has("mpeg-4")) return MediaKindVideo;
    if (has("audio")) return MediaKindVoice;
    return MediaKindOther;
}

struct NoteAttachment {
    std::string note;
    MediaItem media;
};

}  // namespace

ScanStatus ScanNoteAttachments(MediaScan& scan)
{
    std::unique_ptr<ScanDatabase> database;
    ScanStatus status = scan.backup.Open(backup_category::kNotes, kNoteStore, database);
    if (!status.ok()) return status;
    const auto objects = database->Columns("ZICCLOUDSYNCINGOBJECT");
    if (objects.empty()) return RecordTableMissing("ZICCLOUDSYNCINGOBJECT");
    if (!HasColumns(objects, {"ZMEDIA", "ZIDENTIFIER", "ZFILENAME"})) {
        return ScanStatus::Failure(ScanStatus::UnknownSchema, "ZICCLOUDSYNCINGOBJECT has no attachment media");
    }
    const MediaFiles files = IndexMediaFiles(scan.backup);
    // ?1: the entity number of attachments, 0 when the store does not name it; a row whose
    // entity is NULL is an attachment by its media
    const std::int64_t entity = objects.count("Z_ENT") ? CoreDataEntity(*database, "ICAttachment") : 0;
    const std::string noteJoin = objects.count("ZNOTE") ? " LEFT JOIN ZICCLOUDSYNCINGOBJECT n ON n.Z_PK = a.ZNOTE" : "";
    const std::string noteTitle = objects.count("ZNOTE") ? CoalesceColumns(objects, "n", {"ZTITLE1", "ZTITLE"}) : "NULL";
    Statement rows(*database, "SELECT " + noteTitle + ", m.ZIDENTIFIER, m.ZFILENAME, " +
                                  CoalesceColumns(objects, "a", {"ZTYPEUTI"}) +
                                  " FROM ZICCLOUDSYNCINGOBJECT a JOIN ZICCLOUDSYNCINGOBJECT m ON m.Z_PK = a.ZMEDIA" +
                                  noteJoin + " WHERE (?1 = 0 OR a.Z_ENT = ?1 OR a.Z_ENT IS NULL) ORDER BY " +
                                  (objects.count("ZNOTE") ? "a.ZNOTE, " : "") + "a.Z_PK");
    rows.Bind(1, entity);
    std::vector<NoteAttachment> found;
    while (rows.Step()) {
        if (scan.context.sink.StopRequested()) return ScanStatus::Failure(ScanStatus::Stopped, "stopped");
        const std::string fileName(rows.Text(2));
        const auto file = files.find(MediaFileKey{std::string(rows.Text(1)), fileName});
        if (file == files.end()) continue;
        const auto kind = scan.extensions.KindOf(fileName);
        found.push_back({std::string(rows.Text(0)),
                         MediaItem{file->second, fileName, kind ? *kind : KindOfTypeIdentifier(rows.Text(3))}});
    }
    if (!rows.ok()) return ScanStatus::Failure(ScanStatus::QueryFailed, "note attachments: " + rows.Error());

    return DeliverMedia(
        scan.context, scan.backup, DataTypeMemoAttach, scan.filterRepeat, found,
        [](const NoteAttachment& a) { return a.note; }, [](const NoteAttachment& a) { return a.media; });
}
