// The six simple record pages over a real scan: the repository's AddressBook and NoteStore
// of real devices and databases built the way iOS writes them, in a backup on the computer
// scanned by the scan library; then ticked records recovered into a folder, twice.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundation/language/count_text.h"
#include "foundation/language/language_text.h"
#include "foundation/text/format_arguments.h"
#include "platform/duilib/controls/label.h"
#include "scan/data_type.h"
#include "scan/result_records.h"
#include "ui/mainframe/records/record_texts.h"
#include "ui/mainframe/tests/scanned_backup.h"

namespace mainframe_test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kDeletedColor = 0xFFFF7F27;
constexpr std::uint32_t kPlainColor = 0xFF444444;

constexpr std::int64_t kT1 = 1677664800;  // 2023-03-01 10:00:00 UTC
// Apple time (seconds since 2001) of kT1 plus an offset, as SQL text.
std::string Apple(std::int64_t offset) { return std::to_string(kT1 - 978307200 + offset); }

const std::string kCallHistory =
    "CREATE TABLE ZCALLRECORD (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZANSWERED INTEGER,"
    " ZCALLTYPE INTEGER, ZDISCONNECTED_CAUSE INTEGER, ZFACE_TIME_DATA INTEGER, ZNUMBER_AVAILABILITY INTEGER,"
    " ZORIGINATED INTEGER, ZREAD INTEGER, ZDATE TIMESTAMP, ZDURATION FLOAT, ZADDRESS VARCHAR, ZDEVICE_ID VARCHAR,"
    " ZISO_COUNTRY_CODE VARCHAR, ZLOCATION VARCHAR, ZNAME VARCHAR, ZSERVICE_PROVIDER VARCHAR, ZUNIQUE_ID VARCHAR);"
    "INSERT INTO ZCALLRECORD (Z_PK, ZORIGINATED, ZDATE, ZDURATION, ZADDRESS, ZNAME, ZUNIQUE_ID) VALUES"
    " (1, 1, " + Apple(0) + ", 3725.4, '+49 30 1234567', 'Jürgen Müller', 'u1'),"
    " (2, 0, " + Apple(60) + ", 59.0, '+86 138 0013 8000', '张伟', 'u2'),"
    " (3, 0, " + Apple(120) + ", 0.0, '+971 4 555 0000', 'محمد 😀', 'u3'),"
    " (4, 1, " + Apple(180) + ", 60.0, '(919) 579-0479', NULL, 'u4');";

// Events, and the reminders that iOS kept here before iOS 13 (entity type 3).
const std::string kCalendar =
    "CREATE TABLE Calendar (ROWID INTEGER PRIMARY KEY, title TEXT);"
    "CREATE TABLE Location (ROWID INTEGER PRIMARY KEY, title TEXT);"
    "CREATE TABLE CalendarItem (ROWID INTEGER PRIMARY KEY, summary TEXT, description TEXT, start_date REAL,"
    " end_date REAL, calendar_id INTEGER, entity_type INTEGER, due_date REAL, completion_date REAL,"
    " location_id INTEGER, priority INTEGER);"
    "INSERT INTO Calendar VALUES (1, 'Zuhause');"
    "INSERT INTO Location VALUES (1, 'Café Müller, Berlin'), (2, 'دبي');"
    "INSERT INTO CalendarItem VALUES"
    " (1, 'Geburtstag von Jürgen 🎂', 'Kuchen mitbringen', " + Apple(0) + ", " + Apple(7200) + ", 1, 2, NULL, NULL, 1, 0),"
    " (2, '春节聚会', NULL, " + Apple(86400) + ", " + Apple(90000) + ", 1, 2, NULL, NULL, NULL, 0),"
    " (3, 'Milch kaufen', 'Vollmilch, 2 Liter', NULL, NULL, 1, 3, " + Apple(3600) + ", " + Apple(1800) + ", 1, 0),"
    " (4, 'اجتماع العمل', NULL, " + Apple(172800) + ", " + Apple(176400) + ", 1, 2, NULL, NULL, 2, 0),"
    " (5, '给妈妈打电话', NULL, NULL, NULL, 1, 3, NULL, NULL, NULL, 0);";

