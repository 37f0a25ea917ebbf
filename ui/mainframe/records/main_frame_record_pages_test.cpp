// The six simple record pages (contacts, bookmarks, calendar, call history, notes,
// reminders): their column texts, colours, ticks and store indices across chains, the
// visibility after a search or the deleted-only filter, and their detail panes.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>

#include "foundation/language/language_text.h"
#include "platform/duilib/controls/label.h"
#include "platform/duilib/controls/list.h"
#include "scan/data_type.h"
#include "ui/mainframe/records/record_texts.h"
#include "ui/mainframe/tests/main_frame_fixture.h"

// Records are written with the fields a case needs; the others stay zero, as the scan
// library leaves them.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace mainframe_test {
namespace {

// Expected text colours of a row's labels: the first for a record whose deleted flag is set, the
// second for any other row; EachPageShowsItsColumnsInTheRecordsColour compares them with each
// label's GetTextColor.
constexpr std::uint32_t kDeletedColor = 0xFFFF7F27;
constexpr std::uint32_t kPlainColor = 0xFF444444;

// Fixture for the record-page tests; its helpers read rows and panes of the frame that
// MainFrameTest opens. When a named column or pane control is absent, they return a value no
// expectation uses, so the test fails at that cell instead of crashing.
class record_pages : public MainFrameTest {
protected:
    // Null when no control has the name or the control is not a list; the row helpers below call
    // through it unchecked, so their list names must exist.
    CListUI* List(const wchar_t* name) { return dynamic_cast<CListUI*>(Find(name)); }
    // Looks the column up among the row's descendants; "(missing)" never equals an expected cell
    // text, so an absent column shows up in the failure message.
    std::wstring RowText(const wchar_t* list, int row, const wchar_t* control)
    {
        CControlUI* found = m_frame->m_pm.FindSubControlByName(List(list)->GetItemAt(row), control);
        return found != nullptr ? found->GetText() : L"(missing)";
    }
    // 0 matches neither kDeletedColor nor kPlainColor, so a missing or non-label column fails the
    // colour check.
    std::uint32_t RowColor(const wchar_t* list, int row, const wchar_t* control)
    {
        auto* label = dynamic_cast<CLabelUI*>(m_frame->m_pm.FindSubControlByName(List(list)->GetItemAt(row), control));
        return label != nullptr ? label->GetTextColor() : 0;
    }
    // A row's tick is the option box named "check" inside the row; a row without one reads as not
    // ticked.
    bool RowTicked(const wchar_t* list, int row)
    {
        auto* box = dynamic_cast<COptionUI*>(m_frame->m_pm.FindSubControlByName(List(list)->GetItemAt(row), L"check"));
        return box != nullptr && box->IsSelected();
    }
    // Reads a control found by its name in the whole window, as the detail panes are, not inside a
    // row.
    std::wstring Text(const wchar_t* name)
    {
        CControlUI* control = Find(name);
        return control != nullptr ? control->GetText() : L"(missing)";
    }
    // Casts without a check: the name must belong to an existing option box, as the select-all
    // boxes do.
    void SetChecked(const wchar_t* name, bool checked) { dynamic_cast<COptionUI*>(Find(name))->Selected(checked, false); }
};

// The UtcTime guard lives to the end of the test, and the expected dates are UTC: 1700000000 s is
// 2023/11/14 22:13:20. Durations are never folded into hours: 3725 s is 62 min 5 s. Zero and
// negative durations read as not connected. For 1 << 40 s the minutes stop at 2147483647 while the
// seconds stay the true remainder: 1099511627776 = 18325193796 × 60 + 16.
TEST_F(record_pages, CallDurationsTimesPrioritiesAndStatesReadAsTheUserExpects)
{
    const UtcTime utc;
    const struct {
        std::int64_t seconds;
        const wchar_t* text;
    } durations[] = {{59, L"59 s"}, {60, L"1 min 0 s"}, {3725, L"62 min 5 s"}, {0, L"Call not connected"},
                     {-1, L"Call not connected"}, {std::int64_t{1} << 40, L"2147483647 min 16 s"}};
    for (const auto& d : durations) EXPECT_EQ(CallDurationText(d.seconds), d.text) << d.seconds;

    // A time of 0 or below gives empty text; the format picks seconds or minutes, so time 1 reads
    // 00:00:01 or 00:00.
    const struct {
        std::int64_t time;
        const char* format;
        const wchar_t* text;
    } times[] = {{0, kSecondTimeFormat, L""},
                 {-1, kSecondTimeFormat, L""},
                 {1, kSecondTimeFormat, L"1970/01/01 00:00:01"},
                 {1, kMinuteTimeFormat, L"1970/01/01 00:00"},
                 {1700000000, kMinuteTimeFormat, L"2023/11/14 22:13"}};
    for (const auto& t : times) EXPECT_EQ(RecordTime(t.time, t.format), t.text) << t.time << " " << t.format;
    // a message's, call's or note's time that could not be read
    EXPECT_EQ(RecordTimeOrUnknown(0, kSecondTimeFormat), L"time unknown");
    EXPECT_EQ(RecordTimeOrUnknown(-1, kSecondTimeFormat), L"time unknown");
    EXPECT_EQ(RecordTimeOrUnknown(1, kSecondTimeFormat), L"1970/01/01 00:00:01");

    // Only priorities 1, 5 and 9 have a name; 0, 3 and -1 give empty text.
    const struct {
        std::int32_t priority;
        const wchar_t* text;
    } priorities[] = {{1, L"High"}, {5, L"Medium"}, {9, L"Low"}, {0, L""}, {3, L""}, {-1, L""}};
    for (const auto& p : priorities) EXPECT_EQ(ReminderPriorityText(p.priority), p.text) << p.priority;
    EXPECT_EQ(ReminderStatusText(true), L"Completed");
    EXPECT_EQ(ReminderStatusText(false), L"Not completed");
    // A null name and an empty one both read "Unknown".
    EXPECT_EQ(RecordNameOrUnknown(nullptr), L"Unknown");
    EXPECT_EQ(RecordNameOrUnknown(""), L"Unknown");
    // Each line feed becomes one space, a trailing one too; nothing is trimmed.
    EXPECT_EQ(OnOneLine(L"Hauptstraße 5\nBerlin\n"), L"Hauptstraße 5 Berlin ");
}

// NoteTitle keeps at most the given count of UTF-16 units. An emoji takes two units, so one at
// units 14-15 fits and one at 15-16 is left out whole, giving a 14-unit title. A leading byte
// order mark is dropped and not counted, a line feed is kept, an invalid byte becomes U+FFFD, and
// a null or empty body gives empty text.
TEST_F(record_pages, ANoteTitleIsItsFirstUnitsWithoutHalfACharacter)
{
    const struct {
        const char* body;
        const wchar_t* title;
    } cases[] = {
        {"Shopping list", L"Shopping list"},                                   // 13: whole
        {"Meeting with Anna at 10", L"Meeting with An"},                      // 23: cut at 15
        {"\nSecond line here, longer", L"\nSecond line he"},                  // a leading line feed stays
        {"Thirteen char\xF0\x9F\x98\x80 more", L"Thirteen char\U0001F600"},   // emoji at units 14-15
        {"Fourteen chars\xF0\x9F\x98\x80 more", L"Fourteen chars"},            // emoji at 15-16: left out
        {"\xEF\xBB\xBF" "Byte order mark first", L"Byte order mark"},         // the mark is not counted
        {"\xE5\xBC\xA0\xE4\xBC\x9F\xE7\x9A\x84\xE8\xAE\xB0\xE4\xBA\x8B\xE6\x9C\xAC\xE5\x86\x85\xE5\xAE\xB9"
         "\xE5\xBE\x88\xE5\xA4\x9A\xE5\xBE\x88\xE5\xA4\x9A\xE5\xBE\x88\xE5\xA4\x9A\xE5\xBE\x88\xE5\xA4\x9A",
         L"张伟的记事本内容很多很多很多很"},
        {"bad \xFF byte", L"bad \uFFFD byte"},
        {"", L""},
        {nullptr, L""},
    };
    // Every case cuts at 15 units; the Chinese body has 16 characters, so its last one is dropped.
    for (const auto& c : cases) EXPECT_EQ(NoteTitle(c.body, 15), c.title) << (c.body != nullptr ? c.body : "(null)");
}

// Titles are cut once, when rows are added, to NoteTitleUnits, which divides the wider of the work
// area and the window by the narrowest glyph width. The work area is pinned to 1920 × 1080 so that
// one cut must fill the column at both window widths.
TEST_F(record_pages, ANoteFillsItsContentColumnHoweverWideTheWindowGets)
{
    // the screen the window may grow to
    const RECT screen = CWindowWnd::GetWorkArea();
    CWindowWnd::SetWorkArea(RECT{0, 0, 1920, 1080});
    TestMainFrame& frame = Open();
    // Only the memo type counts as delivered, so the memo page is the one that shows its list.
    MainFrameProbe::SetResultsMask(frame, DataTypeMemo);
    m_log->records[DataTypeMemo] = 1;  // the page shows its records only when the store holds some
    frame.SelectTabPage(1, L"tabMain");
    // Page 4 + 5 is page 9, the page SearchTypeOfPage maps to DataTypeMemo.
    frame.SelectTabPage(4 + 5, L"tabScanResult");
    // Bodies far longer than any column: 40 repeats of a 46-character Latin line and 600 CJK
    // characters, one after a line feed, and one starting with a surrogate pair.
    std::string latin, cjk;
    for (int i = 0; i < 40; ++i) latin += "Einkaufsliste für Samstag: Brot, Milch, Eier. ";
    for (int i = 0; i < 300; ++i) cjk += "\xE5\xBC\xA0\xE4\xBC\x9F";  // 张伟
    const std::string afterLineFeed = "\n" + latin;
    const char* bodies[] = {"Shopping list", latin.c_str(), cjk.c_str(), afterLineFeed.c_str(),
                            "\xF0\x9F\x94\x92 My Secret Note"};
    MemoRecord notes[std::size(bodies)]{};
    // Chains the notes as the scan library would, each next pointing at the following record.
    for (std::size_t i = 0; i < std::size(bodies); ++i) {
        notes[i].body = bodies[i];
        if (i > 0) notes[i - 1].next = &notes[i];
    }
    frame.AddMemoRecords(notes);
    // Resizing adds no rows: the titles cut at 900 must still cover the column at 1920.
    for (const int width : {900, 1920}) {
        frame.SetWindowPos(0, 0, width, 720, SWP_NOMOVE);
        test::PumpPending();
        const RECT header = Find(L"columnTitleMemo1")->GetPos();
        // ScaleBack turns the header's pixels into unscaled units, the units NoteTitleUnits works
        // in.
        const int column = frame.m_pm.GetDPIObj()->ScaleBack(header.right - header.left);
        ASSERT_GT(column, 0);
        for (std::size_t i = 0; i < std::size(bodies); ++i) {
            SCOPED_TRACE(std::to_string(width) + " " + std::to_string(i));
            CControlUI* row = List(L"listMemo")->GetItemAt(static_cast<int>(i));
            auto* label = dynamic_cast<CLabelUI*>(frame.m_pm.FindSubControlByName(row, L"Title"));
            ASSERT_NE(label, nullptr);
            const std::wstring body = Utf8ToWide(bodies[i]);
            const std::wstring title = label->GetText();
            // A title is always the body's start; a cut never adds or changes characters.
            EXPECT_TRUE(body.starts_with(title));
            // the whole note, or more than the column shows: the label ends it with an ellipsis
            if (title != body) {
                // A cut title must measure at least the column's width, so the label runs to its
                // ellipsis and never ends short with blank space.
                EXPECT_GE(frame.m_pm.GetTextMeasurer().MeasureText(title, *frame.m_pm.GetFont(label->GetFont())).cx,
                          column);
                EXPECT_NE(label->GetTextStyle() & DT_END_ELLIPSIS, 0u);
            }
        }
    }
    // A short body stays whole, and a leading emoji is kept intact.
    EXPECT_EQ(RowText(L"listMemo", 0, L"Title"), L"Shopping list");
    EXPECT_EQ(RowText(L"listMemo", 4, L"Title"), L"🔒 My Secret Note");
    // Puts back the work area the test found, for the tests that follow.
    CWindowWnd::SetWorkArea(screen);
}

// Fills all six pages at once and checks each column's text and colour. A reminder's due time of 0
// reads empty, while a note's or call's time of 0 reads "time unknown"; calls show seconds,
// calendar and reminder rows show minutes.
TEST_F(record_pages, EachPageShowsItsColumnsInTheRecordsColour)
{
    const UtcTime utc;
    TestMainFrame& frame = Open();
    AddressBookRecord contacts[2]{};
    contacts[0] = {.deleted = 0, .phone = "+49 30 1234567", .name = "Jürgen Müller", .email = "j@example.de"};
    contacts[1] = {.deleted = 1, .phone = "+86 10 5555", .name = "", .email = nullptr};
    contacts[0].next = &contacts[1];
    BookMarkRecord bookmark{.deleted = 1, .title = "مرحبا بالعالم", .url = "https://example.org/ü"};
    CalendarRecord event{.title = "Geburtstag 🎂", .startTime = 1700000000, .endTime = 1700003600};
    CallHistoryRecord calls[2]{};
    calls[0] = {.deleted = 0, .outgoing = 1, .number = "+971 4 555", .name = "محمد", .time = 1, .duration = 3725};
    calls[1] = {.deleted = 1, .outgoing = 0, .number = "10086", .name = nullptr, .time = 0, .duration = 59};
    calls[0].next = &calls[1];
    MemoRecord notes[2]{};
    notes[0] = {.body = "Einkaufsliste für Samstag: Brot", .time = 1700000000};
    notes[1] = {.deleted = 1, .body = "a note whose dates were written over", .time = 0};
    notes[0].next = &notes[1];
    // a reminder has a due date only when one was set: none is no fault
    ReminderRecord reminders[2]{};
    reminders[0] = {.title = "Call 张伟", .completed = 1, .dueTime = 1700000000};
    reminders[1] = {.title = "Some day", .dueTime = 0};
    reminders[0].next = &reminders[1];

    frame.AddAddressBookRecords(contacts);
    frame.AddBookMarkRecords(&bookmark);
    frame.AddCalendarRecords(&event);
    frame.AddCallHistoryRecords(calls);
    frame.AddMemoRecords(notes);
    frame.AddReminderRecords(reminders);

    const struct {
        const wchar_t* list;
        int row;
        const wchar_t* control;
        const wchar_t* text;
        std::uint32_t color;
    } cells[] = {
        {L"listAddressBook", 0, L"Name", L"Jürgen Müller", kPlainColor},
        {L"listAddressBook", 1, L"Name", L"Unknown", kDeletedColor},
        {L"listBookMark", 0, L"Title", L"مرحبا بالعالم", kDeletedColor},
        {L"listBookMark", 0, L"URL", L"https://example.org/ü", kDeletedColor},
        {L"listCalendar", 0, L"Title", L"Geburtstag 🎂", kPlainColor},
        {L"listCalendar", 0, L"Time", L"2023/11/14 22:13", kPlainColor},
        {L"listCallHistory", 0, L"Name", L"محمد", kPlainColor},
        {L"listCallHistory", 0, L"phoneNumber", L"+971 4 555", kPlainColor},
        {L"listCallHistory", 0, L"Date", L"1970/01/01 00:00:01", kPlainColor},
        {L"listCallHistory", 0, L"Type", L"Outgoing", kPlainColor},
        {L"listCallHistory", 0, L"TalkTime", L"62 min 5 s", kPlainColor},
        {L"listCallHistory", 1, L"Name", L"Unknown", kDeletedColor},
        {L"listCallHistory", 1, L"phoneNumber", L"10086", kDeletedColor},
        {L"listCallHistory", 1, L"Date", L"time unknown", kDeletedColor},
        {L"listCallHistory", 1, L"Type", L"Incoming", kDeletedColor},
        {L"listCallHistory", 1, L"TalkTime", L"59 s", kDeletedColor},
        {L"listMemo", 0, L"Title", L"Einkaufsliste für Samstag: Brot", kPlainColor},
        {L"listMemo", 0, L"Time", L"2023/11/14 22:13:20", kPlainColor},
        {L"listMemo", 1, L"Time", L"time unknown", kDeletedColor},
        {L"listReminder", 0, L"Title", L"Call 张伟", kPlainColor},
        {L"listReminder", 0, L"Time", L"2023/11/14 22:13", kPlainColor},
        {L"listReminder", 0, L"Status", L"Completed", kPlainColor},
        {L"listReminder", 1, L"Time", L"", kPlainColor},
    };
    // ASSERT_LT keeps GetItemAt within the rows the list actually holds.
    for (const auto& c : cells) {
        SCOPED_TRACE(WideToUtf8(c.list) + " " + std::to_string(c.row) + " " + WideToUtf8(c.control));
        ASSERT_NE(List(c.list), nullptr);
        ASSERT_LT(c.row, List(c.list)->GetCount());
        EXPECT_EQ(RowText(c.list, c.row, c.control), c.text);
        EXPECT_EQ(RowColor(c.list, c.row, c.control), c.color);
    }
    // Each row carries its record; the check box is the row's fourth ancestor's descendant.
    CControlUI* row = List(L"listCallHistory")->GetItemAt(1);
    // A row's tag holds the address of the record it was built from.
    EXPECT_EQ(row->GetTag(), reinterpret_cast<UINT_PTR>(&calls[1]));
    CControlUI* box = frame.m_pm.FindSubControlByName(row, L"check");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetParent()->GetParent()->GetParent()->GetParent(), row);
}

