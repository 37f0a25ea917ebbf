// Calls, bookmarks, calendar, reminders and old notes, each on databases built with the
// tables and columns of the iOS versions that wrote them.
#include "scan/data_type.h"
#include "scan/result_records.h"
#include "scan/scanmanager/records/note_document_test_support.h"
#include "scan/scanmanager/core/scanner_test_support.h"
#include "scan/scanmanager/records/scanners.h"

namespace {

constexpr std::int64_t kT1 = 1677664800;  // 2023-03-01 10:00:00 UTC
const std::string kApple1 = std::to_string(AppleTime(kT1));
const std::string kApple2 = std::to_string(AppleTime(kT1 + 3600));

template <class Scan>
ScanStatus ScanBuilt(const std::string& sql, Scan scan, ScanBench& bench, ScanTestFolder& folder)
{
    ExecuteSql(folder.File("db.sqlite"), sql);
    auto database = OpenDatabase(folder.File("db.sqlite"));
    if (!database) return ScanStatus::Failure(ScanStatus::NotADatabase, "open");
    return scan(*database, bench.context);
}

// [SECTION] Calls

struct Call {
    std::string number, name;
    std::int64_t time, duration;
    bool outgoing;
    bool operator==(const Call&) const = default;
};

std::vector<Call> Calls(const CollectingSink& sink)
{
    std::vector<Call> calls;
    for (const auto* c : sink.Records<CallHistoryRecord>(DataTypeCallHistory)) {
        calls.push_back({Str(c->number), Str(c->name), c->time, c->duration, c->outgoing != 0});
    }
    return calls;
}

TEST(CallHistoryScanner, ReadsBothDatabaseKinds)
{
    struct Case {
        const char* name;
        std::string sql;
    };
    const Case cases[] = {
        {"CallHistory.storedata (iOS 10+)",
         "CREATE TABLE ZCALLRECORD (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZANSWERED INTEGER,"
         " ZCALLTYPE INTEGER, ZDISCONNECTED_CAUSE INTEGER, ZFACE_TIME_DATA INTEGER, ZNUMBER_AVAILABILITY INTEGER,"
         " ZORIGINATED INTEGER, ZREAD INTEGER, ZDATE TIMESTAMP, ZDURATION FLOAT, ZADDRESS VARCHAR,"
         " ZDEVICE_ID VARCHAR, ZISO_COUNTRY_CODE VARCHAR, ZLOCATION VARCHAR, ZNAME VARCHAR,"
         " ZSERVICE_PROVIDER VARCHAR, ZUNIQUE_ID VARCHAR);"
         "INSERT INTO ZCALLRECORD (Z_PK, ZORIGINATED, ZDATE, ZDURATION, ZADDRESS, ZNAME) VALUES"
         " (1, 1, " + kApple1 + ", 61.6, CAST('+14155550101' AS BLOB), ''),"
         " (2, 0, " + kApple2 + ", 0.0, '+442071234567', 'Pat Doe');"},
        {"call_history.db (up to iOS 7)",
         "CREATE TABLE call (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, address TEXT, date INTEGER, duration INTEGER,"
         " flags INTEGER, id INTEGER, name TEXT, country_code TEXT, network_code TEXT, read INTEGER, assisted INTEGER,"
         " face_time_data BLOB, originalAddress TEXT);"
         "INSERT INTO call (address, date, duration, flags, name) VALUES"
         " ('+14155550101', " + std::to_string(kT1) + ", 62, 5, NULL),"
         " ('+442071234567', " + std::to_string(kT1 + 3600) + ", 0, 4, 'Pat Doe');"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanTestFolder folder;
        ScanBench bench;
        bench.contacts.Add("415-555-0101", "Bob Stone");
        ASSERT_TRUE(ScanBuilt(c.sql, ScanCallHistory, bench, folder).ok());
        EXPECT_EQ(Calls(bench.sink), (std::vector<Call>{{"+14155550101", "Bob Stone", kT1, 62, true},
                                                        {"+442071234567", "Pat Doe", kT1 + 3600, 0, false}}));
    }
}

// [SECTION] Bookmarks

TEST(BookmarkScanner, ListsBookmarksNotFolders)
{
    ScanTestFolder folder;
    ScanBench bench;
    ASSERT_TRUE(ScanBuilt("CREATE TABLE bookmarks (id INTEGER PRIMARY KEY AUTOINCREMENT, special_id INTEGER DEFAULT 0,"
                    " parent INTEGER, type INTEGER, title TEXT, url TEXT COLLATE NOCASE DEFAULT '',"
                    " num_children INTEGER DEFAULT 0, editable INTEGER DEFAULT 1, deletable INTEGER DEFAULT 1,"
                    " hidden INTEGER DEFAULT 0, hidden_ancestor_count INTEGER DEFAULT 0, order_index INTEGER NOT NULL,"
                    " external_uuid TEXT, read INTEGER, last_modified REAL, server_id TEXT, sync_key TEXT,"
                    " added INTEGER DEFAULT 1, deleted INTEGER DEFAULT 0, extra_attributes BLOB);"
                    "INSERT INTO bookmarks (id, parent, type, title, url, order_index, deleted) VALUES"
                    " (1, 0, 1, 'BookmarksBar', '', 0, 0), (2, 1, 0, 'Second', 'https://b.example', 1, 0),"
                    " (3, 1, 0, 'First', 'https://a.example', 0, 0), (4, 1, 0, 'Gone', 'https://c.example', 2, 1);",
                    ScanBookmarks, bench, folder)
                    .ok());
    const auto records = bench.sink.Records<BookMarkRecord>(DataTypeBookMark);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(Str(records[0]->title), "First");
    EXPECT_EQ(Str(records[0]->url), "https://a.example");
    EXPECT_EQ(Str(records[1]->title), "Second");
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
    ASSERT_TRUE(ScanBuilt(kCalendarDb, ScanCalendar, bench, folder).ok());
    const auto events = bench.sink.Records<CalendarRecord>(DataTypeCalendar);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(Str(events[0]->title), "Meeting");
    EXPECT_EQ(Str(events[0]->notes), "Bring notes");
    EXPECT_EQ(Str(events[0]->location), "Town hall");
    EXPECT_EQ(events[0]->startTime, kT1);
    EXPECT_EQ(events[0]->endTime, kT1 + 3600);
    EXPECT_EQ(Str(events[1]->location), "");
}

struct Reminder {
    std::string title, notes, list, location;
    bool completed, deleted;
    std::int64_t due;
    bool operator==(const Reminder&) const = default;
};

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
    ASSERT_TRUE(ScanBuilt(kCalendarDb, ScanCalendarReminders, bench, folder).ok());
    EXPECT_EQ(Reminders(bench.sink), (std::vector<Reminder>{{"Buy milk", "Two litres", "Errands", "Market", false, false, kT1},
                                                           {"Call mum", "", "Errands", "", true, false, 0}}));
}

TEST(ReminderScanners, StoresOfIos13AndIos16)
{
    struct Case {
        const char* name;
        std::string sql;
    };
    const Case cases[] = {
        {"iOS 13-15: ZREMCDOBJECT",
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
         " (7, 99, 0, 0, 1, NULL, NULL, 'not a reminder');"},
        {"iOS 16+: ZREMCDREMINDER",
         "CREATE TABLE ZREMCDBASELIST (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, ZNAME VARCHAR);"
         "INSERT INTO ZREMCDBASELIST VALUES (1, 23, 'Groceries');"
         "CREATE TABLE ZREMCDREMINDER (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZCOMPLETED INTEGER,"
         " ZFLAGGED INTEGER, ZMARKEDFORDELETION INTEGER, ZPRIORITY INTEGER, ZLIST INTEGER, ZCOMPLETIONDATE TIMESTAMP,"
         " ZCREATIONDATE TIMESTAMP, ZDUEDATE TIMESTAMP, ZLASTMODIFIEDDATE TIMESTAMP, ZNOTES VARCHAR, ZTITLE VARCHAR);"
         "INSERT INTO ZREMCDREMINDER (Z_PK, ZCOMPLETED, ZMARKEDFORDELETION, ZLIST, ZDUEDATE, ZNOTES, ZTITLE) VALUES"
         " (5, 0, 0, 1, " + kApple1 + ", 'Two litres', 'Buy milk'), (6, 1, 1, 1, NULL, NULL, 'Old task');"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanTestFolder folder;
        ScanBench bench;
        const ScanStatus status = ScanBuilt(c.sql, ScanReminderStore, bench, folder);
        ASSERT_TRUE(status.ok()) << status.message;
        EXPECT_EQ(Reminders(bench.sink), (std::vector<Reminder>{{"Buy milk", "Two litres", "Groceries", "", false, false, kT1},
                                                               {"Old task", "", "Groceries", "", true, true, 0}}));
    }
}

TEST(ReminderScanners, StoreWithoutReminderTablesIsSkipped)
{
    ScanTestFolder folder;
    ScanBench bench;
    EXPECT_EQ(ScanBuilt("CREATE TABLE ZREMCDOBJECT (Z_PK INTEGER PRIMARY KEY, ZTITLE VARCHAR);", ScanReminderStore, bench,
                  folder)
                  .code,
              ScanStatus::UnknownSchema);
}

// [SECTION] Notes

std::string BlobLiteral(const std::vector<std::uint8_t>& bytes)
{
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
TEST(NoteScanners, NoteStoreOfIos13)
{
    ScanTestFolder folder;
    ScanBench bench;
    const ScanStatus status = ScanBuilt(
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
        " (6, 11, 0, 0, 1, 4, " + kApple1 + ", 'Broken body'), (7, 11, 0, 0, 2, 5, " + kApple2 + ", NULL);",
        ScanNoteStore, bench, folder);
    ASSERT_TRUE(status.ok()) << status.message;
    const auto notes = bench.sink.Records<MemoRecord>(DataTypeMemo);
    ASSERT_EQ(notes.size(), 5u);
    EXPECT_EQ(Str(notes[0]->body), "Groceries\nmilk");
    EXPECT_EQ(notes[0]->time, kT1);
    EXPECT_EQ(notes[0]->deleted, 0);
    EXPECT_EQ(Str(notes[1]->body), "Old plan");
    EXPECT_EQ(notes[1]->deleted, 1);  // in "Recently Deleted"
    EXPECT_EQ(Str(notes[2]->body), "\xF0\x9F\x94\x92 Secret");  // locked: its title after a lock mark
    EXPECT_EQ(Str(notes[3]->body), "Broken body");
    // no text at all: what is left is its date and folder
    EXPECT_EQ(Str(notes[4]->body), "");
    EXPECT_EQ(notes[4]->time, kT1 + 3600);
    EXPECT_EQ(notes[4]->deleted, 1);
    const std::vector<std::string> folders{"Notes", "Recently Deleted", "Notes", "Notes", "Recently Deleted"};
    for (std::size_t i = 0; i < notes.size(); ++i) EXPECT_EQ(Str(notes[i]->folder), folders[i]) << i;
}

// [SECTION] notes.sqlite of iOS 8 and earlier

TEST(NoteScanners, LegacyNotesAreHtmlBodies)
{
    ScanTestFolder folder;
    ScanBench bench;
    ASSERT_TRUE(ScanBuilt("CREATE TABLE ZNOTE (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZCONTAINSCJK INTEGER,"
                    " ZCONTENTTYPE INTEGER, ZDELETEDFLAG INTEGER, ZEXTERNALFLAGS INTEGER, ZEXTERNALSERVERINTID INTEGER,"
                    " ZINTEGERID INTEGER, ZISBOOKKEEPINGENTRY INTEGER, ZBODY INTEGER, ZSTORE INTEGER,"
                    " ZCREATIONDATE TIMESTAMP, ZMODIFICATIONDATE TIMESTAMP, ZAUTHOR VARCHAR, ZGUID VARCHAR,"
                    " ZSERVERID VARCHAR, ZSUMMARY VARCHAR, ZTITLE VARCHAR);"
                    "CREATE TABLE ZNOTEBODY (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZOWNER INTEGER,"
                    " ZCONTENT VARCHAR, ZEXTERNALCONTENTREF VARCHAR, ZEXTERNALREPRESENTATION BLOB);"
                    "INSERT INTO ZNOTEBODY (Z_PK, ZOWNER, ZCONTENT) VALUES (1, 1, 'Trip<div>pack &amp; go</div>'),"
                    " (2, 2, '');"
                    "INSERT INTO ZNOTE (Z_PK, ZDELETEDFLAG, ZBODY, ZMODIFICATIONDATE, ZTITLE) VALUES"
                    " (1, 0, 1, " + kApple1 + ", 'Trip'), (2, 1, 2, " + kApple2 + ", 'Empty one');",
                    ScanLegacyNotes, bench, folder)
                    .ok());
    const auto notes = bench.sink.Records<MemoRecord>(DataTypeMemo);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(Str(notes[0]->body), "Trip\npack & go");
    EXPECT_EQ(notes[0]->time, kT1);
    EXPECT_EQ(notes[0]->deleted, 0);
    EXPECT_EQ(Str(notes[1]->body), "Empty one");
    EXPECT_EQ(notes[1]->deleted, 1);
}

}  // namespace