// A Reminders store of iOS 16.
const std::string kReminderStore =
    "CREATE TABLE ZREMCDBASELIST (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, ZNAME VARCHAR);"
    "CREATE TABLE ZREMCDREMINDER (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, ZCOMPLETED INTEGER, ZFLAGGED INTEGER,"
    " ZMARKEDFORDELETION INTEGER, ZLIST INTEGER, ZCOMPLETIONDATE TIMESTAMP, ZCREATIONDATE TIMESTAMP,"
    " ZDUEDATE TIMESTAMP, ZLASTMODIFIEDDATE TIMESTAMP, ZNOTES VARCHAR, ZTITLE VARCHAR);"
    "INSERT INTO ZREMCDBASELIST VALUES (1, 1, 'Erinnerungen');"
    "INSERT INTO ZREMCDREMINDER (Z_PK, ZCOMPLETED, ZMARKEDFORDELETION, ZLIST, ZDUEDATE, ZNOTES, ZTITLE) VALUES"
    " (1, 0, 0, 1, " + Apple(7200) + ", 'Belege 📎 sammeln', 'Steuererklärung abgeben'),"
    " (2, 1, 0, 1, NULL, NULL, '取快递'),"
    " (3, 0, 1, 1, " + Apple(10800) + ", NULL, 'موعد الطبيب');";

const std::string kBookmarks =
    "CREATE TABLE bookmarks (id INTEGER PRIMARY KEY, special_id INTEGER DEFAULT 0, parent INTEGER, type INTEGER,"
    " title TEXT, url TEXT COLLATE NOCASE DEFAULT '', num_children INTEGER DEFAULT 0, editable INTEGER DEFAULT 1,"
    " deletable INTEGER DEFAULT 1, hidden INTEGER DEFAULT 0, order_index INTEGER NOT NULL, external_uuid TEXT,"
    " last_modified REAL DEFAULT NULL, deleted INTEGER DEFAULT 0, extra_attributes BLOB DEFAULT NULL);"
    "INSERT INTO bookmarks (id, parent, type, title, url, order_index, deleted) VALUES"
    " (0, NULL, 1, 'Root', '', 0, 0), (1, 0, 1, 'BookmarksBar', '', 0, 0),"
    " (2, 1, 0, 'Spiegel – Nachrichten', 'https://www.spiegel.de/', 0, 0),"
    " (3, 1, 0, '百度一下，你就知道', 'https://www.baidu.com/', 1, 0),"
    " (4, 1, 0, 'الجزيرة نت', 'https://www.aljazeera.net/', 2, 1),"
    " (5, 1, 0, '🎵 Musik', 'https://music.example/ü', 3, 0);";

// The phone's records: contacts and notes of real devices, the others built.
void AddPhoneData(ComputerBackup& backup)
{
    ASSERT_TRUE(backup.AddFixture("testdata.addressBook.addressBook.josh_ios15_ffs.zip", "HomeDomain",
                                  "Library/AddressBook/"));
    ASSERT_TRUE(backup.AddFixture("testdata.notes.notes.josh_ios17_ffs.zip", "AppDomainGroup-group.com.apple.notes", ""));
    ASSERT_TRUE(backup.AddDatabase("HomeDomain", "Library/CallHistoryDB/CallHistory.storedata", kCallHistory));
    ASSERT_TRUE(backup.AddDatabase("HomeDomain", "Library/Calendar/Calendar.sqlitedb", kCalendar));
    ASSERT_TRUE(backup.AddDatabase("HomeDomain", "Library/Reminders/Container_v1/Stores/Data-local.sqlite",
                                   kReminderStore));
    ASSERT_TRUE(backup.AddDatabase("HomeDomain", "Library/Safari/Bookmarks.db", kBookmarks));
}

class record_pages_scan : public ScannedBackupTest {
protected:
    std::uint32_t RowColor(const wchar_t* list, int row, const wchar_t* control)
    {
        auto* label = dynamic_cast<CLabelUI*>(m_frame->m_pm.FindSubControlByName(List(list)->GetItemAt(row), control));
        return label != nullptr ? label->GetTextColor() : 0;
    }
    std::wstring Text(const wchar_t* name)
    {
        CControlUI* control = Find(name);
        return control != nullptr ? control->GetText() : L"(missing)";
    }
    // A click on a check box as the library sends it: the notification, then the toggle.
    void ClickBox(CControlUI* control)
    {
        auto* box = dynamic_cast<COptionUI*>(control);
        ASSERT_NE(box, nullptr);
        m_frame->m_pm.SendNotify(box, L"click");
        box->Selected(!box->IsSelected(), false);
        test::PumpPending();
    }
    void ClickRowBox(const wchar_t* list, int row)
    {
        ClickBox(m_frame->m_pm.FindSubControlByName(List(list)->GetItemAt(row), L"check"));
    }
    // Unticks every record of the pages through their select-all boxes.
    void UntickAll()
    {
        for (const wchar_t* name : {L"checkSelAll-SMS", L"checkSelAll-CallHistory", L"checkSelAll-AddressBook",
                                    L"checkSelAll-BookMark", L"checkSelAll-Reminder", L"checkSelAll-Memo",
                                    L"checkSelAll-Calendar"}) {
            auto* box = dynamic_cast<COptionUI*>(Find(name));
            ASSERT_NE(box, nullptr) << WideToUtf8(name);
            if (box->IsSelected()) ClickBox(box);
        }
        std::map<int, int> ticked;
        ASSERT_EQ(Store().CountChecked(ticked), 0);
    }
    template <class Record>
    Record* RowRecord(const wchar_t* list, int row)
    {
        return reinterpret_cast<Record*>(List(list)->GetItemAt(row)->GetTag());
    }
};