// Each row takes the select-all box's state at the moment its chain is added, and that state is
// written into the record's checked field over whatever the library left there.
TEST_F(record_pages, RowsTakeTheSelectAllStateAndEveryChainIsFiledAfterTheLast)
{
    TestMainFrame& frame = Open();
    CalendarRecord first[2]{};
    first[0].title = "A";
    first[1].title = "B";
    first[0].next = &first[1];
    first[1].checked = 1;  // whatever the library left there is overwritten
    CalendarRecord second{.title = "C"};

    SetChecked(L"checkSelAll-Calendar", true);
    frame.AddCalendarRecords(first);
    SetChecked(L"checkSelAll-Calendar", false);
    frame.AddCalendarRecords(&second);

    ASSERT_EQ(List(L"listCalendar")->GetCount(), 3);
    EXPECT_TRUE(RowTicked(L"listCalendar", 0));
    EXPECT_TRUE(RowTicked(L"listCalendar", 1));
    EXPECT_FALSE(RowTicked(L"listCalendar", 2));
    EXPECT_EQ(first[0].checked, 1);
    EXPECT_EQ(first[1].checked, 1);
    EXPECT_EQ(second.checked, 0);
    // A second chain goes on from the first: a row's position is its record's index.
    const std::map<int, void*> filed{{0, &first[0]}, {1, &first[1]}, {2, &second}};
    // Indices go on across chains: the first chain files 0 and 1, the second 2.
    EXPECT_EQ(m_log->filed[DataTypeCalendar], filed);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(List(L"listCalendar")->GetItemAt(i)->GetTag(), reinterpret_cast<UINT_PTR>(filed.at(i)));

    SetChecked(L"checkSelAll-Calendar", true);
    // A null chain adds no rows and files nothing, even with select-all ticked.
    frame.AddCalendarRecords(nullptr);
    EXPECT_EQ(List(L"listCalendar")->GetCount(), 3);
    EXPECT_EQ(m_log->filed[DataTypeCalendar].size(), 3u);
}

