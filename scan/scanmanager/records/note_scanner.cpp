// Notes of NoteStore.sqlite (iOS 9 and later) and of the old notes.sqlite (up to iOS 8).
// NoteStore keeps notes, folders (titled in ZTITLE2) and accounts in ZICCLOUDSYNCINGOBJECT;
// a note's body is the gzip'ed protobuf in ZICNOTEDATA.ZDATA. Notes in the folder of type 1 ("Recently
// Deleted") or marked for deletion are deleted; a locked note is listed by its title, which
// is stored in the clear, after a lock mark: its body is encrypted.
// Notes recovered from the free space and -wal of NoteStore.sqlite come among them by
// Z_PK, marked deleted, when their body survives.
#include <limits>

#include "scan/data_type.h"
#include "scan/result_records.h"
#include "scan/scanmanager/core/apple_time.h"
#include "scan/scanmanager/core/core_data_entity.h"
#include "scan/scanmanager/records/note_body.h"
#include "scan/scanmanager/core/record_rows.h"
#include "scan/scanmanager/records/deleted_records.h"
#include "scan/scanmanager/core/store_tables.h"
#include "scan/scanmanager/records/scanners.h"
#include "scan/scanmanager/recovery/deleted_rows.h"

namespace {

constexpr int kFolderTypeRecentlyDeleted = 1;
constexpr std::string_view kLockMark = "\xF0\x9F\x94\x92 ";  // U+1F512 LOCK and a space

const char* NoteBody(RecordArena& arena, std::span<const std::uint8_t> data, std::string_view title)
{
    if (const auto text = NoteTextFromNoteData(data)) return arena.Text(*text);
    return arena.Text(title);  // no readable body: the title is the note's first line
}

}  // namespace

ScanStatus ScanNoteStore(ScanDatabase& database, ScanContext& context)
{
    const auto objects = database.Columns("ZICCLOUDSYNCINGOBJECT");
    if (objects.empty()) return RecordTableMissing("ZICCLOUDSYNCINGOBJECT");
    if (!HasColumns(objects, {"ZNOTEDATA"})) {
        return ScanStatus::Failure(ScanStatus::UnknownSchema, "ZICCLOUDSYNCINGOBJECT lacks note data");
    }
    ReportMissingJoins(database, context.sink, DataTypeMemo, {"ZICNOTEDATA"});
    // without ZICNOTEDATA (a damaged copy) a note is its title
    const bool hasData = HasColumns(database.Columns("ZICNOTEDATA"), {"ZDATA"});
    // ?1 is the entity number of notes, 0 when the store does not name it (then every row
    // with note data counts as a note); so does a row with note data whose entity is NULL
    const std::int64_t entity = objects.count("Z_ENT") ? CoreDataEntity(database, "ICNote") : 0;
    const std::string where = std::string(" WHERE o.ZNOTEDATA IS NOT NULL") +
                              (objects.count("Z_ENT") ? " AND (?1 = 0 OR o.Z_ENT = ?1 OR o.Z_ENT IS NULL)" : "");
    const std::string folderType =
        objects.count("ZFOLDER") && objects.count("ZFOLDERTYPE")
            ? "(SELECT f.ZFOLDERTYPE FROM ZICCLOUDSYNCINGOBJECT f WHERE f.Z_PK = o.ZFOLDER)"
            : "NULL";
    const std::string folderTitle =
        objects.count("ZFOLDER") && objects.count("ZTITLE2")
            ? "(SELECT f.ZTITLE2 FROM ZICCLOUDSYNCINGOBJECT f WHERE f.Z_PK = o.ZFOLDER)"
            : "NULL";
    const std::string select =
        "SELECT " + CoalesceColumns(objects, "o", {"ZTITLE1", "ZTITLE"}) + (hasData ? ", d.ZDATA, " : ", NULL, ") +
        CoalesceColumns(objects, "o", {"ZMODIFICATIONDATE1", "ZMODIFICATIONDATE", "ZCREATIONDATE3", "ZCREATIONDATE1",
                                       "ZCREATIONDATE"}) +
        ", " + CoalesceColumns(objects, "o", {"ZISPASSWORDPROTECTED"}) + ", " +
        CoalesceColumns(objects, "o", {"ZMARKEDFORDELETION"}) + ", " + folderType + ", o.Z_PK, " + folderTitle + " FROM " +
        std::string(kRecoveredRowSource) + " AS o" + (hasData ? " LEFT JOIN ZICNOTEDATA d ON d.Z_PK = o.ZNOTEDATA" : "") +
        where +
        " ORDER BY o.Z_PK";
    const auto fill = [&](MemoRecord& record, Statement& row) {
        const bool locked = row.Int(3) != 0;
        record.body = locked ? context.arena.Text(std::string(kLockMark) + std::string(row.Text(0)))
                             : NoteBody(context.arena, row.Blob(1), row.Text(0));
        record.time = AppleSecondsToUnix(row.Real(2));
        record.deleted = row.Int(4) != 0 || row.Int(5) == kFolderTypeRecentlyDeleted;
        record.folder = row.IsNull(7) ? nullptr : context.arena.Text(row.Text(7));
    };
    const auto place = [](Statement& row) {
        return row.IsNull(6) ? std::numeric_limits<double>::infinity() : row.Real(6);
    };

    // Deleted notes whose body survives: in a live ZICNOTEDATA row, or in a recovered one
    // that the note names or that names the note.
    std::vector<RecoveryTarget> targets{
        {"ZICCLOUDSYNCINGOBJECT",
         {{"ZIDENTIFIER"}},
         {ColumnRule::KeyIn("ZNOTEDATA", false), ColumnRule::TimeIn("ZMODIFICATIONDATE1", TimeUnit::AppleSeconds, true),
          ColumnRule::TimeIn("ZCREATIONDATE", TimeUnit::AppleSeconds, true)}},
        {"ZICNOTEDATA", {{"ZNOTE"}}, {ColumnRule::KeyIn("ZNOTE", false), ColumnRule::PresentIn("ZDATA")}},
    };
    if (entity != 0) targets[0].rules.push_back(ColumnRule::EqualsIn("Z_ENT", entity));
    const DeletedRows recovered = ReadDeletedRows(database, targets, context, "NoteStore.sqlite");
    const RecoveredTable& notes = recovered.tables[0];
    const RecoveredTable& bodies = recovered.tables[1];
    const RecoveredSelect bodyColumns = SelectColumns(bodies, {{"Z_PK"}, {"ZNOTE"}, {"ZDATA"}});
    const RecoveredSelect noteColumns = SelectColumns(notes, {{"ZNOTEDATA"}});
    const auto recoveredBody = [&](const RecoveredRow& note) -> std::optional<std::string> {
        const std::int64_t data = RecoveredRowView(notes, note, noteColumns).Int(0);
        for (const RecoveredRow& row : bodies.rows) {
            const RecoveredRowView body(bodies, row, bodyColumns);
            if ((row.rowid && body.Int(0) == data) || (note.rowid && body.Int(1) == *note.rowid)) {
                if (auto text = NoteTextFromNoteData(body.Blob(2))) return text;
            }
        }
        return std::nullopt;
    };
    // A deleted note's body is the live note data's, else a recovered one's; a locked note
    // or one without a body is left out.
    const auto bodySurvives = [&](MemoRecord& record, Statement& row, const RecoveredRow& note) {
        if (row.Int(3) != 0) return false;
        auto text = NoteTextFromNoteData(row.Blob(1));
        if (!text) text = recoveredBody(note);
        record.body = text ? context.arena.Text(*text) : nullptr;
        return text.has_value();
    };
    DeletedRecords<MemoRecord> deleted;
    RecoveredRowQuery deletedNotes(database, notes, select);
    deletedNotes.Query().Bind(1, entity);
    deleted.AddQueried(deletedNotes, context.arena, notes, fill, place, bodySurvives);

    Statement count(database, "SELECT count(*) FROM ZICCLOUDSYNCINGOBJECT o" + where);
    count.Bind(1, entity);
    const int total = RowCount(count);
    Statement rows(database, WithLiveTable(select, "ZICCLOUDSYNCINGOBJECT"));
    rows.Bind(1, entity);
    return ReadRecords<MemoRecord>(rows, "notes", context, DataTypeMemo, total, fill, deleted.Between(place));
}