TEST_F(record_pages_scan, EachPageShowsTheScannedRecordsAndTheirDetails)
{
    ComputerBackup backup;
    AddPhoneData(backup);
    TestMainFrame& frame = OpenAndScan(backup);
    ASSERT_TRUE(frame.IsScanFinished());

    // Every page holds its records, filed under their rows' positions; the reminders came in
    // two chains (the calendar's and the Reminders store's), the second after the first.
    const struct {
        const wchar_t* list;
        std::uint32_t type;
        int rows;
    } pages[] = {{L"listAddressBook", DataTypeAddressBook, 9}, {L"listBookMark", DataTypeBookMark, 4},
                 {L"listCalendar", DataTypeCalendar, 3},       {L"listCallHistory", DataTypeCallHistory, 4},
                 {L"listMemo", DataTypeMemo, 14},              {L"listReminder", DataTypeReminder, 5}};
    for (const auto& page : pages) {
        SCOPED_TRACE(WideToUtf8(page.list));
        ASSERT_EQ(List(page.list)->GetCount(), page.rows);
        EXPECT_EQ(Store().Count(static_cast<int>(page.type)), static_cast<std::size_t>(page.rows));
        EXPECT_EQ(frame.GetResultsMask() & page.type, page.type);
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(static_cast<void*>(Store().reminderMap.at(i)), RowRecord<void>(L"listReminder", i)) << i;
    }

    const std::int64_t firstNoteTime = 705373021 + 978307200;
    const std::wstring unknown = LoadLangString(L"Unknown", L"UI");
    const struct {
        const wchar_t* list;
        int row;
        const wchar_t* control;
        std::wstring text;
        std::uint32_t color;
    } cells[] = {
        {L"listAddressBook", 0, L"Name", L"This Is DFIR Two", kPlainColor},
        {L"listAddressBook", 1, L"Name", L"Apple Inc.", kPlainColor},
        {L"listAddressBook", 6, L"Name", L"Josh Hickman", kPlainColor},
        {L"listAddressBook", 7, L"Name", L"Thom De'Fer", kPlainColor},
        {L"listBookMark", 0, L"Title", L"Spiegel – Nachrichten", kPlainColor},
        {L"listBookMark", 1, L"Title", L"百度一下，你就知道", kPlainColor},
        {L"listBookMark", 2, L"Title", L"الجزيرة نت", kDeletedColor},
        {L"listBookMark", 2, L"URL", L"https://www.aljazeera.net/", kDeletedColor},
        {L"listBookMark", 3, L"URL", L"https://music.example/ü", kPlainColor},
        {L"listCalendar", 0, L"Title", L"Geburtstag von Jürgen 🎂", kPlainColor},
        {L"listCalendar", 0, L"Time", RecordTime(kT1, kMinuteTimeFormat), kPlainColor},
        {L"listCalendar", 1, L"Title", L"春节聚会", kPlainColor},
        {L"listCalendar", 2, L"Title", L"اجتماع العمل", kPlainColor},
        {L"listCallHistory", 0, L"Name", L"Jürgen Müller", kPlainColor},
        {L"listCallHistory", 0, L"phoneNumber", L"+49 30 1234567", kPlainColor},
        {L"listCallHistory", 0, L"Date", RecordTime(kT1, kSecondTimeFormat), kPlainColor},
        {L"listCallHistory", 0, L"Type", LoadLangString(L"CallOut", L"UI"), kPlainColor},
        {L"listCallHistory", 0, L"TalkTime", CallDurationText(3725), kPlainColor},
        {L"listCallHistory", 1, L"Name", L"张伟", kPlainColor},
        {L"listCallHistory", 1, L"Type", LoadLangString(L"CallIn", L"UI"), kPlainColor},
        {L"listCallHistory", 1, L"TalkTime", CallDurationText(59), kPlainColor},
        {L"listCallHistory", 2, L"Name", L"محمد 😀", kPlainColor},
        {L"listCallHistory", 2, L"TalkTime", CallDurationText(0), kPlainColor},
        {L"listCallHistory", 3, L"Name", L"Josh Hickman", kPlainColor},  // named by the address book
        {L"listCallHistory", 3, L"phoneNumber", L"(919) 579-0479", kPlainColor},
        {L"listMemo", 0, L"Time", RecordTime(firstNoteTime, kSecondTimeFormat), kPlainColor},
        {L"listMemo", 4, L"Title", L"🔒 Secure iOS 15 Note", kPlainColor},  // locked: its title alone
        {L"listMemo", 13, L"Title", L"🔒 iOS 17 Locked Note", kPlainColor},
        {L"listMemo", 11, L"Title", L"New Note", kDeletedColor},
        // deleted, its text not recovered: what is left of it
        {L"listMemo", 12, L"Title", L"No text recovered (folder: Recently Deleted)", kDeletedColor},
        {L"listReminder", 0, L"Title", L"Milch kaufen", kPlainColor},
        {L"listReminder", 0, L"Status", ReminderStatusText(true), kPlainColor},
        {L"listReminder", 0, L"Time", RecordTime(kT1 + 3600, kMinuteTimeFormat), kPlainColor},
        {L"listReminder", 1, L"Title", L"给妈妈打电话", kPlainColor},
        {L"listReminder", 1, L"Time", L"", kPlainColor},
        {L"listReminder", 2, L"Title", L"Steuererklärung abgeben", kPlainColor},
        {L"listReminder", 2, L"Status", ReminderStatusText(false), kPlainColor},
        {L"listReminder", 3, L"Status", ReminderStatusText(true), kPlainColor},
        {L"listReminder", 4, L"Title", L"موعد الطبيب", kDeletedColor},
    };
    for (const auto& c : cells) {
        SCOPED_TRACE(WideToUtf8(c.list) + " " + std::to_string(c.row) + " " + WideToUtf8(c.control));
        EXPECT_EQ(RowText(c.list, c.row, c.control), c.text);
        EXPECT_EQ(RowColor(c.list, c.row, c.control), c.color);
    }
    const std::wstring firstTitle = RowText(L"listMemo", 0, L"Title");
    EXPECT_TRUE(firstTitle.starts_with(L"iOS 15 Note")) << WideToUtf8(firstTitle);
    EXPECT_TRUE(RecordText(RowRecord<MemoRecord>(L"listMemo", 0)->body).starts_with(firstTitle));

    // A selected row shows its record in the page's pane.
    List(L"listAddressBook")->SelectItem(0);
    EXPECT_EQ(Text(L"curNameAddressBook"), L"This Is DFIR Two");
    EXPECT_EQ(Text(L"curPhoneAddressBook"), L"(919) 888-7386");
    EXPECT_EQ(Text(L"curEmailAddressBook"), L"thisisdfirtwo@gmail.com");
    List(L"listAddressBook")->SelectItem(2);  // a picture kept on a server is not fetched
    EXPECT_EQ(Find(L"curHeadAddressBook")->GetBkImage(), L"file='../default/icon/head64.png'");
    List(L"listAddressBook")->SelectItem(6);
    EXPECT_EQ(Text(L"curPhoneAddressBook"), L"(919) 579-0479, (919) 391-2507");
    EXPECT_EQ(Text(L"curEmailAddressBook"), L"joshuahickman957@gmail.com");

    List(L"listCalendar")->SelectItem(0);
    const std::pair<const wchar_t*, std::wstring> event[] = {
        {L"curCalendarTitle", L"Geburtstag von Jürgen 🎂"},
        {L"curCalendarContent", L"Kuchen mitbringen"},
        {L"curCalendarStartTime", RecordTime(kT1, kMinuteTimeFormat)},
        {L"curCalendarEndTime", RecordTime(kT1 + 7200, kMinuteTimeFormat)},
        {L"curCalendarPos", L"Café Müller, Berlin"}};
    for (const auto& [name, text] : event) EXPECT_EQ(Text(name), text) << WideToUtf8(name);

    List(L"listReminder")->SelectItem(0);
    const std::pair<const wchar_t*, std::wstring> reminder[] = {
        {L"curReminderTitle", L"Milch kaufen"},
        {L"curReminderContent", L"Vollmilch, 2 Liter"},
        {L"curReminderStatus", ReminderStatusText(true)},
        {L"curReminderPriority", L""},
        {L"curReminderDuedate", RecordTime(kT1 + 3600, kMinuteTimeFormat)},
        {L"curReminderPos", L"Café Müller, Berlin"}};
    for (const auto& [name, text] : reminder) EXPECT_EQ(Text(name), text) << WideToUtf8(name);
    List(L"listReminder")->SelectItem(2);
    EXPECT_EQ(Text(L"curReminderContent"), L"Belege 📎 sammeln");
    EXPECT_EQ(Text(L"curReminderStatus"), ReminderStatusText(false));

    List(L"listMemo")->SelectItem(0);
    EXPECT_TRUE(Text(L"curMemoContent").starts_with(L"iOS 15 Note"));
    EXPECT_EQ(Text(L"curMemoContent"), RecordText(RowRecord<MemoRecord>(L"listMemo", 0)->body));
    List(L"listMemo")->SelectItem(4);  // locked: no body to show
    EXPECT_EQ(Text(L"curMemoContent"), L"🔒 Secure iOS 15 Note");
}

