// The scan library as the program uses it: "ScanManager.so" loaded from the program folder,
// StartScan over a backup folder laid out the way iOS 10 and later write it, the databases
// found through IFileParser.
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

#include "platform/dynlib/dynamic_library.h"
#include "scan/data_type.h"
#include "backup/files/file_parser.h"
#include "scan/result_records.h"
#include "scan/scan_library.h"
#include "scan/scanmanager/core/fixture_unzip.h"
#include "scan/scanmanager/core/fake_backup_test_support.h"
#include "scan/scanmanager/records/sms_db_test_support.h"
#include "scan/scanmanager/wechat/wechat_test_support.h"
#include "scan/scanmanager/whatsapp/whatsapp_test_support.h"

namespace {

// The seven lowest type bits; the first test expects a chain for each of 0x1 to 0x40 under this
// mask, so together they are every phone-data type.
constexpr std::uint32_t kAllPhoneData = 0x7f;

// [SECTION] The program's side: the library and a recording IScanProgress

class ScanLibrary {
public:
    ScanLibrary()
    {
        // gtest's ASSERT macros cannot be used in a constructor, so a failed load is only recorded
        // with EXPECT and the library's error text; start and stop then stay null.
        EXPECT_TRUE(library_.Open(std::string(TESSALY_PROGRAM_DIR) + "/" + kScanLibraryName)) << library_.Error();
        start = reinterpret_cast<StartScanFunction>(library_.Symbol("StartScan"));
        stop = reinterpret_cast<StopScanFunction>(library_.Symbol("StopScan"));
        EXPECT_TRUE(start && stop);
    }
    // Both point into library_, so they are only usable while this object lives.
    StartScanFunction start = nullptr;
    StopScanFunction stop = nullptr;

private:
    DynamicLibrary library_;
};

class RecordingProgress final : public IScanProgress {
public:
    // Keeps every chain in arrival order; the scan ends with a chain of type 0 and a null record,
    // which several tests check is the last one. onChain runs after the chain is stored, so a test
    // can look at chains.back() or call stop from inside the scan.
    int OnScanData(int type, void* firstRecord) override
    {
        chains.push_back({type, firstRecord});
        if (onChain) onChain();
        return 1;
    }
    // For a skipped source value5 carries the reason, for a missing one the count of listed files
    // the folder lacks. chainsBeforeMissing holds the chain count at the latest missing report, so
    // a test can see how many chains came after it. Only the two WeChat types report a real
    // account index; every other type must pass -1.
    int OnScanProgress(int type, int phase, int current, int total, int value5, int, int accountIndex) override
    {
        if (phase == kScanPhaseSkipped) skipped.emplace_back(type, value5);
        if (phase == kScanPhaseMissing) {
            missing.emplace_back(type, value5);
            chainsBeforeMissing = chains.size();
        }
        EXPECT_LE(current, total);
        if (type != DataTypeWxAddressBook && type != DataTypeWxChat) {
            EXPECT_EQ(accountIndex, -1);
        }
        progressTypes.insert(type);
        progressAccounts.insert({type, accountIndex});
        return 0;
    }

    // Follows each chain of the type through its next pointers. The records live in the library's
    // arena, which the next StartScan replaces, so they must be read before another scan starts.
    template <class Record>
    std::vector<const Record*> Records(int type) const
    {
        std::vector<const Record*> records;
        for (const auto& [chainType, first] : chains) {
            if (chainType != type) continue;
            for (auto* r = static_cast<const Record*>(first); r; r = r->next) records.push_back(r);
        }
        return records;
    }
    // Counts chains per type, the end's type 0 included, which is the shape every expected map in
    // these tests takes.
    std::map<int, std::size_t> ChainTypes() const
    {
        std::map<int, std::size_t> types;
        for (const auto& chain : chains) ++types[chain.first];
        return types;
    }