ScanStatus ScanLegacyNotes(ScanDatabase& database, ScanContext& context)
{
    const auto notes = database.Columns("ZNOTE");
    if (notes.empty()) return RecordTableMissing("ZNOTE");
    if (!HasColumns(notes, {"ZBODY"})) return ScanStatus::Failure(ScanStatus::UnknownSchema, "ZNOTE lacks its columns");
    ReportMissingJoins(database, context.sink, DataTypeMemo, {"ZNOTEBODY"});
    const bool hasBodies = HasColumns(database.Columns("ZNOTEBODY"), {"ZCONTENT"});
    Statement count(database, "SELECT count(*) FROM ZNOTE");
    const int total = RowCount(count);
    Statement rows(database, "SELECT " + CoalesceColumns(notes, "n", {"ZTITLE"}) + (hasBodies ? ", b.ZCONTENT, " : ", NULL, ") +
                                 CoalesceColumns(notes, "n", {"ZMODIFICATIONDATE", "ZCREATIONDATE"}) + ", " +
                                 CoalesceColumns(notes, "n", {"ZDELETEDFLAG"}) +
                                 " FROM ZNOTE n" + (hasBodies ? " LEFT JOIN ZNOTEBODY b ON b.Z_PK = n.ZBODY" : "") +
                                 " ORDER BY n.Z_PK");
    return ReadRecords<MemoRecord>(rows, "ZNOTE", context, DataTypeMemo, total,
                                   [&](MemoRecord& record, Statement& row) {
        const std::string text = NoteTextFromHtml(row.Text(1));
        record.body = context.arena.Text(text.empty() ? row.Text(0) : std::string_view(text));
        record.time = AppleSecondsToUnix(row.Real(2));
        record.deleted = row.Int(3) != 0;
    });
}