// [SECTION] Recovery of ticked records

// The recovered files of a folder by name, with their bytes.
std::map<std::string, std::string> FilesOf(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = backup_builder::ReadFile(entry.path());
    }
    return files;
}

// The rows of a table as the user's format writes it (TXT by default: no title line); a
// line break inside the quotes of a CSV field belongs to its field.
int TableLines(const std::string& table)
{
    int lines = 0;
    bool quoted = false;
    for (char c : table) {
        if (c == '"') quoted = !quoted;
        if (c == '\n' && !quoted) ++lines;
    }
    return lines;
}

// The one file whose text holds the word; empty when none or several do.
std::string TableWith(const std::map<std::string, std::string>& files, const std::string& word)
{
    std::string found;
    for (const auto& [name, text] : files) {
        if (text.find(word) == std::string::npos) continue;
        if (!found.empty()) return {};
        found = text;
    }
    return found;
}

// A type that was scanned and found nothing shows the no-records page (call history of an
// unencrypted backup of iOS 13 or later: the page that asks for an encrypted one), a type
// that was not ticked the not-scanned page; a database that was skipped is named at the end.
TEST_F(record_pages_scan, EmptyAndSkippedTypesSayWhatTheScanFound)
{
    ComputerBackup backup;
    const auto schemaOf = [](const std::string& sql) { return sql.substr(0, sql.find("INSERT")); };
    ASSERT_TRUE(
        backup.AddDatabase("HomeDomain", "Library/CallHistoryDB/CallHistory.storedata", schemaOf(kCallHistory)));
    ASSERT_TRUE(backup.AddDatabase("HomeDomain", "Library/Safari/Bookmarks.db", schemaOf(kBookmarks)));
    ASSERT_TRUE(backup.AddDatabase("HomeDomain", "Library/Calendar/Calendar.sqlitedb", kCalendar));
    // A database whose pages after the header were lost.
    backup.Add("HomeDomain", "Library/SMS/sms.db", std::string("SQLite format 3\0", 16) + std::string(8176, '\x5a'));
    LoadDeviceLibrary();
    backup.Finish();
    TestMainFrame& frame = OpenWithStore();
    static_cast<COptionUI*>(Find(L"iTunes-Recovery"))->Activate();
    test::PumpPending();
    ASSERT_EQ(List(L"listBackup")->GetCount(), 1);
    dynamic_cast<CButtonUI*>(frame.m_pm.FindSubControlByName(List(L"listBackup")->GetItemAt(0), L"btnSelectBackup"))
        ->Activate();
    test::PumpPending();
    Click(L"checkType-Calendar");
    BoxAnswerer boxes;
    Click(L"btnBackup");
    ASSERT_TRUE(PumpUntil([&] { return frame.IsScanFinished() && !boxes.Texts().empty(); }, 60));
    const std::map<int, std::wstring>& names = frame.GetDataTypeNames().names;
    EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{FormatWithArguments(
                                 LoadLangString(L"ScanTypesSkipped", L"Message"),
                                 {std::wstring_view(names.at(DataTypeSms) + L", " + names.at(DataTypeSmsAttach))})});

    const struct {
        int page;
        int shown;
    } pages[] = {
        {4, 2},   // messages: skipped, so nothing found
        {5, 3},   // call history: empty, iOS 16 without encryption
        {7, 2},   // bookmarks: empty
        {8, 8},   // reminders: found in the calendar's database, which is read for them
        {10, 1},  // calendar: records, but not ticked
        {11, 2},  // photos: none
        {19, 2},  // WhatsApp: not installed
    };
    for (const auto& p : pages) {
        frame.SelectTabPage(p.page, L"tabScanResult");
        EXPECT_EQ(Page(L"tabScanResult"), p.shown) << p.page;
    }
}