// Removing the page's select-all box leaves AddRecordChain with no tick state to take; no row is
// added and nothing is filed.
TEST_F(record_pages, WithoutItsSelectAllBoxAPageAddsNothing)
{
    TestMainFrame& frame = Open();
    CControlUI* box = Find(L"checkSelAll-BookMark");
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(dynamic_cast<CContainerUI*>(box->GetParent())->Remove(box));
    BookMarkRecord bookmark{.title = "t", .url = "u"};
    frame.AddBookMarkRecords(&bookmark);
    EXPECT_EQ(List(L"listBookMark")->GetCount(), 0);
    EXPECT_TRUE(m_log->filed[DataTypeBookMark].empty());
}

// hidden stands for a record the search left out and deleted for the deleted-only filter; a row
// shows when neither excludes it.
TEST_F(record_pages, RowsFollowTheSearchAndTheDeletedOnlyFilter)
{
    TestMainFrame& frame = Open();
    MemoRecord notes[3]{};
    notes[0].body = "kept";
    notes[1].body = "deleted";
    notes[1].deleted = 1;
    notes[2].body = "hidden by the search";
    notes[2].hidden = 1;
    notes[0].next = &notes[1];
    notes[1].next = &notes[2];
    frame.AddMemoRecords(notes);
    auto shown = [&] {
        std::vector<bool> visible;
        for (int i = 0; i < List(L"listMemo")->GetCount(); ++i) visible.push_back(List(L"listMemo")->GetItemAt(i)->IsSelfVisible());
        return visible;
    };
    EXPECT_EQ(shown(), (std::vector<bool>{true, true, false}));

    // Not refreshed while the scan has delivered nothing of the type.
    MainFrameProbe::SetDeletedOnly(frame, true);
    frame.RefreshMemoList();
    EXPECT_EQ(shown(), (std::vector<bool>{true, true, false}));

    MainFrameProbe::SetResultsMask(frame, DataTypeMemo);
    frame.RefreshMemoList();
    // With the filter on, only the deleted, not hidden note shows.
    EXPECT_EQ(shown(), (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(Shown(L"LayoutMemo"));
    EXPECT_FALSE(Shown(L"LayoutMemo_EmptyText"));

    notes[1].hidden = 1;
    notes[2].hidden = 0;
    // Once no row shows, the list layout hides and the empty-page text takes its place.
    frame.RefreshMemoList();
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, false}));
    EXPECT_FALSE(Shown(L"LayoutMemo"));
    EXPECT_TRUE(Shown(L"LayoutMemo_EmptyText"));

    MainFrameProbe::SetDeletedOnly(frame, false);
    frame.RefreshMemoList();
    // Without the filter, visibility follows hidden alone: notes 0 and 2 show.
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(Shown(L"LayoutMemo"));
    EXPECT_FALSE(Shown(L"LayoutMemo_EmptyText"));

    // New rows follow the filter too.
    MainFrameProbe::SetDeletedOnly(frame, true);
    // A note added while the filter is on and not deleted starts hidden.
    MemoRecord later{.deleted = 0, .body = "later"};
    frame.AddMemoRecords(&later);
    EXPECT_FALSE(List(L"listMemo")->GetItemAt(3)->IsSelfVisible());
}

