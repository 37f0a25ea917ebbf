// Calls, bookmarks, calendar, reminders and old notes, each on databases built with the
// tables and columns of the iOS versions that wrote them.
#include "scan/data_type.h"
#include "scan/result_records.h"
#include "scan/scanmanager/records/note_document_test_support.h"
#include "scan/scanmanager/core/scanner_test_support.h"
#include "scan/scanmanager/records/scanners.h"

namespace {

// Builds small SQLite databases with the table layouts of several iOS data stores, runs each
// record scanner on them, and checks the records the scanner hands to the bench's collecting sink.
// Every test goes through ScanBuilt: the SQL is executed into a file inside a per-case
// ScanTestFolder, the file is reopened, and the scanner gets that database together with the
// bench's context, so its records land in bench.sink. Cases cover whole stores and copies with a
// joined table dropped. Those copies must still scan ok and name the dropped table in
// sink.missingTables. Other cases cover rows whose kind column is NULL, and stores missing the
// table of their records, which must end as Damaged.
constexpr std::int64_t kT1 = 1677664800;  // 2023-03-01 10:00:00 UTC
// Core Data style date columns get kT1 in the form AppleTime gives, while records are expected to
// carry kT1 itself, so every time check also proves the scanner converts back.
const std::string kApple1 = std::to_string(AppleTime(kT1));
// One hour later than kApple1, so records built from it are expected at kT1 + 3600.
const std::string kApple2 = std::to_string(AppleTime(kT1 + 3600));

// Scan is anything callable as scan(database, context) returning ScanStatus, so both scanner
// function names and the function pointers stored in case tables fit. The status returned is the
// scanner's own, which lets tests assert ok() or compare its code.
template <class Scan>
ScanStatus ScanBuilt(const std::string& sql, Scan scan, ScanBench& bench, ScanTestFolder& folder)
{
    // Every call writes the same file name, so each case creates its own ScanTestFolder to keep
    // one case's tables from leaking into the next.
    ExecuteSql(folder.File("db.sqlite"), sql);
    auto database = OpenDatabase(folder.File("db.sqlite"));
    // A file that does not reopen as a database gives a NotADatabase failure instead of running
    // the scan, so an assertion on ok() catches that too.
    if (!database) return ScanStatus::Failure(ScanStatus::NotADatabase, "open");
    return scan(*database, bench.context);
}

// [SECTION] Calls

struct Call {
    std::string number, name;
    std::int64_t time, duration;
    bool outgoing;
    // The defaulted comparison lets a whole vector of calls be checked in one EXPECT_EQ, field by
    // field and in order.
    bool operator==(const Call&) const = default;
};

// Copies the sink's call-history records, in the order the sink keeps them, into Call values;
// outgoing is held as a number on the record and becomes true for any nonzero value.
std::vector<Call> Calls(const CollectingSink& sink)
{
    std::vector<Call> calls;
    for (const auto* c : sink.Records<CallHistoryRecord>(DataTypeCallHistory)) {
        calls.push_back({Str(c->number), Str(c->name), c->time, c->duration, c->outgoing != 0});
    }
    return calls;
}

// The full ZCALLRECORD layout of CallHistory.storedata; tests insert only a few columns and every
// other one stays NULL.
const std::string kCallRecordTable =
    "CREATE TABLE ZCALLRECORD (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZANSWERED INTEGER,"
    " ZCALLTYPE INTEGER, ZDISCONNECTED_CAUSE INTEGER, ZFACE_TIME_DATA INTEGER, ZNUMBER_AVAILABILITY INTEGER,"
    " ZORIGINATED INTEGER, ZREAD INTEGER, ZDATE TIMESTAMP, ZDURATION FLOAT, ZADDRESS VARCHAR,"
    " ZDEVICE_ID VARCHAR, ZISO_COUNTRY_CODE VARCHAR, ZLOCATION VARCHAR, ZNAME VARCHAR,"
    " ZSERVICE_PROVIDER VARCHAR, ZUNIQUE_ID VARCHAR);";
// The older call table: here date holds plain Unix seconds, since tests insert kT1 itself, and the
// direction comes from flags rather than a column of its own.
const std::string kOldCallTable =
    "CREATE TABLE call (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, address TEXT, date INTEGER, duration INTEGER,"
    " flags INTEGER, id INTEGER, name TEXT, country_code TEXT, network_code TEXT, read INTEGER, assisted INTEGER,"
    " face_time_data BLOB, originalAddress TEXT);";

TEST(CallHistoryScanner, ReadsBothDatabaseKinds)
{
    struct Case {
        const char* name;
        std::string sql;
    };
    // Both database kinds hold the same two calls and must give identical records. In the newer
    // one the first address is stored as a BLOB with an empty name, and 61.6 seconds must come out
    // as 62, so durations are rounded, not cut. In the older one flags 5 must read as outgoing and
    // 4 as incoming; these two values differ only in the lowest bit.
    const Case cases[] = {
        {"CallHistory.storedata (iOS 10+)",
         kCallRecordTable +
         "INSERT INTO ZCALLRECORD (Z_PK, ZORIGINATED, ZDATE, ZDURATION, ZADDRESS, ZNAME) VALUES"
         " (1, 1, " + kApple1 + ", 61.6, CAST('+14155550101' AS BLOB), ''),"
         " (2, 0, " + kApple2 + ", 0.0, '+442071234567', 'Pat Doe');"},
        {"call_history.db (up to iOS 7)",
         kOldCallTable +
         "INSERT INTO call (address, date, duration, flags, name) VALUES"
         " ('+14155550101', " + std::to_string(kT1) + ", 62, 5, NULL),"
         " ('+442071234567', " + std::to_string(kT1 + 3600) + ", 0, 4, 'Pat Doe');"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder and bench per case, so neither records nor contacts carry over from the
        // previous case.
        ScanTestFolder folder;
        ScanBench bench;
        // The contact's number is written differently from the call's, 415-555-0101 against
        // +14155550101, and the expected name Bob Stone shows the scanner still matches them. The
        // name is filled in when the call's own name is empty or NULL, while Pat Doe keeps the
        // name the row already has.
        bench.contacts.Add("415-555-0101", "Bob Stone");
        // ASSERT inside the loop ends the whole test at the first failing case, and SCOPED_TRACE
        // names that case in the failure message.
        ASSERT_TRUE(ScanBuilt(c.sql, ScanCallHistory, bench, folder).ok());
        EXPECT_EQ(Calls(bench.sink), (std::vector<Call>{{"+14155550101", "Bob Stone", kT1, 62, true},
                                                        {"+442071234567", "Pat Doe", kT1 + 3600, 0, false}}));
    }
}

// [SECTION] Bookmarks

const std::string kBookmarksTable =
    "CREATE TABLE bookmarks (id INTEGER PRIMARY KEY AUTOINCREMENT, special_id INTEGER DEFAULT 0,"
    " parent INTEGER, type INTEGER, title TEXT, url TEXT COLLATE NOCASE DEFAULT '',"
    " num_children INTEGER DEFAULT 0, editable INTEGER DEFAULT 1, deletable INTEGER DEFAULT 1,"
    " hidden INTEGER DEFAULT 0, hidden_ancestor_count INTEGER DEFAULT 0, order_index INTEGER NOT NULL,"
    " external_uuid TEXT, read INTEGER, last_modified REAL, server_id TEXT, sync_key TEXT,"
    " added INTEGER DEFAULT 1, deleted INTEGER DEFAULT 0, extra_attributes BLOB);";

TEST(BookmarkScanner, ListsBookmarksNotFolders)
{
    ScanTestFolder folder;
    ScanBench bench;
    // Row 1 is a folder of type 1; rows 2 and 3 are stored out of id order with order_index 1 and
    // 0; row 4 has deleted = 1 and the highest order_index.
    ASSERT_TRUE(ScanBuilt(kBookmarksTable +
                    "INSERT INTO bookmarks (id, parent, type, title, url, order_index, deleted) VALUES"
                    " (1, 0, 1, 'BookmarksBar', '', 0, 0), (2, 1, 0, 'Second', 'https://b.example', 1, 0),"
                    " (3, 1, 0, 'First', 'https://a.example', 0, 0), (4, 1, 0, 'Gone', 'https://c.example', 2, 1);",
                    ScanBookmarks, bench, folder)
                    .ok());
    // Three records show that the folder is skipped while the deleted bookmark is kept. First
    // comes before Second, so records follow order_index, not id.
    const auto records = bench.sink.Records<BookMarkRecord>(DataTypeBookMark);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(Str(records[0]->title), "First");
    EXPECT_EQ(Str(records[0]->url), "https://a.example");
    EXPECT_EQ(Str(records[1]->title), "Second");
    // The deleted bookmark is still emitted, last by order_index, and carries its mark.
    EXPECT_EQ(records[2]->deleted, 1);
    EXPECT_EQ(records[0]->deleted, 0);
}

// [SECTION] Calendar and the reminders of older iOS

const std::string kCalendarDb =
    "CREATE TABLE Calendar (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, store_id INTEGER, title TEXT, flags INTEGER);"
    "CREATE TABLE Location (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, address TEXT, latitude REAL,"
    " longitude REAL, item_owner_id INTEGER);"
    "CREATE TABLE CalendarItem (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, summary TEXT, location_id INTEGER,"
    " description TEXT, start_date REAL, start_tz TEXT, end_date REAL, all_day INTEGER, calendar_id INTEGER,"
    " orig_item_id INTEGER, orig_date REAL, organizer_id INTEGER, self_attendee_id INTEGER, status INTEGER,"
    " availability INTEGER, privacy_level INTEGER, url TEXT, last_modified REAL, sequence_num INTEGER,"
    " birthday_id INTEGER, modified_properties INTEGER, external_tracking_status INTEGER, external_id TEXT,"
    " external_mod_tag TEXT, unique_identifier TEXT, external_schedule_id TEXT, external_rep BLOB,"
    " response_comment TEXT, hidden INTEGER, has_recurrences INTEGER, has_attendees INTEGER, UUID TEXT,"
    " entity_type INTEGER, priority INTEGER, due_date REAL, due_tz TEXT, due_all_day INTEGER,"
    " completion_date REAL, creation_date REAL, conference TEXT);"
    "INSERT INTO Calendar VALUES (1, 1, 'Home', 0), (2, 1, 'Errands', 0);"
    "INSERT INTO Location (ROWID, title) VALUES (1, 'Town hall'), (2, 'Market');"
    "INSERT INTO CalendarItem (ROWID, summary, location_id, description, start_date, end_date, calendar_id,"
    " entity_type) VALUES (1, 'Meeting', 1, 'Bring notes', " + kApple1 + ", " + kApple2 + ", 1, 2),"
    " (2, 'No place', 0, NULL, " + kApple2 + ", " + kApple2 + ", 1, 2);"
    "INSERT INTO CalendarItem (ROWID, summary, location_id, description, calendar_id, entity_type, due_date,"
    " completion_date) VALUES (3, 'Buy milk', 2, 'Two litres', 2, 3, " + kApple1 + ", NULL),"
    " (4, 'Call mum', 0, NULL, 2, 3, NULL, " + kApple2 + ");";

TEST(CalendarScanner, EventsWithPlaceAndTimes)
{
    ScanTestFolder folder;
    ScanBench bench;
    // CalendarItem rows 1 and 2 have entity_type 2 and are events, while rows 3 and 4 have
    // entity_type 3 and belong to reminders, so ScanCalendar must emit exactly two records.
    ASSERT_TRUE(ScanBuilt(kCalendarDb, ScanCalendar, bench, folder).ok());
    const auto events = bench.sink.Records<CalendarRecord>(DataTypeCalendar);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(Str(events[0]->title), "Meeting");
    EXPECT_EQ(Str(events[0]->notes), "Bring notes");
    // location_id 1 is joined to the Location row with ROWID 1 and its title is used.
    EXPECT_EQ(Str(events[0]->location), "Town hall");
    // start_date and end_date hold kApple1 and kApple2, which come back as kT1 and kT1 + 3600.
    EXPECT_EQ(events[0]->startTime, kT1);
    EXPECT_EQ(events[0]->endTime, kT1 + 3600);
    // Event 2 has location_id 0, which matches no Location row, so its place is empty and the row
    // itself is still emitted.
    EXPECT_EQ(Str(events[1]->location), "");
}

// A damaged copy without its places or lists: every event and reminder with what it holds.
TEST(CalendarScanner, ItemsWithoutAJoinedTable)
{
    struct Case {
        const char* table;
        std::vector<std::string> eventPlaces;
        std::vector<std::string> reminderLists, reminderPlaces;
        // Expected contents of sink.missingTables: for each data type, the names of the tables its
        // scan reported absent.
        std::map<std::uint32_t, std::vector<std::string>> told;
    };
    // Dropping Location empties every place, yet lists still resolve, Errands through calendar_id
    // 2, and both scans report the table. Dropping Calendar keeps the places Town hall and Market
    // but blanks the reminders' lists, and only the reminder scan reports it.
    const Case cases[] = {
        {"Location", {"", ""}, {"Errands", "Errands"}, {"", ""},
         {{DataTypeCalendar, {"Location"}}, {DataTypeReminder, {"Location"}}}},
        {"Calendar", {"Town hall", ""}, {"", ""}, {"Market", ""}, {{DataTypeReminder, {"Calendar"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        ScanTestFolder folder;
        ScanBench bench;
        // ScanCalendar runs through ScanBuilt, then ScanCalendarReminders runs on a second handle
        // to the same file, so both scans fill one sink and events and reminders are checked
        // together.
        ASSERT_TRUE(ScanBuilt(kCalendarDb + "DROP TABLE " + c.table + ";", ScanCalendar, bench, folder).ok());
        auto database = OpenDatabase(folder.File("db.sqlite"));
        ASSERT_TRUE(ScanCalendarReminders(*database, bench.context).ok());
        const auto events = bench.sink.Records<CalendarRecord>(DataTypeCalendar);
        ASSERT_EQ(events.size(), 2u);
        // Places are compared index by index, so the order of emitted items matters; the expected
        // lists follow ROWID order.
        for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(Str(events[i]->location), c.eventPlaces[i]);
        EXPECT_EQ(Str(events[0]->title), "Meeting");
        EXPECT_EQ(Str(events[0]->notes), "Bring notes");
        EXPECT_EQ(events[0]->startTime, kT1);
        EXPECT_EQ(events[0]->endTime, kT1 + 3600);
        const auto reminders = bench.sink.Records<ReminderRecord>(DataTypeReminder);
        ASSERT_EQ(reminders.size(), 2u);
        for (std::size_t i = 0; i < reminders.size(); ++i) {
            EXPECT_EQ(Str(reminders[i]->listName), c.reminderLists[i]);
            EXPECT_EQ(Str(reminders[i]->location), c.reminderPlaces[i]);
        }
        EXPECT_EQ(Str(reminders[0]->notes), "Two litres");
        EXPECT_EQ(reminders[0]->dueTime, kT1);
        EXPECT_EQ(reminders[1]->completed, 1);
        // The whole map is compared, so a table reported under the wrong data type, reported
        // twice, or not reported at all fails the case.
        EXPECT_EQ(bench.sink.missingTables, c.told);
    }
}

struct Reminder {
    std::string title, notes, list, location;
    bool completed, deleted;
    std::int64_t due;
    bool operator==(const Reminder&) const = default;
};

// Flattens reminder records in sink order, with completed and deleted turned into bool; dueTime is
// kept as it is, so a reminder without a due date shows as 0.
std::vector<Reminder> Reminders(const CollectingSink& sink)
{
    std::vector<Reminder> out;
    for (const auto* r : sink.Records<ReminderRecord>(DataTypeReminder)) {
        out.push_back({Str(r->title), Str(r->notes), Str(r->listName), Str(r->location), r->completed != 0,
                       r->deleted != 0, r->dueTime});
    }
    return out;
}

TEST(ReminderScanners, CalendarItemsOfOlderIos)
{
    ScanTestFolder folder;
    ScanBench bench;
    // Only rows 3 and 4 (entity_type 3) come out. Their list comes through calendar_id 2 to
    // Errands and the first one's place through location_id 2 to Market. Row 4 has a NULL due
    // date, which gives 0. Its only other difference from row 3 is that it has a completion date
    // and not a due date, and that row is the one marked completed.
    ASSERT_TRUE(ScanBuilt(kCalendarDb, ScanCalendarReminders, bench, folder).ok());
    EXPECT_EQ(Reminders(bench.sink), (std::vector<Reminder>{{"Buy milk", "Two litres", "Errands", "Market", false, false, kT1},
                                                           {"Call mum", "", "Errands", "", true, false, 0}}));
}

// Z_PRIMARYKEY names entity 24 as REMCDReminder, so rows 5 and 6 of ZREMCDOBJECT are reminders and
// row 7, with entity 99 and no list, is not. Titles sit in ZTITLE1 in this layout.
const std::string kRemindersIos13 =
    "CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, Z_MAX INTEGER);"
    "INSERT INTO Z_PRIMARYKEY VALUES (23, 'REMCDList', 0, 2), (24, 'REMCDReminder', 0, 9);"
    "CREATE TABLE ZREMCDBASELIST (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, ZNAME VARCHAR);"
    "INSERT INTO ZREMCDBASELIST VALUES (1, 23, 'Groceries');"
    "CREATE TABLE ZREMCDOBJECT (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZCOMPLETED INTEGER,"
    " ZFLAGGED INTEGER, ZMARKEDFORDELETION INTEGER, ZPRIORITY INTEGER, ZLIST INTEGER, ZCOMPLETIONDATE TIMESTAMP,"
    " ZCREATIONDATE TIMESTAMP, ZDUEDATE TIMESTAMP, ZLASTMODIFIEDDATE TIMESTAMP, ZNOTES VARCHAR,"
    " ZTITLE VARCHAR, ZTITLE1 VARCHAR, ZNAME VARCHAR);"
    "INSERT INTO ZREMCDOBJECT (Z_PK, Z_ENT, ZCOMPLETED, ZMARKEDFORDELETION, ZLIST, ZDUEDATE, ZNOTES, ZTITLE1) VALUES"
    " (5, 24, 0, 0, 1, " + kApple1 + ", 'Two litres', 'Buy milk'),"
    " (6, 24, 1, 1, 1, NULL, NULL, 'Old task'),"
    " (7, 99, 0, 0, NULL, NULL, NULL, 'not a reminder');";

// Reminders have a table of their own here, titles are in ZTITLE, Z_ENT is left NULL, and there is
// no Z_PRIMARYKEY.
const std::string kRemindersIos16 =
    "CREATE TABLE ZREMCDBASELIST (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, ZNAME VARCHAR);"
    "INSERT INTO ZREMCDBASELIST VALUES (1, 23, 'Groceries');"
    "CREATE TABLE ZREMCDREMINDER (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZCOMPLETED INTEGER,"
    " ZFLAGGED INTEGER, ZMARKEDFORDELETION INTEGER, ZPRIORITY INTEGER, ZLIST INTEGER, ZCOMPLETIONDATE TIMESTAMP,"
    " ZCREATIONDATE TIMESTAMP, ZDUEDATE TIMESTAMP, ZLASTMODIFIEDDATE TIMESTAMP, ZNOTES VARCHAR, ZTITLE VARCHAR);"
    "INSERT INTO ZREMCDREMINDER (Z_PK, ZCOMPLETED, ZMARKEDFORDELETION, ZLIST, ZDUEDATE, ZNOTES, ZTITLE) VALUES"
    " (5, 0, 0, 1, " + kApple1 + ", 'Two litres', 'Buy milk'), (6, 1, 1, 1, NULL, NULL, 'Old task');";

// The stores, and damaged copies of them: the reminders of an iOS 16 store without its
// lists have no list name; an iOS 13 store without its entity names gives its titled rows
// in a list.
TEST(ReminderScanners, StoresOfIos13AndIos16)
{
    struct Case {
        const char* name;
        std::string sql;
        const char* list;
        std::vector<std::string> told;
    };
    // Without ZREMCDBASELIST the list name is empty while both reminders still come out. Without
    // Z_PRIMARYKEY the iOS 13 store still gives rows 5 and 6 with their list. Row 7 stays out even
    // though it has a title, because it has no list.
    const Case cases[] = {
        {"iOS 13-15: ZREMCDOBJECT", kRemindersIos13, "Groceries", {}},
        {"iOS 16+: ZREMCDREMINDER", kRemindersIos16, "Groceries", {}},
        {"iOS 16+ without ZREMCDBASELIST", kRemindersIos16 + "DROP TABLE ZREMCDBASELIST;", "", {"ZREMCDBASELIST"}},
        {"iOS 13-15 without Z_PRIMARYKEY", kRemindersIos13 + "DROP TABLE Z_PRIMARYKEY;", "Groceries", {"Z_PRIMARYKEY"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanTestFolder folder;
        ScanBench bench;
        const ScanStatus status = ScanBuilt(c.sql, ScanReminderStore, bench, folder);
        ASSERT_TRUE(status.ok()) << status.message;
        EXPECT_EQ(Reminders(bench.sink), (std::vector<Reminder>{{"Buy milk", "Two litres", c.list, "", false, false, kT1},
                                                               {"Old task", "", c.list, "", true, true, 0}}));
        // missingTables is indexed with operator[], so a case where nothing was reported compares
        // against an empty vector.
        EXPECT_EQ(bench.sink.missingTables[DataTypeReminder], c.told);
    }
}

TEST(ReminderScanners, StoreWithoutReminderTablesIsSkipped)
{
    ScanTestFolder folder;
    ScanBench bench;
    // A ZREMCDOBJECT table without the reminder columns, and no ZREMCDREMINDER, gives
    // UnknownSchema. A store that simply lacks its reminder table gives Damaged instead.
    EXPECT_EQ(ScanBuilt("CREATE TABLE ZREMCDOBJECT (Z_PK INTEGER PRIMARY KEY, ZTITLE VARCHAR);", ScanReminderStore, bench,
                  folder)
                  .code,
              ScanStatus::UnknownSchema);
}

// [SECTION] Notes

std::string BlobLiteral(const std::vector<std::uint8_t>& bytes)
{
    // Each byte becomes two lowercase hex digits, high nibble first, inside x'...', the SQLite
    // blob literal form; byte 200 gives 12 and 8, written c8.
    static const char* digits = "0123456789abcdef";
    std::string literal = "x'";
    for (std::uint8_t byte : bytes) {
        literal += digits[byte >> 4];
        literal += digits[byte & 15];
    }
    return literal + "'";
}

// NoteStore.sqlite as iOS 13 writes it: no Z_PRIMARYKEY entry needed, a folder of type 1
// ("Recently Deleted"), a locked note, a note whose body is not readable, and a deleted one
// whose note data went with its text and title: each with its folder.
const std::string kNoteStoreIos13 =
    "CREATE TABLE ZICCLOUDSYNCINGOBJECT (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER,"
    " ZISPASSWORDPROTECTED INTEGER, ZMARKEDFORDELETION INTEGER, ZFOLDERTYPE INTEGER, ZFOLDER INTEGER,"
    " ZNOTEDATA INTEGER, ZACCOUNT2 INTEGER, ZCREATIONDATE1 TIMESTAMP, ZMODIFICATIONDATE1 TIMESTAMP,"
    " ZSNIPPET VARCHAR, ZTITLE1 VARCHAR, ZTITLE2 VARCHAR);"
    "CREATE TABLE ZICNOTEDATA (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZNOTE INTEGER, ZDATA BLOB);"
    "INSERT INTO ZICCLOUDSYNCINGOBJECT (Z_PK, Z_ENT, ZFOLDERTYPE, ZTITLE2) VALUES (1, 14, 0, 'Notes'),"
    " (2, 14, 1, 'Recently Deleted');"
    "INSERT INTO ZICNOTEDATA VALUES (1, 18, 1, 3, " + BlobLiteral(Gzip(NoteDocument("Groceries\nmilk"))) + "),"
    " (2, 18, 1, 4, " + BlobLiteral(Gzip(NoteDocument("Old plan"))) + "), (3, 18, 1, 5, x'62706c697374'),"
    " (4, 18, 1, 6, x'1f8b0800'), (5, 18, 1, 7, NULL);"
    "INSERT INTO ZICCLOUDSYNCINGOBJECT (Z_PK, Z_ENT, ZISPASSWORDPROTECTED, ZMARKEDFORDELETION, ZFOLDER, ZNOTEDATA,"
    " ZMODIFICATIONDATE1, ZTITLE1) VALUES (3, 11, 0, 0, 1, 1, " + kApple1 + ", 'Groceries'),"
    " (4, 11, 0, 0, 2, 2, " + kApple2 + ", 'Old plan'), (5, 11, 1, 0, 1, 3, " + kApple1 + ", 'Secret'),"
    " (6, 11, 0, 0, 1, 4, " + kApple1 + ", 'Broken body'), (7, 11, 0, 0, 2, 5, " + kApple2 + ", NULL);";

TEST(NoteScanners, NoteStoreOfIos13)
{
    ScanTestFolder folder;
    ScanBench bench;
    // Rows 1 and 2 have entity 14 and are the folders, not notes. The five rows with entity 11
    // each give one note, in Z_PK order.
    const ScanStatus status = ScanBuilt(kNoteStoreIos13, ScanNoteStore, bench, folder);
    ASSERT_TRUE(status.ok()) << status.message;
    const auto notes = bench.sink.Records<MemoRecord>(DataTypeMemo);
    ASSERT_EQ(notes.size(), 5u);
    // The body is read from the gzipped document in ZICNOTEDATA, reached through ZNOTEDATA, and
    // the time comes from ZMODIFICATIONDATE1.
    EXPECT_EQ(Str(notes[0]->body), "Groceries\nmilk");
    EXPECT_EQ(notes[0]->time, kT1);
    EXPECT_EQ(notes[0]->deleted, 0);
    EXPECT_EQ(Str(notes[1]->body), "Old plan");
    EXPECT_EQ(notes[1]->deleted, 1);  // in "Recently Deleted"
    EXPECT_EQ(Str(notes[2]->body), "\xF0\x9F\x94\x92 Secret");  // locked: its title after a lock mark
    // Its note data cannot be read as a document, so the body falls back to the title.
    EXPECT_EQ(Str(notes[3]->body), "Broken body");
    // no text at all: what is left is its date and folder
    EXPECT_EQ(Str(notes[4]->body), "");
    EXPECT_EQ(notes[4]->time, kT1 + 3600);
    EXPECT_EQ(notes[4]->deleted, 1);
    // Folder names come through ZFOLDER to the folder rows' ZTITLE2. The notes in the folder whose
    // ZFOLDERTYPE is 1 are exactly the ones marked deleted.
    const std::vector<std::string> folders{"Notes", "Recently Deleted", "Notes", "Notes", "Recently Deleted"};
    for (std::size_t i = 0; i < notes.size(); ++i) EXPECT_EQ(Str(notes[i]->folder), folders[i]) << i;
}

// [SECTION] notes.sqlite of iOS 8 and earlier

const std::string kLegacyNotes =
    "CREATE TABLE ZNOTE (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZCONTAINSCJK INTEGER,"
    " ZCONTENTTYPE INTEGER, ZDELETEDFLAG INTEGER, ZEXTERNALFLAGS INTEGER, ZEXTERNALSERVERINTID INTEGER,"
    " ZINTEGERID INTEGER, ZISBOOKKEEPINGENTRY INTEGER, ZBODY INTEGER, ZSTORE INTEGER,"
    " ZCREATIONDATE TIMESTAMP, ZMODIFICATIONDATE TIMESTAMP, ZAUTHOR VARCHAR, ZGUID VARCHAR,"
    " ZSERVERID VARCHAR, ZSUMMARY VARCHAR, ZTITLE VARCHAR);"
    "CREATE TABLE ZNOTEBODY (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZOWNER INTEGER,"
    " ZCONTENT VARCHAR, ZEXTERNALCONTENTREF VARCHAR, ZEXTERNALREPRESENTATION BLOB);"
    "INSERT INTO ZNOTEBODY (Z_PK, ZOWNER, ZCONTENT) VALUES (1, 1, 'Trip<div>pack &amp; go</div>'),"
    " (2, 2, '');"
    "INSERT INTO ZNOTE (Z_PK, ZDELETEDFLAG, ZBODY, ZMODIFICATIONDATE, ZTITLE) VALUES"
    " (1, 0, 1, " + kApple1 + ", 'Trip'), (2, 1, 2, " + kApple2 + ", 'Empty one');";

TEST(NoteScanners, LegacyNotesAreHtmlBodies)
{
    ScanTestFolder folder;
    ScanBench bench;
    ASSERT_TRUE(ScanBuilt(kLegacyNotes, ScanLegacyNotes, bench, folder).ok());
    const auto notes = bench.sink.Records<MemoRecord>(DataTypeMemo);
    ASSERT_EQ(notes.size(), 2u);
    // ZCONTENT is HTML: the div break becomes a newline and &amp; becomes &, and the markup itself
    // is dropped.
    EXPECT_EQ(Str(notes[0]->body), "Trip\npack & go");
    EXPECT_EQ(notes[0]->time, kT1);
    EXPECT_EQ(notes[0]->deleted, 0);
    // An empty ZCONTENT falls back to ZTITLE, and ZDELETEDFLAG 1 sets the deleted mark.
    EXPECT_EQ(Str(notes[1]->body), "Empty one");
    EXPECT_EQ(notes[1]->deleted, 1);
}

// Damaged copies without their bodies: each note comes back as its title, with its date
// and its deleted mark.
TEST(NoteScanners, NotesWithoutTheirBodyTable)
{
    struct Note {
        std::string body;
        std::int64_t time;
        bool deleted;
        bool operator==(const Note&) const = default;
    };
    struct Case {
        std::string sql;
        const char* table;
        // Both note scanners share this signature, so one case table can hold either of them.
        ScanStatus (*scan)(ScanDatabase&, ScanContext&);
        std::vector<Note> expected;
    };
    // Without ZICNOTEDATA even the first note, whose data was readable, shows only its title
    // Groceries. The locked note keeps its lock mark and title, and the note with no title stays
    // empty. Deleted marks still come from the folder or the flag, so they are unchanged.
    const Case cases[] = {
        {kNoteStoreIos13, "ZICNOTEDATA", ScanNoteStore,
         {{"Groceries", kT1, false}, {"Old plan", kT1 + 3600, true}, {"\xF0\x9F\x94\x92 Secret", kT1, false},
          {"Broken body", kT1, false}, {"", kT1 + 3600, true}}},
        {kLegacyNotes, "ZNOTEBODY", ScanLegacyNotes, {{"Trip", kT1, false}, {"Empty one", kT1 + 3600, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        ScanTestFolder folder;
        ScanBench bench;
        const ScanStatus status = ScanBuilt(c.sql + "DROP TABLE " + c.table + ";", c.scan, bench, folder);
        ASSERT_TRUE(status.ok()) << status.message;
        std::vector<Note> notes;
        for (const auto* note : bench.sink.Records<MemoRecord>(DataTypeMemo)) {
            notes.push_back({Str(note->body), note->time, note->deleted != 0});
        }
        EXPECT_EQ(notes, c.expected);
        // Exactly the dropped table is reported, once, under DataTypeMemo.
        EXPECT_EQ(bench.sink.missingTables[DataTypeMemo], std::vector<std::string>{c.table});
    }
}

// [SECTION] Contacts

const std::string kAddressBook =
    "CREATE TABLE ABPerson (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, First TEXT, Last TEXT, Middle TEXT,"
    " FirstPhonetic TEXT, MiddlePhonetic TEXT, LastPhonetic TEXT, Organization TEXT, Department TEXT, Note TEXT,"
    " Kind INTEGER, Birthday TEXT, JobTitle TEXT, Nickname TEXT, Prefix TEXT, Suffix TEXT, CreationDate INTEGER,"
    " ModificationDate INTEGER, ImageURI TEXT, guid TEXT DEFAULT (lower(hex(randomblob(16)))));"
    "CREATE TABLE ABMultiValue (UID INTEGER PRIMARY KEY, record_id INTEGER, property INTEGER, identifier INTEGER,"
    " label INTEGER, value TEXT, guid TEXT DEFAULT (lower(hex(randomblob(16)))));"
    "INSERT INTO ABPerson (ROWID, First, Last, Organization) VALUES (1, 'Ann', 'Lee', NULL),"
    " (2, NULL, NULL, 'Town Library');"
    "INSERT INTO ABMultiValue (record_id, property, identifier, label, value) VALUES"
    " (1, 3, 0, 1, '+14155550101'), (1, 4, 1, 2, 'ann@example.com'), (2, 3, 0, 1, '+14155550199');";

TEST(AddressBookScanner, PeopleWithOrWithoutTheirNumbers)
{
    struct Contact {
        std::string name, phone, email;
        bool operator==(const Contact&) const = default;
    };
    struct Case {
        const char* name;
        std::string sql;
        std::vector<Contact> expected;
        std::vector<std::string> told;
    };
    // Here property 3 rows are phone numbers and property 4 rows e-mail, joined through record_id.
    // Person 2 has no first or last name, so its name falls back to Organization. Without
    // ABMultiValue both people still come out with their names, but with an empty phone and email.
    const Case cases[] = {
        {"whole", kAddressBook, {{"Ann Lee", "+14155550101", "ann@example.com"}, {"Town Library", "+14155550199", ""}}, {}},
        {"without ABMultiValue", kAddressBook + "DROP TABLE ABMultiValue;",
         {{"Ann Lee", "", ""}, {"Town Library", "", ""}}, {"ABMultiValue"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanTestFolder folder;
        ScanBench bench;
        const ScanStatus status = ScanBuilt(c.sql, ScanAddressBook, bench, folder);
        ASSERT_TRUE(status.ok()) << status.message;
        std::vector<Contact> contacts;
        for (const auto* record : bench.sink.Records<AddressBookRecord>(DataTypeAddressBook)) {
            contacts.push_back({Str(record->name), Str(record->phone), Str(record->email)});
        }
        EXPECT_EQ(contacts, c.expected);
        // Only the multi-value table is named, under DataTypeAddressBook, when it is dropped; the
        // whole store reports nothing.
        EXPECT_EQ(bench.sink.missingTables[DataTypeAddressBook], c.told);
    }
}

// [SECTION] Rows whose kind is NULL

// What a page shows of a record: its title, number or body, and its marks.
std::string Shown(const CalendarRecord& event) { return Str(event.title); }
std::string Shown(const ReminderRecord& reminder) { return Str(reminder.title) + (reminder.deleted ? " (deleted)" : ""); }
std::string Shown(const BookMarkRecord& bookmark) { return Str(bookmark.title) + " " + Str(bookmark.url); }
std::string Shown(const MemoRecord& note) { return Str(note.body) + (note.deleted ? " (deleted)" : ""); }
std::string Shown(const AddressBookRecord& contact) { return Str(contact.name); }
// A call is shown as in unless outgoing is nonzero, so a call whose direction columns are all NULL
// must come out as in.
std::string Shown(const CallHistoryRecord& call) { return Str(call.number) + (call.outgoing ? " out" : " in"); }

// Type is a template argument so that each instantiation is a plain function matching the case's
// shown pointer. It lists one data type's records in sink order through the matching Shown
// overload.
template <class Record, std::uint32_t Type>
std::vector<std::string> ShownRecords(const CollectingSink& sink)
{
    std::vector<std::string> shown;
    for (const Record* record : sink.Records<Record>(Type)) shown.push_back(Shown(*record));
    return shown;
}

// A row whose kind, type, entity or flag column is NULL is read by what its other columns
// hold (an item with a start date is an event, one with a due date and no start date a
// reminder; a bookmark has an address; a note its note data; a reminder its list); a NULL
// flag sets no mark; a row whose columns say nothing of its kind stays out. The calendar
// is the shape of a real iOS 14 store: one event without a kind, no Calendar or Location.
TEST(PhoneDataScanners, RowsWhoseKindIsNullAreReadByWhatTheyHold)
{
    // Calendar and Location are dropped and three rows with NULL entity_type are added. Row 5 has
    // a start date, row 6 only a due date and row 7 neither, so they must become an event, a
    // reminder and nothing.
    const std::string calendarOfNoKinds =
        kCalendarDb + "DROP TABLE Calendar; DROP TABLE Location;"
        "INSERT INTO CalendarItem (ROWID, summary, start_date, end_date, calendar_id, entity_type, due_date) VALUES"
        " (5, 'Dentist', " + kApple2 + ", " + kApple2 + ", 1, NULL, NULL), (6, 'Pay rent', NULL, NULL, 1, NULL, " +
        kApple1 + "), (7, 'Of no kind', NULL, NULL, 1, NULL, NULL);";
    struct Case {
        const char* name;
        std::string sql;
        ScanStatus (*scan)(ScanDatabase&, ScanContext&);
        std::vector<std::string> (*shown)(const CollectingSink&);
        std::vector<std::string> expected;
    };
    // Bookmark row 2 has a NULL type and an empty url and stays out, while row 3, which has an
    // address, is listed. Note row 8 has a NULL entity and note data 6, so it joins the notes, and
    // its NULL flags leave it without a deleted mark. Reminder row 8 has a list and is kept, while
    // row 9 has only ZNAME and is not. A NULL contact Kind still lists Kim Roe, and calls with
    // NULL direction columns or flags show as incoming.
    const Case cases[] = {
        {"calendar item: event", calendarOfNoKinds, ScanCalendar, ShownRecords<CalendarRecord, DataTypeCalendar>,
         {"Meeting", "No place", "Dentist"}},
        {"calendar item: reminder", calendarOfNoKinds, ScanCalendarReminders,
         ShownRecords<ReminderRecord, DataTypeReminder>, {"Buy milk", "Call mum", "Pay rent"}},
        {"bookmark", kBookmarksTable + "INSERT INTO bookmarks (id, parent, type, title, url, order_index) VALUES"
         " (1, 0, 1, 'BookmarksBar', '', 0), (2, 1, NULL, 'Folder', '', 1), (3, 1, NULL, 'News', 'https://n.example', 2),"
         " (4, 1, 0, 'Kept', 'https://k.example', 3);",
         ScanBookmarks, ShownRecords<BookMarkRecord, DataTypeBookMark>,
         {"News https://n.example", "Kept https://k.example"}},
        {"NoteStore note", kNoteStoreIos13 +
         "CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, Z_MAX INTEGER);"
         "INSERT INTO Z_PRIMARYKEY VALUES (11, 'ICNote', 0, 8), (14, 'ICFolder', 0, 2), (18, 'ICNoteData', 0, 6);"
         "INSERT INTO ZICNOTEDATA VALUES (6, 18, 1, 8, " + BlobLiteral(Gzip(NoteDocument("Of no kind"))) + ");"
         "INSERT INTO ZICCLOUDSYNCINGOBJECT (Z_PK, Z_ENT, ZISPASSWORDPROTECTED, ZMARKEDFORDELETION, ZFOLDER, ZNOTEDATA,"
         " ZMODIFICATIONDATE1, ZTITLE1) VALUES (8, NULL, NULL, NULL, 1, 6, " + kApple1 + ", 'Of no kind');",
         ScanNoteStore, ShownRecords<MemoRecord, DataTypeMemo>,
         {"Groceries\nmilk", "Old plan (deleted)", "\xF0\x9F\x94\x92 Secret", "Broken body", " (deleted)", "Of no kind"}},
        {"notes.sqlite note", kLegacyNotes + "INSERT INTO ZNOTE (Z_PK, ZDELETEDFLAG, ZMODIFICATIONDATE, ZTITLE) VALUES"
         " (3, NULL, " + kApple1 + ", 'Of no kind');",
         ScanLegacyNotes, ShownRecords<MemoRecord, DataTypeMemo>,
         {"Trip\npack & go", "Empty one (deleted)", "Of no kind"}},
        {"Reminders store object", kRemindersIos13 +
         "INSERT INTO ZREMCDOBJECT (Z_PK, Z_ENT, ZCOMPLETED, ZMARKEDFORDELETION, ZLIST, ZTITLE1, ZNAME) VALUES"
         " (8, NULL, NULL, NULL, 1, 'Of no kind', NULL), (9, NULL, NULL, NULL, NULL, NULL, 'A list');",
         ScanReminderStore, ShownRecords<ReminderRecord, DataTypeReminder>, {"Buy milk", "Old task (deleted)", "Of no kind"}},
        {"contact", kAddressBook + "INSERT INTO ABPerson (ROWID, First, Last, Kind) VALUES (3, 'Kim', 'Roe', NULL);",
         ScanAddressBook, ShownRecords<AddressBookRecord, DataTypeAddressBook>, {"Ann Lee", "Town Library", "Kim Roe"}},
        {"CallHistory.storedata call", kCallRecordTable +
         "INSERT INTO ZCALLRECORD (Z_PK, ZANSWERED, ZCALLTYPE, ZORIGINATED, ZDATE, ZDURATION, ZADDRESS) VALUES"
         " (1, NULL, NULL, NULL, " + kApple1 + ", 12.0, '+14155550101');",
         ScanCallHistory, ShownRecords<CallHistoryRecord, DataTypeCallHistory>, {"+14155550101 in"}},
        {"call_history.db call", kOldCallTable + "INSERT INTO call (address, date, duration, flags) VALUES"
         " ('+14155550101', " + std::to_string(kT1) + ", 12, NULL);",
         ScanCallHistory, ShownRecords<CallHistoryRecord, DataTypeCallHistory>, {"+14155550101 in"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanTestFolder folder;
        ScanBench bench;
        const ScanStatus status = ScanBuilt(c.sql, c.scan, bench, folder);
        ASSERT_TRUE(status.ok()) << status.message;
        // Each case is compared through its own view of the records, so titles, bodies and the
        // marks a NULL flag must not set are all part of the check.
        EXPECT_EQ(c.shown(bench.sink), c.expected);
    }
}

// [SECTION] Stores without the table of their records

TEST(PhoneDataScanners, AStoreWithoutTheTableOfItsRecordsIsDamaged)
{
    struct Case {
        const char* name;
        std::string sql;
        ScanStatus (*scan)(ScanDatabase&, ScanContext&);
    };
    // A table from neither call nor bookmark layout, so those two scanners find none of their
    // tables.
    const std::string other = "CREATE TABLE Z_METADATA (Z_VERSION INTEGER PRIMARY KEY, Z_UUID VARCHAR, Z_PLIST BLOB);";
    // The other cases drop only the table that holds the records, keeping the rest of the store
    // intact.
    const Case cases[] = {
        {"calls", other, ScanCallHistory},
        {"bookmarks", other, ScanBookmarks},
        {"contacts", kAddressBook + "DROP TABLE ABPerson;", ScanAddressBook},
        {"events", kCalendarDb + "DROP TABLE CalendarItem;", ScanCalendar},
        {"reminders of the calendar", kCalendarDb + "DROP TABLE CalendarItem;", ScanCalendarReminders},
        {"reminder store", kRemindersIos16 + "DROP TABLE ZREMCDREMINDER;", ScanReminderStore},
        {"notes", kNoteStoreIos13 + "DROP TABLE ZICCLOUDSYNCINGOBJECT;", ScanNoteStore},
        {"old notes", kLegacyNotes + "DROP TABLE ZNOTE;", ScanLegacyNotes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanTestFolder folder;
        ScanBench bench;
        // A missing main table gives Damaged, unlike a missing joined table, which still scans ok,
        // and the sink's chains must stay empty.
        EXPECT_EQ(ScanBuilt(c.sql, c.scan, bench, folder).code, ScanStatus::Damaged);
        EXPECT_TRUE(bench.sink.chains.empty());
    }
}

}  // namespace