// A copy of a backup that did not finish: Manifest.db lists the calendar's database, a
// Reminders store, the voice memos' database and 52 photos, the folder holds 2 of the photos.
// The end of the scan says
// once per type how many files are missing (no type is called damaged), and the empty page
// of such a type says its files are missing; an empty type with all its files says "no data".
TEST_F(record_pages_scan, FilesTheFolderLacksAreToldOncePerTypeAndOnTheEmptyPages)
{
    ComputerBackup backup;
    ASSERT_TRUE(backup.AddDatabase("HomeDomain", "Library/Safari/Bookmarks.db",
                                   "CREATE TABLE bookmarks (id INTEGER PRIMARY KEY, parent INTEGER, type INTEGER,"
                                   " title TEXT, url TEXT, deleted INTEGER DEFAULT 0, order_index INTEGER);"));
    backup.AddUnfinishedCopy();
    LoadDeviceLibrary();
    backup.Finish();
    TestMainFrame& frame = OpenWithStore();
    BoxAnswerer boxes;
    ScanTheOnlyBackup();
    ASSERT_TRUE(PumpUntil([&] { return !boxes.Texts().empty(); }, 10));
    const std::map<int, std::wstring>& names = frame.GetDataTypeNames().names;
    const auto count = [&](std::uint32_t type, int files) {
        return FormatWithArguments(LoadCountText(L"MissingFileCount", L"Message", files),
                                   {std::wstring_view(names.at(static_cast<int>(type))), files});
    };
    const std::wstring counts =
        count(DataTypeReminder, 2) + L", " + count(DataTypeCalendar, 1) + L", " + count(DataTypePhoto, 50) + L", " +
        count(DataTypeVoice, 1);
    EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{FormatWithArguments(LoadLangString(L"MissingFiles", L"Message"),
                                                                           {std::wstring_view(counts)})});

    const struct {
        int page;
        int shown;
        bool filesMissing;
    } pages[] = {
        {7, 2, false},    // bookmarks: all there, none found
        {8, 2, true},     // reminders: the calendar's database and the store are missing
        {10, 2, true},    // calendar
        {11, 11, false},  // photos: the two that are there
        {15, 2, true},    // voice memos: only their database was listed
    };
    for (const auto& p : pages) {
        frame.SelectTabPage(p.page, L"tabScanResult");
        EXPECT_EQ(Page(L"tabScanResult"), p.shown) << p.page;
        if (p.shown != 2) continue;
        EXPECT_EQ(Shown(L"labFilesMissing"), p.filesMissing) << p.page;
        EXPECT_EQ(Shown(L"labNoRecord"), !p.filesMissing) << p.page;
    }
}