// Each pane shows the record handed to it; a refresh with no selected row empties the pane. A null
// contact name reads "Unknown", and a calendar end time of 0 reads empty.
TEST_F(record_pages, DetailPanesShowTheRecordAndEmptyWithoutASelectedRow)
{
    const UtcTime utc;
    TestMainFrame& frame = Open();
    MainFrameProbe::SetResultsMask(frame, DataTypeAddressBook | DataTypeCalendar | DataTypeMemo | DataTypeReminder);

    AddressBookRecord contact{.phone = "+49 30 1234567, +49 170 000", .name = nullptr, .email = "m@example.de",
                              .headUrl = "/nonexistent/head.jpg"};
    frame.AddAddressBookRecords(&contact);
    frame.ShowAddressBookDetail(&contact);
    EXPECT_EQ(Text(L"curNameAddressBook"), L"Unknown");
    EXPECT_EQ(Text(L"curPhoneAddressBook"), L"+49 30 1234567, +49 170 000");
    EXPECT_EQ(Text(L"curEmailAddressBook"), L"m@example.de");
    // A null record leaves the pane as it was.
    frame.ShowAddressBookDetail(nullptr);
    EXPECT_EQ(Text(L"curNameAddressBook"), L"Unknown");
    frame.RefreshAddressBookList();
    for (const wchar_t* name : {L"curNameAddressBook", L"curPhoneAddressBook", L"curEmailAddressBook"}) {
        EXPECT_EQ(Text(name), L"") << WideToUtf8(name);
    }
    // Emptying the contact pane also puts back the default head picture.
    EXPECT_EQ(Find(L"curHeadAddressBook")->GetBkImage(), L"file='../default/icon/head64.png'");

    CalendarRecord event{.title = "Arzttermin", .notes = "Karte mitnehmen", .location = "Praxis Dr. Öz",
                         .startTime = 1700000000, .endTime = 0};
    frame.AddCalendarRecords(&event);
    frame.ShowCalendarDetail(&event);
    const std::pair<const wchar_t*, const wchar_t*> calendar[] = {
        {L"curCalendarTitle", L"Arzttermin"},       {L"curCalendarContent", L"Karte mitnehmen"},
        {L"curCalendarStartTime", L"2023/11/14 22:13"}, {L"curCalendarEndTime", L""},
        {L"curCalendarPos", L"Praxis Dr. Öz"}};
    for (const auto& [name, text] : calendar) EXPECT_EQ(Text(name), text) << WideToUtf8(name);
    frame.RefreshCalendarList();
    for (const auto& [name, text] : calendar) EXPECT_EQ(Text(name), L"") << WideToUtf8(name);

    // The pane's location passes through OnOneLine, so its line feed becomes a space, while the
    // notes keep theirs.
    ReminderRecord reminder{.title = "Pay rent", .notes = "Transfer\nbefore noon", .location = "Bank\nMain St",
                            .priority = 5, .completed = 0, .dueTime = 1700000000};
    frame.AddReminderRecords(&reminder);
    frame.ShowReminderDetail(&reminder);
    const std::pair<const wchar_t*, const wchar_t*> reminderPane[] = {
        {L"curReminderTitle", L"Pay rent"},         {L"curReminderContent", L"Transfer\nbefore noon"},
        {L"curReminderStatus", L"Not completed"},   {L"curReminderPriority", L"Medium"},
        {L"curReminderDuedate", L"2023/11/14 22:13"}, {L"curReminderPos", L"Bank Main St"}};
    for (const auto& [name, text] : reminderPane) EXPECT_EQ(Text(name), text) << WideToUtf8(name);
    frame.RefreshReminderList();
    for (const auto& [name, text] : reminderPane) EXPECT_EQ(Text(name), L"") << WideToUtf8(name);

    // A selected note's pane stays while its row shows; a search that hides the row empties
    // the pane and takes the selection away.
    MemoRecord note{.body = "Ein langer Text mit 24 Z", .time = 0};
    frame.AddMemoRecords(&note);
    EXPECT_EQ(RowText(L"listMemo", 0, L"Title"), L"Ein langer Text mit 24 Z");
    EXPECT_EQ(RowText(L"listMemo", 0, L"Time"), L"time unknown");
    List(L"listMemo")->SelectItem(0);
    frame.ShowMemoDetail(&note);
    EXPECT_EQ(Text(L"curMemoContent"), L"Ein langer Text mit 24 Z");
    frame.RefreshMemoList();
    // The selected row still shows, so the refresh keeps the pane's text.
    EXPECT_EQ(Text(L"curMemoContent"), L"Ein langer Text mit 24 Z");
    note.hidden = 1;
    frame.RefreshMemoList();
    // The hidden selected row counts as no selection: RefreshMemoList empties the pane and the
    // list drops its selection.
    EXPECT_EQ(Text(L"curMemoContent"), L"");
    EXPECT_EQ(List(L"listMemo")->GetCurSel(), -1);
}

