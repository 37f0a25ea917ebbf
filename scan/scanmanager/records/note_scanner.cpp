// Notes of NoteStore.sqlite (iOS 9 and later) and of the old notes.sqlite (up to iOS 8).
// NoteStore keeps notes, folders and accounts in ZICCLOUDSYNCINGOBJECT; a note's body is
// the gzip'ed protobuf in ZICNOTEDATA.ZDATA. Notes in the folder of type 1 ("Recently
// Deleted") or marked for deletion are deleted; locked notes are listed with no body.
#include "scan/data_type.h"
#include "scan/result_records.h"
#include "scan/scanmanager/core/apple_time.h"
#include "scan/scanmanager/core/core_data_entity.h"
#include "scan/scanmanager/records/note_body.h"
#include "scan/scanmanager/core/record_rows.h"
#include "scan/scanmanager/records/scanners.h"

namespace {

constexpr int kFolderTypeRecentlyDeleted = 1;

const char* NoteBody(RecordArena& arena, std::span<const std::uint8_t> data, std::string_view title)
{
    if (const auto text = NoteTextFromNoteData(data)) return arena.Text(*text);
    return arena.Text(title);  // no readable body: the title is the note's first line
}

}  // namespace

ScanStatus ScanNoteStore(ScanDatabase& database, ScanContext& context)
{
    const auto objects = database.Columns("ZICCLOUDSYNCINGOBJECT");
    if (!HasColumns(objects, {"ZNOTEDATA"}) || !HasColumns(database.Columns("ZICNOTEDATA"), {"ZDATA"})) {
        return ScanStatus::Failure(ScanStatus::UnknownSchema, "ZICCLOUDSYNCINGOBJECT or ZICNOTEDATA lacks note data");
    }
    // ?1 is the entity number of notes, 0 when the store does not name it (then every row
    // with note data counts as a note)
    const std::int64_t entity = objects.count("Z_ENT") ? CoreDataEntity(database, "ICNote") : 0;
    const std::string where = std::string(" WHERE o.ZNOTEDATA IS NOT NULL") +
                              (objects.count("Z_ENT") ? " AND (?1 = 0 OR o.Z_ENT = ?1)" : "");
    const std::string folderType =
        objects.count("ZFOLDER") && objects.count("ZFOLDERTYPE")
            ? "(SELECT f.ZFOLDERTYPE FROM ZICCLOUDSYNCINGOBJECT f WHERE f.Z_PK = o.ZFOLDER)"
            : "NULL";
    Statement count(database, "SELECT count(*) FROM ZICCLOUDSYNCINGOBJECT o" + where);
    count.Bind(1, entity);
    const int total = RowCount(count);
    Statement rows(database,
                   "SELECT " + CoalesceColumns(objects, "o", {"ZTITLE1", "ZTITLE"}) + ", d.ZDATA, " +
                       CoalesceColumns(objects, "o", {"ZMODIFICATIONDATE1", "ZMODIFICATIONDATE", "ZCREATIONDATE3",
                                                      "ZCREATIONDATE1", "ZCREATIONDATE"}) +
                       ", " + CoalesceColumns(objects, "o", {"ZISPASSWORDPROTECTED"}) + ", " +
                       CoalesceColumns(objects, "o", {"ZMARKEDFORDELETION"}) + ", " + folderType +
                       " FROM ZICCLOUDSYNCINGOBJECT o LEFT JOIN ZICNOTEDATA d ON d.Z_PK = o.ZNOTEDATA" + where +
                       " ORDER BY o.Z_PK");
    rows.Bind(1, entity);
    return ReadRecords<MemoRecord>(rows, "notes", context, DataTypeMemo, total,
                                   [&](MemoRecord& record, Statement& row) {
        const bool locked = row.Int(3) != 0;
        record.body = locked ? nullptr : NoteBody(context.arena, row.Blob(1), row.Text(0));
        record.time = AppleSecondsToUnix(row.Real(2));
        record.deleted = row.Int(4) != 0 || row.Int(5) == kFolderTypeRecentlyDeleted;
    });
}

ScanStatus ScanLegacyNotes(ScanDatabase& database, ScanContext& context)
{
    const auto notes = database.Columns("ZNOTE");
    if (!HasColumns(notes, {"ZBODY"}) || !HasColumns(database.Columns("ZNOTEBODY"), {"ZCONTENT"})) {
        return ScanStatus::Failure(ScanStatus::UnknownSchema, "ZNOTE or ZNOTEBODY lacks its columns");
    }
    Statement count(database, "SELECT count(*) FROM ZNOTE");
    const int total = RowCount(count);
    Statement rows(database, "SELECT " + CoalesceColumns(notes, "n", {"ZTITLE"}) + ", b.ZCONTENT, " +
                                 CoalesceColumns(notes, "n", {"ZMODIFICATIONDATE", "ZCREATIONDATE"}) + ", " +
                                 CoalesceColumns(notes, "n", {"ZDELETEDFLAG"}) +
                                 " FROM ZNOTE n LEFT JOIN ZNOTEBODY b ON b.Z_PK = n.ZBODY ORDER BY n.Z_PK");
    return ReadRecords<MemoRecord>(rows, "ZNOTE", context, DataTypeMemo, total,
                                   [&](MemoRecord& record, Statement& row) {
        const std::string text = NoteTextFromHtml(row.Text(1));
        record.body = context.arena.Text(text.empty() ? row.Text(0) : std::string_view(text));
        record.time = AppleSecondsToUnix(row.Real(2));
        record.deleted = row.Int(3) != 0;
    });
}