// The calendar's items as the damaged copies below hold them.
const std::string kCalendarItemTable =
    "CREATE TABLE CalendarItem (ROWID INTEGER PRIMARY KEY, summary TEXT, description TEXT, start_date REAL,"
    " end_date REAL, calendar_id INTEGER, entity_type INTEGER, due_date REAL, completion_date REAL,"
    " location_id INTEGER);";

// Damaged copies of the shapes, told in German: a sms.db of only handle and message
// and a Calendar.sqlitedb of only CalendarItem and Participant give their records and are
// named once at the end; a Bookmarks.db without its bookmarks table is damaged, on its page.
TEST_F(record_pages_scan, StoresMissingATableGiveTheirRecordsAndAreToldOnce)
{
    ComputerBackup backup;
    ASSERT_TRUE(backup.AddDatabase(
        "HomeDomain", "Library/SMS/sms.db",
        "CREATE TABLE handle (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, id TEXT NOT NULL, service TEXT);"
        "CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT, text TEXT, handle_id INTEGER,"
        " date INTEGER, is_from_me INTEGER);"
        "INSERT INTO handle VALUES (1, '+4930123456', 'SMS');"
        "INSERT INTO message VALUES (1, 'g1', 'Bis morgen', 1, " + Apple(0) + "000000000, 0);"));
    ASSERT_TRUE(backup.AddDatabase(
        "HomeDomain", "Library/Calendar/Calendar.sqlitedb",
        "CREATE TABLE Participant (ROWID INTEGER PRIMARY KEY, owner_id INTEGER, email TEXT);" + kCalendarItemTable +
        "INSERT INTO CalendarItem VALUES (1, 'Zahnarzt', NULL, " + Apple(0) + ", " + Apple(3600) +
            ", 1, 2, NULL, NULL, 1);"));
    ASSERT_TRUE(backup.AddDatabase("HomeDomain", "Library/Safari/Bookmarks.db",
                                   "CREATE TABLE folder_ancestors (folder_id INTEGER, ancestor_id INTEGER);"));
    LoadDeviceLibrary();
    backup.Finish();
    TestMainFrame& frame = OpenWithStore();
    frame.SwitchLanguage(L"menuDE");
    BoxAnswerer boxes;
    ScanTheOnlyBackup();
    ASSERT_TRUE(PumpUntil([&] { return !boxes.Texts().empty(); }, 10));
    const std::map<int, std::wstring>& names = frame.GetDataTypeNames().names;
    const auto listOf = [&](std::initializer_list<std::uint32_t> types) {
        std::wstring list;
        for (const std::uint32_t type : types) list += (list.empty() ? L"" : L", ") + names.at(static_cast<int>(type));
        return list;
    };
    const std::wstring skipped = listOf({DataTypeBookMark, DataTypeSmsAttach});
    const std::wstring partial = listOf({DataTypeSms, DataTypeReminder, DataTypeCalendar});
    // Two facts of the scan's end, in its one box.
    EXPECT_EQ(boxes.Texts(),
              (std::vector<std::wstring>{
                  FormatWithArguments(LoadLangString(L"ScanTypesSkipped", L"Message"), {std::wstring_view(skipped)}) +
                  L"\n\n" +
                  FormatWithArguments(LoadLangString(L"TablesMissing", L"Message"), {std::wstring_view(partial)})}));
    EXPECT_NE(boxes.Texts().back().find(L"Tabellen"), std::wstring::npos);

    EXPECT_EQ(Store().Count(DataTypeSms), 1u);
    EXPECT_EQ(Store().Count(DataTypeCalendar), 1u);
    frame.SelectTabPage(7, L"tabScanResult");
    EXPECT_EQ(Page(L"tabScanResult"), 2);
    EXPECT_TRUE(Shown(L"labStoreDamaged"));
    EXPECT_FALSE(Shown(L"labNoRecord"));
    EXPECT_EQ(Find(L"labStoreDamaged")->GetText(), LoadLangString(L"StoreDamaged", L"UI"));
    frame.SelectTabPage(6, L"tabScanResult");  // contacts: none, nothing damaged
    EXPECT_FALSE(Shown(L"labStoreDamaged"));
    EXPECT_TRUE(Shown(L"labNoRecord"));
    frame.SwitchLanguage(L"menuEn");
}

