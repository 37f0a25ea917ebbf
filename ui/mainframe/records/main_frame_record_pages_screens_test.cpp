// Pictures of the six simple record pages for people to look at
// (build/screens/record_<page>_<code>.png): each page filled with records in several
// scripts, a row selected and its details shown, in every UI language; the call list also
// with a recovered call whose date could not be read (record_calls_undated_<code>.png).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "foundation/ui/tests/skinned_display_test.h"
#include "platform/duilib/backend/gtk_backend.h"
#include "platform/duilib/backend/gtk_test_support.h"
#include "platform/duilib/controls/list.h"
#include "scan/data_type.h"
#include "ui/mainframe/tests/main_frame_fixture.h"

// Records are written with the fields a case needs; the others stay zero, as the scan
// library leaves them.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace mainframe_test {
namespace {

namespace fs = std::filesystem;

// The records every picture shows; the scan library's chains, built by hand.
struct Records {
    AddressBookRecord contacts[3]{
        {.phone = "+49 30 1234567, +49 170 9876543", .name = "Jürgen Müller", .email = "juergen.mueller@example.de"},
        {.deleted = 1, .phone = "+86 138 0013 8000", .name = "张伟", .email = nullptr},
        {.phone = "+971 50 123 4567", .name = "محمد عبد الله", .email = "m@example.ae"}};
    BookMarkRecord bookmarks[2]{{.title = "Wikipedia – Die freie Enzyklopädie", .url = "https://de.wikipedia.org/"},
                                {.deleted = 1, .title = "日本語のページ 📖", .url = "https://example.jp/ページ"}};
    CalendarRecord events[2]{{.title = "Geburtstag 🎂", .notes = "Kuchen bestellen", .location = "Café Schön",
                              .startTime = 1700000000, .endTime = 1700007200},
                             {.deleted = 1, .title = "اجتماع الفريق", .startTime = 1700100000}};
    CallHistoryRecord calls[3]{{.outgoing = 1, .number = "+49 30 1234567", .name = "Jürgen Müller", .time = 1700000000, .duration = 3725},
                               {.deleted = 1, .number = "10086", .name = nullptr, .time = 1700001000, .duration = 0},
                               {.number = "+971 4 555 0000", .name = "محمد", .time = 1700002000, .duration = 59}};
    // a call recovered without its date, in its place among the others
    CallHistoryRecord undatedCalls[3]{
        {.outgoing = 1, .number = "+49 30 1234567", .name = "Jürgen Müller", .time = 1700000000, .duration = 3725},
        {.deleted = 1, .number = "+86 138 0013 8000", .name = nullptr, .time = 0, .duration = 42},
        {.number = "+971 4 555 0000", .name = "محمد", .time = 1700002000, .duration = 59}};
    // the last one deleted with its text lost: its date and folder remain
    MemoRecord notes[3]{{.body = "Einkaufsliste für Samstag:\nBrot, Käse, Äpfel", .time = 1700000000},
                        {.deleted = 1, .body = "会议记录：下周一上午十点开会 😀", .time = 1700050000},
                        {.deleted = 1, .body = nullptr, .time = 1700090000, .folder = "Recently Deleted"}};
    ReminderRecord reminders[2]{{.title = "Miete überweisen", .notes = "Vor dem Ersten", .location = "Bank\nHauptstraße",
                                 .priority = 1, .completed = 0, .dueTime = 1700000000},
                                {.deleted = 1, .title = "病院の予約", .priority = 5, .completed = 1, .dueTime = 1700090000}};

    Records()
    {
        Link(contacts);
        Link(bookmarks);
        Link(events);
        Link(calls);
        Link(undatedCalls);
        Link(notes);
        Link(reminders);
    }
    template <class Record, std::size_t N>
    static void Link(Record (&chain)[N])
    {
        for (std::size_t i = 0; i + 1 < N; ++i) chain[i].next = &chain[i + 1];
    }
};

class record_pages_screens : public MainFrameTest {
protected:
    void SetUp() override
    {
        if (!InitDisplayBackend()) return test::FailOrSkipWithoutDisplay();
        MainFrameTest::SetUp();
    }
};

TEST_F(record_pages_screens, EachPageFilledInEveryLanguage)
{
    struct Page {
        const char* name;
        std::uint32_t type;
        const wchar_t* list;
        std::function<void(TestMainFrame&, Records&)> fill;  // adds the rows and shows the first's details
    };
    const Page pages[] = {
        {"contacts", DataTypeAddressBook, L"listAddressBook",
         [](TestMainFrame& f, Records& r) { f.AddAddressBookRecords(r.contacts), f.ShowAddressBookDetail(r.contacts); }},
        {"bookmarks", DataTypeBookMark, L"listBookMark", [](TestMainFrame& f, Records& r) { f.AddBookMarkRecords(r.bookmarks); }},
        {"calendar", DataTypeCalendar, L"listCalendar",
         [](TestMainFrame& f, Records& r) { f.AddCalendarRecords(r.events), f.ShowCalendarDetail(r.events); }},
        {"calls", DataTypeCallHistory, L"listCallHistory",
         [](TestMainFrame& f, Records& r) { f.AddCallHistoryRecords(r.calls); }},
        {"calls_undated", DataTypeCallHistory, L"listCallHistory",
         [this](TestMainFrame& f, Records& r) {
             f.AddCallHistoryRecords(r.undatedCalls);
             auto* list = dynamic_cast<CListUI*>(Find(L"listCallHistory"));
             ASSERT_EQ(list->GetCount(), 3);
             EXPECT_EQ(f.m_pm.FindSubControlByName(list->GetItemAt(1), L"Date")->GetText(),
                       LoadLangString(L"TimeUnknown", L"UI"));
         }},
        {"notes", DataTypeMemo, L"listMemo", [](TestMainFrame& f, Records& r) { f.AddMemoRecords(r.notes), f.ShowMemoDetail(r.notes); }},
        {"reminders", DataTypeReminder, L"listReminder",
         [](TestMainFrame& f, Records& r) { f.AddReminderRecords(r.reminders), f.ShowReminderDetail(r.reminders); }},
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(page.name);
        ForEachUiLanguageScreen(std::string("record_") + page.name, [&](const std::string& path) {
            Records records;
            TestMainFrame& frame = Open();
            MainFrameProbe::SetResultsMask(frame, AllDataTypes);
            MainFrameProbe::SetScanFinished(frame, true);
            frame.SelectTabPage(1, L"tabMain");
            frame.BuildDataTypeTree(true);
            int bit = 0;
            while ((1u << bit) != page.type) ++bit;
            m_log->records[page.type] = 3;  // the page shows its list only for a type with records
            frame.SelectTabPage(4 + bit, L"tabScanResult");
            page.fill(frame, records);
            if (auto* list = dynamic_cast<CListUI*>(Find(page.list))) list->SelectItem(0);
            test::RunUntilIdle();
            EXPECT_TRUE(RenderWindowToPng(m_hwnd, path));
            EXPECT_GT(fs::file_size(path), 1000u);
            DestroyWindow(m_hwnd);
            test::PumpPending();
            CUiMessageLoop::Get().TakeQuit();
        });
    }
}

}  // namespace
}  // namespace mainframe_test