    std::vector<std::pair<int, void*>> chains;
    std::set<int> progressTypes;
    std::set<std::pair<int, int>> progressAccounts;
    std::vector<std::pair<int, int>> skipped;  // type, reason
    std::vector<std::pair<int, int>> missing;  // type, files the folder lacks
    std::size_t chainsBeforeMissing = 0;
    std::function<void()> onChain;
};

// The folder goes in as both backup root and backup folder; StartScan ignores the root and adds
// the trailing slash. The backup object is the IFileParser. StartScan returns false only for a
// null progress, so the result here shows that the scan ran, not that it found anything.
bool Scan(ScanLibrary& library, FakeBackup& backup, RecordingProgress& progress, std::uint32_t mask)
{
    const std::string folder = backup.Folder();
    return library.start(mask, folder.c_str(), folder.c_str(), 17, &progress, &backup, "*.jpg;", "*.mov;", "*.m4a;",
                         "*.pdf;", 0);
}

// [SECTION] Databases of the backup

constexpr std::int64_t kT1 = 1677664800;
// kT1 less a fixed offset, as text. The message rows append nine zeros to it, so the scan has to
// turn that stored value back into kT1, which the first test checks on the first message.
const std::string kApple1 = std::to_string(kT1 - 978307200);

// One chat with one handle and two messages, the second one 500000000 stored units later. The
// handle's number has no name in this database, so the name the first test expects can only come
// from the address book.
const std::string kSmsDb =
    kSmsDbTables +
    "INSERT INTO handle VALUES (1, '+19195790479', 'SMS');"
    "INSERT INTO chat VALUES (1, 'SMS;-;+19195790479', '+19195790479', NULL);"
    "INSERT INTO chat_handle_join VALUES (1, 1);"
    "INSERT INTO message VALUES (1, 'a', 'See you at 5', NULL, 1, " + kApple1 + "000000000, 0, 0);"
    "INSERT INTO message VALUES (2, 'b', 'OK', NULL, 0, " + kApple1 + "500000000, 1, 0);"
    "INSERT INTO chat_message_join VALUES (1, 1, 0), (1, 2, 0);";

// One call whose ZNAME is NULL; the test expects the name the address book gives its number, so
// call history is joined with the contacts.
const std::string kCallDb =
    "CREATE TABLE ZCALLRECORD (Z_PK INTEGER PRIMARY KEY, ZORIGINATED INTEGER, ZDATE TIMESTAMP, ZDURATION FLOAT,"
    " ZADDRESS VARCHAR, ZNAME VARCHAR);"
    "INSERT INTO ZCALLRECORD VALUES (1, 0, " + kApple1 + ", 30, '(919) 579-0479', NULL);";

// The end date is an SQL expression that SQLite evaluates to 1800 after the start. The row of
// entity_type 3 is expected among the reminders under the list name of Calendar row 1, so one
// database feeds both the calendar and the reminder types.
const std::string kCalendarDb =
    "CREATE TABLE Calendar (ROWID INTEGER PRIMARY KEY, title TEXT);"
    "CREATE TABLE CalendarItem (ROWID INTEGER PRIMARY KEY, summary TEXT, description TEXT, start_date REAL,"
    " end_date REAL, calendar_id INTEGER, entity_type INTEGER, due_date REAL, completion_date REAL);"
    "INSERT INTO Calendar VALUES (1, 'Home');"
    "INSERT INTO CalendarItem VALUES (1, 'Dentist', NULL, " + kApple1 + ", " + kApple1 + " + 1800, 1, 2, NULL, NULL),"
    " (2, 'Old reminder', NULL, NULL, NULL, 1, 3, NULL, NULL);";

// The second source of reminders; the first test expects its one row after the calendar's.
const std::string kReminderStoreDb =
    "CREATE TABLE ZREMCDREMINDER (Z_PK INTEGER PRIMARY KEY, ZCOMPLETED INTEGER, ZMARKEDFORDELETION INTEGER,"
    " ZLIST INTEGER, ZDUEDATE TIMESTAMP, ZNOTES VARCHAR, ZTITLE VARCHAR);"
    "INSERT INTO ZREMCDREMINDER VALUES (1, 0, 0, NULL, NULL, NULL, 'New reminder');";

// A database whose content lives only in its -wal, at path + ".copy": the copy is taken
// while the writer still has the database open, before any checkpoint moves the rows into
// the main file.
void WalOnlyDatabase(const std::string& path, const std::string& sql)
{
    // ASSERT in a void helper returns from the helper only; callers that go on would then work
    // with missing files.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // With automatic checkpoints off, the inserted rows stay in the -wal, and the main file holds
    // no table.
    ASSERT_EQ(sqlite3_exec(db, ("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;" + sql).c_str(), nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    // The copy is taken before sqlite3_close, because closing the last connection lets SQLite
    // checkpoint the log into the main file and remove it. copy_file fails when the target already
    // exists, so each path is prepared once per folder.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::copy_file(path + suffix, path + ".copy" + suffix);
    }
    sqlite3_close(db);
}

void BookmarksOnlyInWal(const std::string& path)
{
    // Row 1 is a parent folder of type 1; the first test expects only the two rows of type 0 as
    // bookmarks, with the one ordered first leading.
    WalOnlyDatabase(path,
                    "CREATE TABLE bookmarks (id INTEGER PRIMARY KEY, parent INTEGER, type INTEGER, title TEXT,"
                    " url TEXT, deleted INTEGER DEFAULT 0, order_index INTEGER);"
                    "INSERT INTO bookmarks VALUES (1, 0, 1, 'Root', '', 0, 0),"
                    " (2, 1, 0, 'News', 'https://news.example', 0, 0),"
                    " (3, 1, 0, 'Maps', 'https://maps.example', 0, 1);");
}

// Builds a backup with every phone-data database; the real AddressBook and NoteStore come
// with their -wal and -shm.
void BuildBackup(FakeBackup& backup, ScanTestFolder& sources)
{
    // The address book and notes fixtures are zipped files that land flat in the folder, each with
    // its -wal and -shm.
    ASSERT_TRUE(UnzipFlat(FixtureZip("testdata.addressBook.addressBook.josh_ios15_ffs.zip"), sources.Path()));
    ASSERT_TRUE(UnzipFlat(FixtureZip("testdata.notes.notes.josh_ios17_ffs.zip"), sources.Path()));
    ExecuteSql(sources.File("sms.db"), kSmsDb);
    ExecuteSql(sources.File("calls.db"), kCallDb);
    ExecuteSql(sources.File("calendar.db"), kCalendarDb);
    WalOnlyDatabase(sources.File("store.db"), kReminderStoreDb);
    BookmarksOnlyInWal(sources.File("bookmarks.db"));
    // The first argument is the backup category the manifest files the database under; AddDatabase
    // also brings along the database's -wal and -shm, which is why the WAL-only copies can be
    // added through it.
    backup.AddDatabase(1, "/var/mobile/Library/SMS/sms.db", sources.File("sms.db"));
    backup.AddDatabase(2, "/var/mobile/Library/AddressBook/AddressBook.sqlitedb", sources.File("AddressBook.sqlitedb"));
    backup.AddDatabase(3, "/var/mobile/Library/CallHistoryDB/CallHistory.storedata", sources.File("calls.db"));
    backup.AddDatabase(4, "/var/mobile/Applications/group.com.apple.notes/NoteStore.sqlite",
                       sources.File("NoteStore.sqlite"));
    // The .copy file is the one taken while the writer was open, so its rows are only in its -wal.
    backup.AddDatabase(5, "/var/mobile/Library/Safari/Bookmarks.db", sources.File("bookmarks.db.copy"));
    backup.AddDatabase(6, "/var/mobile/Library/Calendar/Calendar.sqlitedb", sources.File("calendar.db"));
    // The reminder store is added as two manifest entries, the main file and its -wal, because
    // every row of this copy is in the -wal.
    backup.AddReminderStore("Data-local.sqlite", sources.File("store.db.copy"));
    backup.AddReminderStore("Data-local.sqlite-wal", sources.File("store.db.copy-wal"));
}

// [SECTION] Tests

TEST(ScanLibrary, ReadsEveryPhoneDataTypeOfABackupAndLeavesItUnchanged)
{
    ScanTestFolder sources;
    FakeBackup backup;
    BuildBackup(backup, sources);
    // The snapshot taken before the scan is compared at the end, so the scan must not change, add
    // or remove any file of the backup.
    const auto before = backup.Snapshot();
    ScanLibrary library;
    RecordingProgress progress;
    ASSERT_TRUE(Scan(library, backup, progress, kAllPhoneData));

    ASSERT_FALSE(progress.chains.empty());
    EXPECT_EQ(progress.chains.back(), (std::pair<int, void*>{0, nullptr}));
    // Reminders (0x10) come in two chains: one from the calendar database, one from the reminder
    // store.
    EXPECT_EQ(progress.ChainTypes(), (std::map<int, std::size_t>{{0, 1}, {0x1, 1}, {0x2, 1}, {0x4, 1}, {0x8, 1},
                                                                 {0x10, 2}, {0x20, 1}, {0x40, 1}}));
    EXPECT_EQ(progress.progressTypes, (std::set<int>{0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40}));

    const auto conversations = progress.Records<SmsConversationRecord>(DataTypeSms);
    ASSERT_EQ(conversations.size(), 1u);
    EXPECT_EQ(Str(conversations[0]->contactName), "Josh Hickman");  // from the address book
    EXPECT_EQ(conversations[0]->messageCount, 2);
    EXPECT_EQ(conversations[0]->firstMessage->time, kT1);
    EXPECT_EQ(Str(progress.Records<CallHistoryRecord>(DataTypeCallHistory).at(0)->name), "Josh Hickman");
    // Nine contacts and fourteen notes are what the two zipped fixtures hold.
    EXPECT_EQ(progress.Records<AddressBookRecord>(DataTypeAddressBook).size(), 9u);
    const auto bookmarks = progress.Records<BookMarkRecord>(DataTypeBookMark);
    ASSERT_EQ(bookmarks.size(), 2u);
    EXPECT_EQ(Str(bookmarks[0]->title), "News");
    const auto reminders = progress.Records<ReminderRecord>(DataTypeReminder);
    ASSERT_EQ(reminders.size(), 2u);
    EXPECT_EQ(Str(reminders[0]->listName), "Home");
    EXPECT_EQ(Str(reminders[1]->title), "New reminder");
    EXPECT_EQ(progress.Records<MemoRecord>(DataTypeMemo).size(), 14u);
    EXPECT_EQ(Str(progress.Records<CalendarRecord>(DataTypeCalendar).at(0)->title), "Dentist");

    EXPECT_EQ(backup.Snapshot(), before);
}

TEST(ScanLibrary, DamagedMissingAndForeignDatabasesSkipOnlyTheirSource)
{
    ScanTestFolder sources;
    FakeBackup backup;
    // The text starts like an SQLite header but holds nothing a database would, so the SMS source
    // is damaged; only it may be left out.
    std::FILE* garbage = std::fopen(sources.File("sms.db").c_str(), "wb");
    ASSERT_TRUE(garbage);
    std::fputs("SQLite format 3 but then nothing a database would hold, over and over again", garbage);
    std::fclose(garbage);
    backup.AddDatabase(1, "/var/mobile/Library/SMS/sms.db", sources.File("sms.db"));
    // the bookmarks' -wal is not in the manifest: the main file alone holds no table
    BookmarksOnlyInWal(sources.File("bookmarks.db"));
    // Add, unlike AddDatabase, lists only the main file, so the log that holds every bookmark is
    // absent and no bookmark chain is expected.
    backup.Add(5, "/var/mobile/Library/Safari/Bookmarks.db", sources.File("bookmarks.db.copy"));
    // A manifest entry whose file name leaves the backup folder; the call history type must give
    // no chain for it.
    backup.MapRaw(3, "/var/mobile/Library/CallHistoryDB/CallHistory.storedata", "../../../etc/passwd");
    ExecuteSql(sources.File("calendar.db"), kCalendarDb);
    backup.AddDatabase(6, "/var/mobile/Library/Calendar/Calendar.sqlitedb", sources.File("calendar.db"));

    ScanLibrary library;
    RecordingProgress progress;
    ASSERT_TRUE(Scan(library, backup, progress, kAllPhoneData));
    // Only the calendar database is readable, and it yields the reminder and calendar chains.
    EXPECT_EQ(progress.ChainTypes(), (std::map<int, std::size_t>{{0, 1}, {0x10, 1}, {0x40, 1}}));
    EXPECT_EQ(progress.chains.back().first, 0);
}

// An incomplete copy of a backup: files that the manifest lists are not in its folder. Each
// type says once, after the last type was scanned, how many of its files are missing (the
// calendar's database counts for the reminders read from it too); none is called damaged,
// and what is there is read.
TEST(ScanLibrary, FilesTheFolderLacksAreCountedOncePerTypeAtTheEnd)
{
    ScanTestFolder sources;
    FakeBackup backup;
    ExecuteSql(sources.File("sms.db"), kSmsDb);
    ExecuteSql(sources.File("calendar.db"), kCalendarDb);
    ExecuteSql(sources.File("store.db"), kReminderStoreDb);
    backup.AddDatabase(1, "/var/mobile/Library/SMS/sms.db", sources.File("sms.db"));
    // The names the manifest gives to the calendar database and the reminder store, kept so their
    // files can be deleted below while the manifest still lists them.
    std::vector<std::string> gone{
        backup.Add(6, "/var/mobile/Library/Calendar/Calendar.sqlitedb", sources.File("calendar.db")),
        backup.AddReminderStore("Data-local.sqlite", sources.File("store.db"))};
    // Fifty-two listed photos of which photos 3 to 52 are deleted, so fifty are missing and two
    // are read.
    for (int photo = 1; photo <= 52; ++photo) {
        char path[64];
        std::snprintf(path, sizeof path, "/var/mobile/Media/DCIM/100APPLE/IMG_%04d.JPG", photo);
        const std::string name = backup.AddBytes(8, path, "photo " + std::to_string(photo));
        if (photo > 2) gone.push_back(name);
    }
    // Files leave the folder only after every entry is in the manifest, as in a copy of a backup
    // that stopped partway.
    for (const std::string& name : gone) ASSERT_TRUE(std::filesystem::remove(backup.PathOf(name))) << name;

    ScanLibrary library;
    RecordingProgress progress;
    ASSERT_TRUE(Scan(library, backup, progress, kAllPhoneData | DataTypePhoto));
    // Reminders count two missing files, the calendar database and the reminder store, while the
    // calendar counts one; the reports come in this order of types.
    const std::vector<std::pair<int, int>> missing{{DataTypeReminder, 2}, {DataTypeCalendar, 1}, {DataTypePhoto, 50}};
    EXPECT_EQ(progress.missing, missing);
    EXPECT_EQ(progress.skipped, (std::vector<std::pair<int, int>>{}));
    // said after the last chain, before the end
    EXPECT_EQ(progress.chainsBeforeMissing + 1, progress.chains.size());
    EXPECT_EQ(progress.Records<SmsConversationRecord>(DataTypeSms).size(), 1u);
    EXPECT_EQ(progress.Records<MediaRecord>(DataTypePhoto).size(), 2u);
}

// Only the bits of the mask are scanned: memos (0x20) and the calendar (0x40), plus the end chain.
TEST(ScanLibrary, MaskSelectsTheTypes)
{
    ScanTestFolder sources;
    FakeBackup backup;
    BuildBackup(backup, sources);
    ScanLibrary library;
    RecordingProgress progress;
    ASSERT_TRUE(Scan(library, backup, progress, DataTypeMemo | DataTypeCalendar));
    EXPECT_EQ(progress.ChainTypes(), (std::map<int, std::size_t>{{0, 1}, {0x20, 1}, {0x40, 1}}));
}

TEST(ScanLibrary, StopEndsTheScanWithTypeZero)
{
    ScanTestFolder sources;
    FakeBackup backup;
    BuildBackup(backup, sources);
    ScanLibrary library;
    RecordingProgress progress;
    // StopScan only sets an atomic flag and takes no lock, so it can be called from inside the
    // scan's own callback; the stop after the first chain leaves only the SMS chain and the end.
    progress.onChain = [&] { library.stop(0); };
    ASSERT_TRUE(Scan(library, backup, progress, kAllPhoneData));
    EXPECT_EQ(progress.ChainTypes(), (std::map<int, std::size_t>{{0, 1}, {0x1, 1}}));

    // the next scan starts afresh
    RecordingProgress again;
    // StartScan clears the stop flag after it takes the lock, so the stop of the earlier scan does
    // not end this one.
    ASSERT_TRUE(Scan(library, backup, again, DataTypeBookMark));
    EXPECT_EQ(again.ChainTypes(), (std::map<int, std::size_t>{{0, 1}, {0x8, 1}}));
}

// [SECTION] Media and chat apps

constexpr std::uint32_t kMediaAndChatApps = 0x1ff80;

// Photos (one base name in two folders), a video, a voice memo, a message attachment, a
// note attachment, two WeChat accounts and the real WhatsApp database.
void BuildMediaAndChatAppsBackup(FakeBackup& backup, ScanTestFolder& sources)
{
    // Two photos share a base name in different folders; the test expects the second one renamed
    // with a " (2)" suffix. The thumbnail under PhotoData is not expected to count as a photo.
    backup.AddBytes(8, "/var/mobile/Media/DCIM/100APPLE/IMG_0001.JPG", "first photo");
    backup.AddBytes(8, "/var/mobile/Media/DCIM/101APPLE/IMG_0001.JPG", "second photo");
    backup.AddBytes(8, "/var/mobile/Media/DCIM/101APPLE/IMG_0002.MOV", "video");
    backup.AddBytes(8, "/var/mobile/Media/PhotoData/Thumbnails/V2/DCIM/100APPLE/IMG_0001.JPG/5003.JPG", "thumbnail");
    backup.AddBytes(8, "/var/mobile/Media/Recordings/20230301 080000.m4a", "memo");
    // The attachment's file name begins with a tilde; the file is listed under the device path
    // that replaces it with the mobile user's folder, and one SMS attachment record is expected.
    ExecuteSql(sources.File("sms.db"),
               kSmsDb + "INSERT INTO attachment (ROWID, guid, filename) VALUES"
                        " (1, 'at_0_1', '~/Library/SMS/Attachments/ab/01/G/IMG_0009.JPG');"
                        "INSERT INTO message_attachment_join VALUES (1, 1);");
    backup.AddDatabase(1, "/var/mobile/Library/SMS/sms.db", sources.File("sms.db"));
    backup.AddBytes(1, "/var/mobile/Library/SMS/Attachments/ab/01/G/IMG_0009.JPG", "attached photo");
    const std::string notes = "/var/mobile/Applications/group.com.apple.notes/";
    // Row 2 belongs to note row 1 through ZNOTE and to row 3 through ZMEDIA; row 3's identifier
    // and file name match the path added below, and the attachment is expected under the note's
    // title.
    ExecuteSql(sources.File("NoteStore.sqlite"),
               "CREATE TABLE ZICCLOUDSYNCINGOBJECT (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, ZMEDIA INTEGER,"
               " ZNOTE INTEGER, ZTYPEUTI VARCHAR, ZIDENTIFIER VARCHAR, ZFILENAME VARCHAR, ZTITLE1 VARCHAR,"
               " ZNOTEDATA INTEGER);"
               "CREATE TABLE ZICNOTEDATA (Z_PK INTEGER PRIMARY KEY, ZDATA BLOB);"
               "INSERT INTO ZICCLOUDSYNCINGOBJECT VALUES (1, 12, NULL, NULL, NULL, 'N', NULL, 'Trip', NULL),"
               " (2, 5, 3, 1, 'public.jpeg', 'A', NULL, NULL, NULL), (3, 11, NULL, NULL, NULL, 'M', 'p.jpg', NULL, NULL);");
    backup.AddDatabase(4, notes + "NoteStore.sqlite", sources.File("NoteStore.sqlite"));
    backup.AddBytes(4, notes + "Accounts/X/Media/M/p.jpg", "note photo");
    wechat_test::AddNewerAccount(backup, sources);
    wechat_test::AddOlderAccount(backup, sources);
    AddWhatsAppFixture(backup, sources);
}

// The end of the mask holds ten type bits; the expected set has each of them plus type 0.
TEST(scan_media_module, WholeScanOfMediaAndChatAppsLeavesTheBackupUnchanged)
{
    ScanTestFolder sources;
    FakeBackup backup;
    BuildMediaAndChatAppsBackup(backup, sources);
    const auto before = backup.Snapshot();
    ScanLibrary library;
    RecordingProgress progress;
    ASSERT_TRUE(Scan(library, backup, progress, kMediaAndChatApps));

    ASSERT_FALSE(progress.chains.empty());
    EXPECT_EQ(progress.chains.back(), (std::pair<int, void*>{0, nullptr}));
    std::set<int> types;
    for (const auto& [type, first] : progress.chains) types.insert(type);
    EXPECT_EQ(types, (std::set<int>{0, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000, 0x10000}));
    const auto photos = progress.Records<MediaRecord>(DataTypePhoto);
    ASSERT_EQ(photos.size(), 2u);
    EXPECT_EQ(photos[0]->fileName.View(), "IMG_0001.jpg");
    EXPECT_EQ(photos[1]->fileName.View(), "IMG_0001 (2).jpg");
    // no address book in this backup: the conversation goes by its number
    EXPECT_EQ(progress.Records<MediaRecord>(DataTypeSmsAttach).at(0)->groupTitle.View(), "+19195790479");
    EXPECT_EQ(progress.Records<MediaRecord>(DataTypeMemoAttach).at(0)->groupTitle.View(), "Trip");
    EXPECT_EQ(progress.Records<MediaRecord>(DataTypeVoice).size(), 1u);
    EXPECT_EQ(progress.Records<WaChatRecord>(DataTypeWaChat).size(), 5u);
    EXPECT_EQ(progress.Records<MediaRecord>(DataTypeWaAttach).size(), 2u);
    std::set<std::int32_t> accounts;
    for (const WxContactRecord* contact : progress.Records<WxContactRecord>(DataTypeWxAddressBook)) {
        accounts.insert(contact->accountIndex);
    }
    EXPECT_EQ(accounts, (std::set<std::int32_t>{0, 1}));
    // Media progress reports type 0, so type 0 appears in both the progress types and, as the end,
    // in the chains.
    EXPECT_TRUE(progress.progressTypes.count(0));  // "Media"
    EXPECT_TRUE(progress.progressTypes.count(DataTypeWaChat));
    // Each WeChat type reports progress once for each of the two accounts, under that account's
    // index.
    for (const auto& wechat : {std::pair{0x1000, 0}, {0x1000, 1}, {0x2000, 0}, {0x2000, 1}}) {
        EXPECT_TRUE(progress.progressAccounts.count(wechat)) << wechat.first << " " << wechat.second;
    }
    EXPECT_EQ(backup.Snapshot(), before);
}

// Deletes the listed file of the device path from the backup folder: the manifest still
// names it, as in a copy of the backup that did not finish.
void RemoveFromFolder(FakeBackup& backup, std::uint32_t category, const std::string& devicePath)
{
    // GetFilePath writes the name the manifest gives the device path into this fixed buffer; the
    // file under that name is deleted, while the manifest entry stays.
    char name[kBackupFileNameBufferSize] = {};
    ASSERT_TRUE(backup.GetFilePath(category, devicePath.c_str(), name)) << devicePath;
    ASSERT_TRUE(std::filesystem::remove(backup.PathOf(name))) << devicePath;
}

// Every media and chat-app type counts the listed files its folder lacks, the databases
// that only date, name or title its records among them; what is there is still read.
TEST(scan_media_module, EveryTypeCountsTheListedFilesItsFolderLacks)
{
    const std::string voiceGroup = "AppDomainGroup-group.com.apple.VoiceMemos.shared";
    const std::string wxNewer = wechat_test::Folder("wxid_owner");
    // One source whose listed files are deleted: the mask scanned, how the backup is built, the
    // expected missing reports in order, and the chains each type still sends.
    struct Case {
        const char* what;
        std::uint32_t mask;
        std::function<void(FakeBackup&, ScanTestFolder&)> build;
        std::vector<std::pair<int, int>> missing;
        std::map<int, std::size_t> chains;  // chains per type, the end's type 0 included
    };
    const Case cases[] = {
        {"the voice memo databases of both layouts",
         DataTypeVoice,
         [&](FakeBackup& backup, ScanTestFolder& sources) {
             backup.AddBytes(8, "/var/mobile/Media/Recordings/20230301 080000.m4a", "memo");
             backup.AddBytes(8, "/var/mobile/Media/Recordings/CloudRecordings.db", "database");
             ExecuteSql(sources.File("CloudRecordings.db"), "CREATE TABLE ZCLOUDRECORDING (ZPATH, ZDATE);");
             // The same database listed a second time under the Voice Memos app group, in manifest
             // only; both copies are deleted, so the voice type counts two missing files while the
             // recording is still read.
             const std::string group = backup.AddToManifestOnly(voiceGroup, "Recordings/CloudRecordings.db",
                                                                 sources.File("CloudRecordings.db"));
             RemoveFromFolder(backup, 8, "/var/mobile/Media/Recordings/CloudRecordings.db");
             ASSERT_TRUE(std::filesystem::remove(backup.PathOf(group)));
         },
         {{DataTypeVoice, 2}},
         {{0, 1}, {DataTypeVoice, 1}}},
        {"a recording of the Voice Memos app group",
         DataTypeVoice,
         [&](FakeBackup& backup, ScanTestFolder& sources) {
             ExecuteSql(sources.File("CloudRecordings.db"), "CREATE TABLE ZCLOUDRECORDING (ZPATH, ZDATE);");
             backup.AddToManifestOnly(voiceGroup, "Recordings/CloudRecordings.db", sources.File("CloudRecordings.db"));
             // The recording's bytes are only the database's; that does not matter, because the
             // file is deleted and only the manifest entry counts.
             const std::string memo =
                 backup.AddToManifestOnly(voiceGroup, "Recordings/20230303 090909.m4a", sources.File("CloudRecordings.db"));
             ASSERT_TRUE(std::filesystem::remove(backup.PathOf(memo)));
         },
         {{DataTypeVoice, 1}},
         {{0, 1}}},
        {"Photos.sqlite, which names and dates the photos and videos",
         DataTypePhoto | DataTypeVideo,
         [](FakeBackup& backup, ScanTestFolder&) {
             backup.AddBytes(8, "/var/mobile/Media/DCIM/100APPLE/IMG_0001.JPG", "photo");
             backup.AddBytes(8, "/var/mobile/Media/DCIM/100APPLE/IMG_0002.MOV", "video");
             // Photos.sqlite names and dates both photos and videos, so each of the two types
             // counts it once, and both still send their chain.
             backup.AddBytes(8, "/var/mobile/Media/PhotoData/Photos.sqlite", "database");
             RemoveFromFolder(backup, 8, "/var/mobile/Media/PhotoData/Photos.sqlite");
         },
         {{DataTypePhoto, 1}, {DataTypeVideo, 1}},
         {{0, 1}, {DataTypePhoto, 1}, {DataTypeVideo, 1}}},
        {"the WhatsApp call history",
         DataTypeWaChat | DataTypeWaAttach,
         [](FakeBackup& backup, ScanTestFolder& sources) {
             AddWhatsAppFixture(backup, sources);
             // The call history is only one source of WhatsApp chats; its absence counts one
             // missing file while the chat and attachment chains remain.
             RemoveFromFolder(backup, 10, kWhatsAppFolder + "CallHistory.sqlite");
         },
         {{DataTypeWaChat, 1}},
         {{0, 1}, {DataTypeWaChat, 1}, {DataTypeWaAttach, 1}}},
        {"every database of a WeChat account: contacts, the main one, messages and sessions",
         DataTypeWxAddressBook | DataTypeWxChat | DataTypeWxAttach,
         [&](FakeBackup& backup, ScanTestFolder& sources) {
             wechat_test::AddNewerAccount(backup, sources);
             // Removing the contacts and the main database counts two for the address book; chats
             // count three (main, messages, sessions); only the attachment chain is left.
             for (const char* database : {"/DB/WCDB_Contact.sqlite", "/DB/MM.sqlite", "/DB/message_1.sqlite",
                                          "/session/session.db"}) {
                 RemoveFromFolder(backup, wechat_test::kCategory, wxNewer + database);
             }
         },
         // the main database stands in for the contacts' own: both are missing contacts
         {{DataTypeWxAddressBook, 2}, {DataTypeWxChat, 3}, {DataTypeWxAttach, 1}},
         {{0, 1}, {DataTypeWxAttach, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScanTestFolder sources;
        FakeBackup backup;
        c.build(backup, sources);
        // ASSERT inside the build lambda only leaves the lambda, so a fatal failure is checked
        // here to stop the loop.
        if (testing::Test::HasFatalFailure()) return;
        ScanLibrary library;
        RecordingProgress progress;
        ASSERT_TRUE(Scan(library, backup, progress, c.mask));
        EXPECT_EQ(progress.missing, c.missing);
        EXPECT_EQ(progress.skipped, (std::vector<std::pair<int, int>>{}));
        EXPECT_EQ(progress.ChainTypes(), c.chains);
    }
}

TEST(scan_wechat_module, StopInsideWeChatEndsTheScanWithTypeZero)
{
    ScanTestFolder sources;
    FakeBackup backup;
    BuildMediaAndChatAppsBackup(backup, sources);
    ScanLibrary library;
    RecordingProgress progress;
    // The stop comes when the WeChat address book chain arrives, so no later chat-app type may
    // send a chain, and the end chain must still come last.
    progress.onChain = [&] {
        if (progress.chains.back().first == DataTypeWxAddressBook) library.stop(0);
    };
    ASSERT_TRUE(Scan(library, backup, progress, kMediaAndChatApps));
    const auto types = progress.ChainTypes();
    EXPECT_EQ(types.at(DataTypeWxAddressBook), 1u);
    for (const int later : {0x2000, 0x4000, 0x8000, 0x10000}) EXPECT_FALSE(types.count(later)) << later;
    EXPECT_EQ(progress.chains.back(), (std::pair<int, void*>{0, nullptr}));
}

TEST(scan_wechat_module, OnlyTheAccountChosenForTheScanWithTheIndexTheProgramGaveIt)
{
    ScanTestFolder sources;
    FakeBackup backup;
    BuildMediaAndChatAppsBackup(backup, sources);
    // what the program leaves of the list when "WxScan" names the second account
    WxAccountList& accounts = *backup.GetWeChatAccounts();
    // The list is edited the way the program leaves it: the first account is unlinked and freed,
    // and the second becomes the only one under index 0.
    WxAccountRecord* first = accounts.first;
    accounts.first = first->next;
    accounts.first->prev = nullptr;
    accounts.first->index = 0;
    accounts.count = 1;
    delete first;

    ScanLibrary library;
    RecordingProgress progress;
    // Only the remaining account is scanned; every contact, every chat partner and every progress
    // report carries index 0.
    ASSERT_TRUE(Scan(library, backup, progress, DataTypeWxAddressBook | DataTypeWxChat));
    const auto contacts = progress.Records<WxContactRecord>(DataTypeWxAddressBook);
    ASSERT_EQ(contacts.size(), 2u);
    EXPECT_EQ(Str(contacts[0]->userName), "wxid_erin");
    for (const WxContactRecord* contact : contacts) EXPECT_EQ(contact->accountIndex, 0);
    const auto chats = progress.Records<WxChatRecord>(DataTypeWxChat);
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0]->partner->accountIndex, 0);
    EXPECT_EQ(progress.progressAccounts, (std::set<std::pair<int, int>>{{0x1000, 0}, {0x2000, 0}}));
}

TEST(scan_whatsapp_module, WhatTheListsHoldTwiceIsScannedOnce)
{
    ScanTestFolder sources;
    FakeBackup backup;
    BuildMediaAndChatAppsBackup(backup, sources);
    // a second search of the manifest reader, as before a second scan of the same backup
    backup.AddWhatsAppDb(kWhatsAppFolder);
    backup.AddWxAccount(0, wechat_test::Folder("wxid_owner"), "wxid_owner", "Owner Name");
    ScanLibrary library;
    RecordingProgress progress;
    ASSERT_TRUE(Scan(library, backup, progress, DataTypeWxChat | DataTypeWaChat));
    EXPECT_EQ(progress.Records<WaChatRecord>(DataTypeWaChat).size(), 5u);
    EXPECT_EQ(progress.Records<WxChatRecord>(DataTypeWxChat).size(), 6u);
}

}  // namespace