// A Calendar.sqlitedb of a real iOS 14 test set: one event whose entity type is NULL, no
// Calendar or Location table; here also an item of no type with only a due date. The
// calendar page shows the event, the reminders page the reminder; the end names the types
// whose tables are missing.
TEST_F(record_pages_scan, ItemsWhoseKindIsNullAreShownOnTheCalendarAndRemindersPages)
{
    ComputerBackup backup;
    ASSERT_TRUE(backup.AddDatabase("HomeDomain", "Library/Calendar/Calendar.sqlitedb",
                                   kCalendarItemTable + "INSERT INTO CalendarItem VALUES (1, 'Zahnarzt', NULL, " +
                                       Apple(0) + ", " + Apple(3600) + ", 1, NULL, NULL, NULL, NULL), (2, "
                                       "'Rezept abholen', NULL, NULL, NULL, 1, NULL, " + Apple(7200) +
                                       ", NULL, NULL);"));
    LoadDeviceLibrary();
    backup.Finish();
    TestMainFrame& frame = OpenWithStore();
    BoxAnswerer boxes;
    ScanTheOnlyBackup();
    ASSERT_TRUE(PumpUntil([&] { return frame.IsScanFinished() && !boxes.Texts().empty(); }, 60));
    const std::map<int, std::wstring>& names = frame.GetDataTypeNames().names;
    const std::wstring partial = names.at(DataTypeReminder) + L", " + names.at(DataTypeCalendar);
    EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{FormatWithArguments(LoadLangString(L"TablesMissing", L"Message"),
                                                                           {std::wstring_view(partial)})});

    frame.SelectTabPage(10, L"tabScanResult");
    EXPECT_EQ(Page(L"tabScanResult"), 10);
    ASSERT_EQ(List(L"listCalendar")->GetCount(), 1);
    EXPECT_EQ(RowText(L"listCalendar", 0, L"Title"), L"Zahnarzt");
    EXPECT_EQ(RowText(L"listCalendar", 0, L"Time"), RecordTime(kT1, kMinuteTimeFormat));
    List(L"listCalendar")->SelectItem(0);
    EXPECT_EQ(Text(L"curCalendarEndTime"), RecordTime(kT1 + 3600, kMinuteTimeFormat));

    frame.SelectTabPage(8, L"tabScanResult");
    EXPECT_EQ(Page(L"tabScanResult"), 8);
    ASSERT_EQ(List(L"listReminder")->GetCount(), 1);
    EXPECT_EQ(RowText(L"listReminder", 0, L"Title"), L"Rezept abholen");
    EXPECT_EQ(RowText(L"listReminder", 0, L"Time"), RecordTime(kT1 + 7200, kMinuteTimeFormat));
    EXPECT_EQ(RowText(L"listReminder", 0, L"Status"), ReminderStatusText(false));
}