// Switching the language retexts the rows already added: RetextNotePages looks the status texts up
// again through a new ReminderStates.
TEST_F(record_pages, AReminderRowsStatusFollowsTheLanguage)
{
    TestMainFrame& frame = Open();
    ReminderRecord reminders[2]{};
    reminders[0].title = "done";
    reminders[0].completed = 1;
    reminders[1].title = "open";
    reminders[0].next = &reminders[1];
    frame.AddReminderRecords(reminders);
    frame.SwitchLanguage(L"menuDE");
    // Checks that the switch took effect before the texts are compared.
    ASSERT_EQ(LanguageId, 1141);
    EXPECT_EQ(RowText(L"listReminder", 0, L"Status"), L"Erledigt");
    EXPECT_EQ(RowText(L"listReminder", 1, L"Status"), L"Nicht erledigt");
    // Back to English, the language the other tests expect.
    frame.SwitchLanguage(L"menuEn");
}

// A deleted note none of whose text was recovered shows its date and folder and says that
// no text was recovered, in its row and its pane, in the language shown; a note that is
// not deleted and empty stays as it is.
TEST_F(record_pages, ADeletedNoteWithoutTextSaysSoWithItsDateAndFolder)
{
    const UtcTime utc;
    TestMainFrame& frame = Open();
    MemoRecord notes[3]{};
    // A deleted note with an empty or null body counts as without text: with a folder its line
    // names it, without one it gives none. A note that is not deleted keeps its empty title.
    notes[0] = {.deleted = 1, .body = "", .time = 1700000000, .folder = "Zuletzt gelöscht"};
    notes[1] = {.deleted = 1, .body = nullptr, .time = 0, .folder = nullptr};
    notes[2] = {.deleted = 0, .body = "", .time = 1700000000, .folder = "Notes"};
    notes[0].next = &notes[1];
    notes[1].next = &notes[2];
    frame.AddMemoRecords(notes);
    const struct {
        const wchar_t* menu;
        std::wstring titles[3];
        const wchar_t* undated;
    } languages[] = {
        {L"menuEn", {L"No text recovered (folder: Zuletzt gelöscht)", L"No text recovered", L""}, L"time unknown"},
        {L"menuDE",
         {L"Kein Text wiederhergestellt (Ordner: Zuletzt gelöscht)", L"Kein Text wiederhergestellt", L""},
         L"Zeit unbekannt"},
    };
    for (const auto& language : languages) {
        SCOPED_TRACE(WideToUtf8(language.menu));
        frame.SwitchLanguage(language.menu);
        for (int row = 0; row < 3; ++row) EXPECT_EQ(RowText(L"listMemo", row, L"Title"), language.titles[row]) << row;
        EXPECT_EQ(RowText(L"listMemo", 0, L"Time"), L"2023/11/14 22:13:20");
        // The unknown-time text is taken from the language shown too.
        EXPECT_EQ(RowText(L"listMemo", 1, L"Time"), language.undated);
        // The pane uses the same line as the row for a deleted note without text.
        frame.ShowMemoDetail(&notes[0]);
        EXPECT_EQ(Text(L"curMemoContent"), language.titles[0]);
    }
    frame.SwitchLanguage(L"menuEn");
}

}  // namespace
}  // namespace mainframe_test