TEST_F(record_pages_scan, TickedContactsAndNotesAreRecoveredAndASecondRecoveryAddsItsTablesBesideTheFirst)
{
    ComputerBackup backup;
    AddPhoneData(backup);
    TestMainFrame& frame = OpenAndScan(backup);
    ASSERT_TRUE(frame.IsScanFinished());
    UntickAll();
    for (int row : {1, 6, 7}) ClickRowBox(L"listAddressBook", row);  // Apple Inc., Josh Hickman, Thom De'Fer
    for (int row : {1, 3}) ClickRowBox(L"listMemo", row);            // My First Note, iOS 16 Note
    std::map<int, int> ticked;
    ASSERT_EQ(Store().CountChecked(ticked), 2);
    EXPECT_EQ(ticked, (std::map<int, int>{{DataTypeAddressBook, 3}, {DataTypeMemo, 2}}));

    ScopedTempFolder target;
    frame.nextFolder = Utf8ToWide(target.Path());
    const std::string folderName = WideToUtf8(LoadLangString(L"RecoverFile", L"UI"));
    {
        BoxAnswerer finalQuestion(L"btnClose");
        Click(L"btnRecovery");
        EXPECT_EQ(finalQuestion.Texts().size(), 1u);
    }
    const fs::path first = fs::path(target.Path()) / folderName;
    const std::map<std::string, std::string> firstFiles = FilesOf(first);
    ASSERT_EQ(firstFiles.size(), 2u);  // one table of each type
    const std::string contacts = TableWith(firstFiles, "Josh Hickman");
    for (const char* name : {"Apple Inc.", "Thom De'Fer"}) EXPECT_NE(contacts.find(name), std::string::npos) << name;
    for (const char* name : {"DFIR", "Liz"}) EXPECT_EQ(contacts.find(name), std::string::npos) << name;
    EXPECT_EQ(TableLines(contacts), 3) << contacts;
    const std::string notes = TableWith(firstFiles, "My First Note");
    EXPECT_NE(notes.find("iOS 16 Note"), std::string::npos);
    for (const char* title : {"iOS 15 Note", "iOS 14 Note", "iOS 17 Note"}) {
        EXPECT_EQ(notes.find(title), std::string::npos) << title;
    }
    EXPECT_EQ(TableLines(notes), 2) << notes;

    // Another choice into the same folder: its contacts table replaces the first one, the
    // first recovery's notes stay beside it.
    ClickRowBox(L"listAddressBook", 1);
    ClickRowBox(L"listAddressBook", 4);  // Liz
    for (int row : {1, 3}) ClickRowBox(L"listMemo", row);
    {
        BoxAnswerer finalQuestion(L"btnClose");
        Click(L"btnRecovery");
        EXPECT_EQ(finalQuestion.Texts().size(), 1u);
    }
    const std::map<std::string, std::string> secondFiles = FilesOf(first);
    ASSERT_EQ(secondFiles.size(), 2u);
    EXPECT_EQ(TableWith(secondFiles, "My First Note"), notes);
    const std::string again = TableWith(secondFiles, "Josh Hickman");
    for (const char* name : {"Josh Hickman", "Thom De'Fer", "Liz"}) EXPECT_NE(again.find(name), std::string::npos) << name;
    EXPECT_EQ(again.find("Apple Inc."), std::string::npos);
    EXPECT_EQ(TableLines(again), 3) << again;
    EXPECT_EQ(std::distance(fs::directory_iterator(target.Path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace mainframe_test
