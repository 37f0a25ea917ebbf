// The rules every result page follows, through the window's control tree: which records a
// page shows, ticking rows, select-all boxes and the data-type tree, the counts, the running
// store index, head images, and emptying the views.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "backup/files/backup_records.h"
#include "foundation/language/language_text.h"
#include "foundation/settings/window_messages.h"
#include "platform/duilib/controls/picture.h"
#include "platform/testing/scoped_temp_folder.h"
#include "scan/data_type.h"
#include "scan/result_records.h"
#include "scan/stores/head_image_worker.h"
#include "scan/stores/result_store.h"
#include "ui/lists/record_rows.h"
#include "ui/lists/thumb_element.h"
#include "ui/lists/tree_list.h"
#include "ui/mainframe/rules/result_pages.h"
#include "ui/mainframe/tests/main_frame_fixture.h"
#include "ui/mainframe/tests/media_backup.h"
#include "ui/mainframe/tests/real_record_store.h"

namespace mainframe_test {
namespace {

namespace fs = std::filesystem;

// A record row: the check box's fourth parent is the row.
constexpr const wchar_t* kRowTemplate = LR"(<ListContainerElement height="24"><HorizontalLayout>
  <HorizontalLayout width="24"><VerticalLayout><CheckBox name="check" width="16" height="16"/></VerticalLayout>
  </HorizontalLayout><Label name="Title"/></HorizontalLayout></ListContainerElement>)";

// Tests, through a test main frame backed by a real record store, how result pages, select-all
// boxes, the data-type tree and the device box react to clicks, searches and the deleted-only
// filter. OpenWithStore opens the frame and builds the type tree. AddRows then does what an add
// function does for each record: it adds the type to the results mask, creates a row tagged with
// the record and files the record with the store. Tick follows the library's order of notifying,
// then toggling, then pumping pending messages, so handlers see the box before the click. Record
// containers must outlive their rows, because rows and the store hold the records' addresses.
class MainFrameRulesTest : public MainFrameTest {
protected:
    TestMainFrame& OpenWithStore()
    {
        MainFrameParts parts = Parts();
        parts.resultStore = std::make_unique<RealRecordStore>();
        TestMainFrame& frame = Open(std::move(parts));
        frame.BuildDataTypeTree(true);
        return frame;
    }
    // What an add function does for each record of a chain.
    template <class Record>
    void AddRows(TestMainFrame& frame, std::uint32_t type, std::vector<Record>& records)
    {
        // RefreshRecordPage returns -1 for a type outside the results mask, so the type is added
        // before any row.
        MainFrameProbe::SetResultsMask(frame, frame.GetResultsMask() | type);
        auto* list = dynamic_cast<CListUI*>(Find(CMainFrame::FindResultPage(type)->list));
        ASSERT_NE(list, nullptr);
        bool ticked = false;
        // New rows start ticked or unticked to match the page's select-all box.
        ASSERT_TRUE(frame.ReadSelectAllState(type, ticked));
        for (Record& record : records) {
            CControlUI* row = m_rows.Create(kRowTemplate, nullptr, nullptr, &frame.m_pm);
            ASSERT_TRUE(list->Add(row));
            // The tag is the record's address, so the vector must not grow or move while its rows
            // exist.
            row->SetTag(reinterpret_cast<UINT_PTR>(&record));
            // Visibility follows IsRecordShown. Hidden records, and live records under the filter,
            // are added invisible.
            row->SetVisible(frame.IsRecordShown(type, &record));
            SetRowOption(frame.m_pm, row, L"check", ticked);
            record.checked = ticked;
            frame.FileRecord(type, &record);
        }
    }
    // A click on a box as the library makes it, on a page that need not be shown: the
    // notification, then the toggle.
    void Tick(CControlUI* control)
    {
        auto* box = dynamic_cast<COptionUI*>(control);
        ASSERT_NE(box, nullptr);
        // The notification goes first, so handlers read the box before it flips and invert what
        // they read.
        m_frame->m_pm.SendNotify(box, L"click");
        box->Selected(!box->IsSelected(), false);
        // Pending messages that the handlers posted run here, before the test checks anything.
        test::PumpPending();
    }
    void Tick(const wchar_t* name) { Tick(Find(name)); }
    CListUI* List(const wchar_t* name) { return dynamic_cast<CListUI*>(Find(name)); }
    CControlUI* RowBox(const wchar_t* list, int row) { return m_frame->m_pm.FindSubControlByName(List(list)->GetItemAt(row), L"check"); }
    void ClickRowBox(const wchar_t* list, int row) { Tick(RowBox(list, row)); }
    enum class BoxState { kNone, kPartly, kAll };
    // What the type's row of the tree shows; its node says the same.
    BoxState TreeTick(std::uint32_t type)
    {
        TreeListNode* node = TreeNode(type);
        auto* box = node != nullptr ? dynamic_cast<CCheckBoxUI*>(m_frame->m_pm.FindSubControlByName(node->row, L"checkbox")) : nullptr;
        if (box == nullptr) {
            ADD_FAILURE() << "no tree box for " << type;
            return BoxState::kNone;
        }
        EXPECT_EQ(box->IsSelected(), node->ticked);
        EXPECT_EQ(box->IsPartial(), node->partial);
        // A box is never both ticked and partial; the node's flags must also match the row's box.
        EXPECT_FALSE(box->IsSelected() && box->IsPartial());
        return box->IsSelected() ? BoxState::kAll : box->IsPartial() ? BoxState::kPartly : BoxState::kNone;
    }
    bool TreeTicked(std::uint32_t type) { return TreeTick(type) == BoxState::kAll; }
    TreeListNode* TreeNode(std::uint32_t type)
    {
        auto* tree = dynamic_cast<CTreeList*>(Find(L"typeTree"));
        // The tree's rows are scanned for the node whose data is the type; the result is null when
        // the type has no row.
        for (int i = 0; tree != nullptr && i < tree->GetCount(); ++i)
            if (TreeListNode* node = NodeOfRow(tree->GetItemAt(i)); node != nullptr && node->data == type) return node;
        return nullptr;
    }

    CRecordRowBuilder m_rows;
};

TEST_F(MainFrameRulesTest, TheFilterShowsDeletedRecordsOnlyAndTheSearchHidesMatchesItDidNotFind)
{
    TestMainFrame& frame = OpenWithStore();
    struct Case {
        bool deleted;
        bool hidden;  // the search hid it
        bool shownAll;
        bool shownDeletedOnly;
    };
    // These are the four combinations of deleted and hidden, each with the visibility expected
    // without the filter and with it.
    const Case cases[] = {
        {false, false, true, false},
        {true, false, true, true},
        {false, true, false, false},
        {true, true, false, false},
    };
    std::vector<CallHistoryRecord> records(std::size(cases));
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].deleted = cases[i].deleted;
        records[i].hidden = cases[i].hidden;
    }
    AddRows(frame, DataTypeCallHistory, records);
    CListUI* list = List(L"listCallHistory");
    // The filter starts off, so the first tick turns deleted-only on and the second turns it off
    // again.
    for (bool deletedOnly : {true, false}) {
        Tick(L"comboFilter");
        EXPECT_EQ(frame.IsDeletedOnly(), deletedOnly);
        for (std::size_t i = 0; i < records.size(); ++i)
            EXPECT_EQ(list->GetItemAt(static_cast<int>(i))->IsSelfVisible(),
                      deletedOnly ? cases[i].shownDeletedOnly : cases[i].shownAll)
                << i << " deleted only " << deletedOnly;
        // The deleted, unhidden record shows in both modes, so the layout stays up and the empty
        // text stays hidden.
        EXPECT_TRUE(Shown(L"LayoutCallHistory"));
        EXPECT_FALSE(Shown(L"LayoutCallHistory_EmptyText"));
    }
    // A search that hides everything leaves the empty text; its end shows the results again.
    for (CallHistoryRecord& record : records) record.hidden = 1;
    // Once every record is hidden, the end of the search leaves RefreshRecordPage counting 0 shown
    // rows.
    frame.ShowSearchLayout(true);
    Post(WM_SEARCH_DONE, DataTypeCallHistory, 0);
    EXPECT_FALSE(Shown(L"layoutSearch"));
    EXPECT_FALSE(Shown(L"LayoutCallHistory"));
    EXPECT_TRUE(Shown(L"LayoutCallHistory_EmptyText"));
}

TEST_F(MainFrameRulesTest, SelectAllDuringASearchTicksTheVisibleRowsAndTheTreeShowsTheTypePartlyTicked)
{
    TestMainFrame& frame = OpenWithStore();
    std::vector<CalendarRecord> records(6);
    // Rows 1 and 4 are hidden as a search would leave them, so four of the six show.
    records[1].hidden = 1;
    records[4].hidden = 1;
    AddRows(frame, DataTypeCalendar, records);
    // Nothing is ticked yet, because select-all was off when the rows were added.
    EXPECT_EQ(TreeTick(DataTypeCalendar), BoxState::kNone);

    // Select-all ticks only the rows shown: 0, 2, 3 and 5.
    Tick(L"checkSelAll-Calendar");
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].checked != 0, records[i].hidden == 0) << i;
        EXPECT_EQ(IsRowOptionSelected(frame.m_pm, List(L"listCalendar")->GetItemAt(static_cast<int>(i)), L"check"),
                  records[i].hidden == 0)
            << i;
    }
    EXPECT_TRUE(Checked(L"checkSelAll-Calendar"));
    // Four of the six are recovered: the type is ticked in part, and so is its heading.
    TreeListNode* calendar = TreeNode(DataTypeCalendar);
    EXPECT_EQ(TreeTick(DataTypeCalendar), BoxState::kPartly);
    EXPECT_TRUE(calendar->parent->partial);
    EXPECT_FALSE(calendar->parent->ticked);
    // The device box stays off while any type is ticked only in part.
    EXPECT_FALSE(Checked(L"checkDeviceName"));

    // One row unticked unticks the box; the tree stays partly ticked. Ticked again, the box
    // follows.
    ClickRowBox(L"listCalendar", 2);
    EXPECT_EQ(records[2].checked, 0);
    EXPECT_FALSE(Checked(L"checkSelAll-Calendar"));
    EXPECT_EQ(TreeTick(DataTypeCalendar), BoxState::kPartly);
    ClickRowBox(L"listCalendar", 2);
    EXPECT_EQ(records[2].checked, 1);
    EXPECT_TRUE(Checked(L"checkSelAll-Calendar"));
    EXPECT_EQ(TreeTick(DataTypeCalendar), BoxState::kPartly);

    // The search's end shows all six: still four ticked; "Select all" ticks the rest, and
    // the whole type is ticked. Unticked, nothing is.
    for (CalendarRecord& record : records) record.hidden = 0;
    Post(WM_SEARCH_DONE, DataTypeCalendar, 0);
    // Rows 1 and 4 now show unticked, so select-all turns off.
    EXPECT_FALSE(Checked(L"checkSelAll-Calendar"));
    EXPECT_EQ(TreeTick(DataTypeCalendar), BoxState::kPartly);
    Tick(L"checkSelAll-Calendar");
    EXPECT_EQ(TreeTick(DataTypeCalendar), BoxState::kAll);
    EXPECT_TRUE(calendar->parent->partial) << "the heading's other types are not ticked";
    Tick(L"checkSelAll-Calendar");
    EXPECT_EQ(TreeTick(DataTypeCalendar), BoxState::kNone);
    EXPECT_FALSE(calendar->parent->partial);

    // A click on a partly ticked row ticks the whole type.
    ClickRowBox(L"listCalendar", 0);
    ASSERT_EQ(TreeTick(DataTypeCalendar), BoxState::kPartly);
    Tick(frame.m_pm.FindSubControlByName(calendar->row, L"checkbox"));
    EXPECT_EQ(TreeTick(DataTypeCalendar), BoxState::kAll);
    for (const CalendarRecord& record : records) EXPECT_EQ(record.checked, 1);
}

TEST_F(MainFrameRulesTest, AHeadingIsTickedOnlyWhileEveryTypeBelowItIs)
{
    TestMainFrame& frame = OpenWithStore();
    TreeListNode* calendar = TreeNode(DataTypeCalendar);
    ASSERT_NE(calendar, nullptr);
    TreeListNode* heading = calendar->parent;
    ASSERT_NE(heading->row, nullptr);
    // Three events are added unticked.
    std::vector<CalendarRecord> records(3);
    AddRows(frame, DataTypeCalendar, records);

    // The heading ticks every type below it, and the pages' rows with them.
    Tick(frame.m_pm.FindSubControlByName(heading->row, L"checkbox"));
    // Every type under the heading is ticked, not only the calendar.
    for (const auto& child : heading->children) EXPECT_TRUE(child->ticked);
    EXPECT_TRUE(heading->ticked);
    EXPECT_TRUE(Checked(L"checkSelAll-Calendar"));
    for (const CalendarRecord& record : records) EXPECT_EQ(record.checked, 1);

    // One type unticked by its page unticks the heading (the AND of its types).
    ClickRowBox(L"listCalendar", 0);
    EXPECT_FALSE(calendar->ticked);
    EXPECT_FALSE(heading->ticked);
    // Both in part: two of the three events, and the heading's other types whole.
    EXPECT_TRUE(calendar->partial);
    EXPECT_TRUE(heading->partial);
    ClickRowBox(L"listCalendar", 0);
    EXPECT_TRUE(heading->ticked);

    // The device's box ticks and unticks everything.
    for (bool ticked : {true, false}) {
        Tick(L"checkDeviceName");
        EXPECT_EQ(heading->ticked, ticked);
        EXPECT_EQ(calendar->ticked, ticked);
        EXPECT_EQ(Checked(L"checkSelAll-Calendar"), ticked);
        for (const CalendarRecord& record : records) EXPECT_EQ(record.checked != 0, ticked);
    }
}

TEST_F(MainFrameRulesTest, EverySelectAllFollowsWhatItsListShows)
{
    TestMainFrame& frame = OpenWithStore();
    std::vector<CalendarRecord> calendar(4);
    std::vector<CallHistoryRecord> calls(2);
    AddRows(frame, DataTypeCalendar, calendar);
    // Both pages start unticked, since their select-all boxes were off.
    AddRows(frame, DataTypeCallHistory, calls);

    // The device's box is the AND of every type: two types unticked in the tree untick it.
    Tick(L"checkDeviceName");
    ASSERT_TRUE(Checked(L"checkDeviceName"));
    for (std::uint32_t type : {DataTypeCalendar, DataTypeCallHistory})
        Tick(frame.m_pm.FindSubControlByName(TreeNode(type)->row, L"checkbox"));
    EXPECT_FALSE(TreeTicked(DataTypeCalendar));
    EXPECT_FALSE(Checked(L"checkDeviceName"));
    for (std::uint32_t type : {DataTypeCalendar, DataTypeCallHistory})
        Tick(frame.m_pm.FindSubControlByName(TreeNode(type)->row, L"checkbox"));
    EXPECT_TRUE(Checked(L"checkDeviceName"));
    // A row unticked on its page unticks its type, and so the device's box.
    ClickRowBox(L"listCallHistory", 1);
    EXPECT_FALSE(Checked(L"checkDeviceName"));
    ClickRowBox(L"listCallHistory", 1);
    EXPECT_TRUE(Checked(L"checkDeviceName"));

    // A page's box is ticked while every row its list shows is, whatever the search hides.
    ClickRowBox(L"listCalendar", 1);
    EXPECT_FALSE(Checked(L"checkSelAll-Calendar"));
    // search marks every index not listed as hidden, then ends a search of the calendar page.
    const auto search = [&](std::vector<int> shown) {
        for (std::size_t i = 0; i < calendar.size(); ++i)
            calendar[i].hidden = std::find(shown.begin(), shown.end(), static_cast<int>(i)) == shown.end();
        Post(WM_SEARCH_DONE, DataTypeCalendar, 0);
    };
    // Row 1, the only unticked row, is hidden, so every shown row is ticked.
    search({0, 2, 3});
    EXPECT_TRUE(Checked(L"checkSelAll-Calendar"));
    // Row 1 shows unticked.
    search({1, 2});
    EXPECT_FALSE(Checked(L"checkSelAll-Calendar"));
    search({});  // nothing shown: the box stays as it was
    EXPECT_FALSE(Checked(L"checkSelAll-Calendar"));
    // Only row 3, which is ticked, shows.
    search({3});
    EXPECT_TRUE(Checked(L"checkSelAll-Calendar"));
    // All four rows show, and row 1 is unticked.
    search({0, 1, 2, 3});
    EXPECT_FALSE(Checked(L"checkSelAll-Calendar"));
    // and what the deleted-only filter leaves
    calendar[2].deleted = 1;
    Tick(L"comboFilter");
    EXPECT_TRUE(Checked(L"checkSelAll-Calendar"));
    Tick(L"comboFilter");
    EXPECT_FALSE(Checked(L"checkSelAll-Calendar"));
}

// Records of the pages with a pane, as their scan chains bring them; they live as long as
// the test.
struct PaneRecords {
    // The links between records (first and last message, partner) give each chat or conversation
    // one message for its pane.
    SmsMessageRecord smsMessage{};
    SmsConversationRecord conversation{};
    AddressBookRecord contact{};
    ReminderRecord reminder{};
    MemoRecord note{};
    CalendarRecord event{};
    WaMessageRecord waMessage{};
    WaChatRecord waChat{};
    WxAccountRecord account;
    WxContactRecord partner{};
    WxMessageRecord wxMessage{};
    WxChatRecord wxChat{};

    PaneRecords()
    {
        smsMessage.body = "Hallo";
        conversation.address = "+4915112345678";
        // A conversation of a single message, reached through firstMessage.
        conversation.firstMessage = &smsMessage;
        conversation.messageCount = 1;
        contact.name = "Jürgen Müller";
        reminder.title = "Miete";
        note.body = "Einkaufsliste";
        event.title = "Geburtstag";
        waMessage.text = "hi";
        waChat.name = "Mia";
        waChat.firstMessage = waChat.lastMessage = &waMessage;
        waChat.messageCount = 1;
        account.nickname.Assign("Owner");
        partner.nickname = "Alice";
        wxChat.partner = &partner;
        wxChat.firstMessage = wxChat.lastMessage = &wxMessage;
        wxChat.messageCount = 1;
    }
};

TEST_F(MainFrameRulesTest, APaneShowsOnlyARowItsListStillShows)
{
    TestMainFrame& frame = OpenWithStore();
    PaneRecords records;
    frame.GetScanManager().scanAccounts.push_back(&records.account);
    // Every type is marked as a result, so each page's refresh runs.
    MainFrameProbe::SetResultsMask(frame, AllDataTypes);
    frame.AddSmsRecords(&records.conversation);
    frame.AddAddressBookRecords(&records.contact);
    frame.AddReminderRecords(&records.reminder);
    frame.AddMemoRecords(&records.note);
    frame.AddCalendarRecords(&records.event);
    frame.AddWaChatRecords(&records.waChat);
    frame.AddWxChatRecords(&records.wxChat);
    // Each entry holds a page's type and list name, a probe that says whether its pane shows
    // anything, and a reference to the flag that hides its record.
    const struct {
        std::uint32_t type;
        const wchar_t* list;
        std::function<bool()> paneShows;
        std::uint8_t& hidden;
    } pages[] = {
        {DataTypeSms, L"listSMS", [&] { return List(L"listSMSContent")->GetCount() > 0; }, records.conversation.hidden},
        {DataTypeAddressBook, L"listAddressBook", [&] { return !Find(L"curNameAddressBook")->GetText().empty(); },
         records.contact.hidden},
        {DataTypeReminder, L"listReminder", [&] { return !Find(L"curReminderTitle")->GetText().empty(); },
         records.reminder.hidden},
        {DataTypeMemo, L"listMemo", [&] { return !Find(L"curMemoContent")->GetText().empty(); }, records.note.hidden},
        {DataTypeCalendar, L"listCalendar", [&] { return !Find(L"curCalendarTitle")->GetText().empty(); },
         records.event.hidden},
        {DataTypeWaChat, L"listFriend_WaChat", [&] { return !Find(L"txtcurrentName_WaChat")->GetText().empty(); },
         records.waChat.hidden},
        {DataTypeWxChat, L"listFriend_WxChat", [&] { return !Find(L"txtcurrentName_WxChat")->GetText().empty(); },
         records.wxChat.flags},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(WideToUtf8(page.list));
        ASSERT_EQ(List(page.list)->GetCount(), 1);
        // Selecting the row and pumping messages fills the pane before the searches.
        List(page.list)->SelectItem(0);
        test::PumpPending();
        ASSERT_TRUE(page.paneShows());
        // A search that still shows the row keeps it in the pane; one that hides it empties it.
        Post(WM_SEARCH_DONE, page.type, 0);
        EXPECT_TRUE(page.paneShows());
        // A WeChat chat hides through the WxFlagHidden bit of its flags; the other records hide
        // through a hidden byte of 1.
        page.hidden = page.type == DataTypeWxChat ? WxFlagHidden : 1;
        Post(WM_SEARCH_DONE, page.type, 0);
        // The hidden row loses the selection, and its pane is emptied.
        EXPECT_EQ(List(page.list)->GetCurSel(), -1);
        EXPECT_FALSE(page.paneShows());
    }
}

TEST_F(MainFrameRulesTest, UnderTheDeletedOnlyFilterAWholeTypeTicksItsShownDeletedRowsAlone)
{
    TestMainFrame& frame = OpenWithStore();
    std::vector<CalendarRecord> calendar(5);
    const char* titles[] = {"Live one", "Gone one", "Live two", "Gone two", "Live three"};
    for (std::size_t i = 0; i < calendar.size(); ++i) calendar[i].title = titles[i];
    // Rows 1 and 3 are the deleted events.
    for (int i : {1, 3}) calendar[static_cast<std::size_t>(i)].deleted = 1;
    calendar[0].checked = 1;  // ticked before the filter
    AddRows(frame, DataTypeCalendar, calendar);
    // AddRows ticked nothing because select-all was off, so row 0's box is set to match its
    // record.
    SetRowOption(frame.m_pm, List(L"listCalendar")->GetItemAt(0), L"check", true);
    // With deleted-only on, only rows 1 and 3 show.
    Tick(L"comboFilter");
    // ticked also checks that each row's box agrees with its record.
    const auto ticked = [&] {
        std::vector<bool> state;
        for (std::size_t i = 0; i < calendar.size(); ++i) {
            EXPECT_EQ(IsRowOptionSelected(frame.m_pm, List(L"listCalendar")->GetItemAt(static_cast<int>(i)), L"check"),
                      calendar[i].checked != 0)
                << i;
            state.push_back(calendar[i].checked != 0);
        }
        return state;
    };
    // Only the deleted rows 1 and 3 are ticked; row 0, ticked before the filter, is unticked by a
    // tick of the whole type.
    const std::vector<bool> deletedAlone = {false, true, false, true, false};
    // The type's box in the tree, its heading's, and the device's each tick the deleted rows.
    Tick(frame.m_pm.FindSubControlByName(TreeNode(DataTypeCalendar)->row, L"checkbox"));
    EXPECT_EQ(ticked(), deletedAlone);
    EXPECT_TRUE(TreeTicked(DataTypeCalendar));
    EXPECT_TRUE(Checked(L"checkSelAll-Calendar"));
    std::map<int, int> counts;
    frame.Records()->CountChecked(counts);
    // The store counts exactly the two deleted events as checked.
    EXPECT_EQ(counts[DataTypeCalendar], 2);
    for (CControlUI* box : {frame.m_pm.FindSubControlByName(TreeNode(DataTypeCalendar)->parent->row, L"checkbox"),
                            Find(L"checkDeviceName")}) {
        Tick(box);  // on: the other types were off
        EXPECT_EQ(ticked(), deletedAlone);
        Tick(box);  // off
        EXPECT_EQ(ticked(), std::vector<bool>(calendar.size(), false));
    }
    // The calendar is ticked again before the recovery.
    Tick(frame.m_pm.FindSubControlByName(TreeNode(DataTypeCalendar)->row, L"checkbox"));
    // The recovery writes the deleted events and says how many.
    ScopedTempFolder target;
    frame.nextFolder = Utf8ToWide(target.Path());
    frame.SelectTabPage(1, L"tabMain");
    {
        // The single message box at the end is answered with btnClose, and its text is kept.
        BoxAnswerer finalQuestion(L"btnClose");
        Click(L"btnRecovery");
        ASSERT_EQ(finalQuestion.Texts().size(), 1u);
        EXPECT_TRUE(finalQuestion.Texts()[0].starts_with(L"Recovered: Calendar: 2\n"))
            << WideToUtf8(finalQuestion.Texts()[0]);
    }
    const std::string recovered =
        AllFilesText(fs::path(target.Path()) / WideToUtf8(LoadLangString(L"RecoverFile", L"UI")));
    // The recovered files hold the titles of the two deleted events and none of the live ones.
    for (std::size_t i = 0; i < calendar.size(); ++i)
        EXPECT_EQ(recovered.find(titles[i]) != std::string::npos, deletedAlone[i]) << titles[i];
    // Without the filter the live rows show unticked: the type is ticked in part.
    Tick(L"comboFilter");
    EXPECT_FALSE(Checked(L"checkSelAll-Calendar"));
    EXPECT_EQ(TreeTick(DataTypeCalendar), BoxState::kPartly);
}

TEST_F(MainFrameRulesTest, CountsAboveNineThousandNineHundredNinetyNineAreShownInTenThousands)
{
    TestMainFrame& frame = OpenWithStore();
    TreeListNode* node = TreeNode(DataTypeCalendar);
    ASSERT_NE(node, nullptr);
    const std::wstring name = frame.GetDataTypeNames().names[DataTypeCalendar];
    const std::wstring unit = LoadLangString(L"UnitWan", L"UI");
    ASSERT_FALSE(unit.empty());
    struct Case {
        int count;
        std::wstring shown;
    };
    // A count of 9999 shows in full. From 10000 the count is divided by 10000 with the remainder
    // dropped, so 25000 shows 2 followed by the unit.
    const Case cases[] = {{0, L" (0)"}, {9999, L" (9999)"}, {10000, L" (1" + unit + L")"}, {25000, L" (2" + unit + L")"}};
    for (const Case& c : cases) {
        frame.UpdateTypeCount(DataTypeCalendar, c.count);
        EXPECT_EQ(frame.m_pm.FindSubControlByName(node->row, L"itemName")->GetText(), name + c.shown) << c.count;
    }
    // A new language keeps the count behind the new name.
    frame.UpdateTypeCount(DataTypeCalendar, 12);
    LanguageId = 1141;
    // The type names are retexted for the new language, and the count stays behind each new name.
    frame.RetextTypeTree();
    const std::wstring renamed = frame.GetDataTypeNames().names[DataTypeCalendar];
    EXPECT_NE(renamed, name);
    EXPECT_EQ(frame.m_pm.FindSubControlByName(node->row, L"itemName")->GetText(), renamed + L" (12)");
}

TEST_F(MainFrameRulesTest, ATypesCountIsTheTotalOfItsChainsAndTheNextScanCountsFromZero)
{
    TestMainFrame& frame = OpenWithStore();
    const std::wstring unit = LoadLangString(L"UnitWan", L"UI");
    struct Case {
        std::uint32_t type;
        std::vector<int> firstScan;  // chain sizes
        std::wstring firstShown;
        std::vector<int> nextScan;
        std::wstring nextShown;
    };
    // SMS chains of 10000 and 9992 messages total 19992, which shows as 1 and the unit. The next
    // scan counts from zero, so it shows 3.
    const Case cases[] = {
        {DataTypeSms, {10000, 9992}, L" (1" + unit + L")", {3}, L" (3)"},
        {DataTypeCallHistory, {3, 2, 4}, L" (9)", {1}, L" (1)"},
        {DataTypeWaChat, {4, 7}, L" (11)", {2}, L" (2)"},
        {DataTypePhoto, {3, 2}, L" (5)", {1}, L" (1)"},
    };
    // Chains as the scan library hands them over: a messages or chat chain of one
    // conversation of that many messages, a call history or media chain of that many records.
    std::deque<SmsConversationRecord> conversations;
    // A deque keeps earlier records at their addresses as more are added, which the linked records
    // and row tags rely on.
    std::deque<WaChatRecord> chats;
    std::deque<CallHistoryRecord> calls;
    MediaBackup media;
    // deliver hands a chain over as WM_SCAN_DATA, except media, which go through MediaBackup.
    auto deliver = [&](std::uint32_t type, int size) {
        void* first = nullptr;
        if (type == DataTypeSms) {
            first = &conversations.emplace_back();
            conversations.back().messageCount = size;
        } else if (type == DataTypeWaChat) {
            first = &chats.emplace_back();
            chats.back().messageCount = size;
        } else if (type == DataTypeCallHistory) {
            for (int i = 0; i < size; ++i) {
                // Each new call record points to the previous head, so first ends as the most
                // recent record.
                calls.emplace_back().next = static_cast<CallHistoryRecord*>(first);
                first = &calls.back();
            }
        } else {
            for (int i = 0; i < size; ++i) media.Record(MediaKindPicture, "Camera Roll", "IMG_" + std::to_string(i) + ".JPG");
            return media.Deliver(frame, type);
        }
        Post(WM_SCAN_DATA, type, reinterpret_cast<LPARAM>(first));
    };
    auto countShown = [&](std::uint32_t type) {
        TreeListNode* node = TreeNode(type);
        CControlUI* label = node != nullptr ? frame.m_pm.FindSubControlByName(node->row, L"itemName") : nullptr;
        return label != nullptr ? label->GetText() : L"(no row)";
    };
    for (bool next : {false, true}) {
        // Each pass starts a scan with WM_MANIFEST_PARSED.
        Post(WM_MANIFEST_PARSED, 0, 1);
        for (const Case& c : cases) {
            for (int size : next ? c.nextScan : c.firstScan) deliver(c.type, size);
        }
        for (const Case& c : cases) {
            EXPECT_EQ(countShown(c.type), frame.GetDataTypeNames().names[c.type] + (next ? c.nextShown : c.firstShown))
                << "type " << c.type << (next ? ", next scan" : "");
        }
        // Going back clears the views and the counts before the next scan.
        Click(L"btnGoBack");
    }
}

TEST_F(MainFrameRulesTest, OneTypeInTwoChainsKeepsOneRunningIndexUntilTheViewsAreCleared)
{
    TestMainFrame& frame = OpenWithStore();
    std::vector<BookMarkRecord> first(3), second(2);
    AddRows(frame, DataTypeBookMark, first);
    // The second chain continues the running index at 3 and 4.
    AddRows(frame, DataTypeBookMark, second);
    CResultStore* store = frame.Records();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->Count(DataTypeBookMark), 5u);
    // Row 4 of the list is the second chain's second record, in the store too.
    store->SetChecked(DataTypeBookMark, true, 4);
    EXPECT_EQ(second[1].checked, 1);
    EXPECT_EQ(first[1].checked, 0);

    // ClearResultViews erases the running index, and the test resets the store itself.
    frame.ClearResultViews(DataTypeBookMark);
    store->Reset();
    EXPECT_EQ(List(L"listBookMark")->GetCount(), 0);
    std::vector<BookMarkRecord> next(1);
    // The next record gets index 0 again, so index 0 in the store now reaches it.
    AddRows(frame, DataTypeBookMark, next);
    EXPECT_EQ(store->Count(DataTypeBookMark), 1u);
    store->SetChecked(DataTypeBookMark, true, 0);
    EXPECT_EQ(next[0].checked, 1);
}

TEST_F(MainFrameRulesTest, AHeadImageReachesOnlyTheRowThatStillShowsItsRecord)
{
    TestMainFrame& frame = OpenWithStore();
    const std::wstring picture = Utf8ToWide(m_sandbox->Home()) + L"/head.jpg";
    std::ofstream(WideToUtf8(picture)) << "jpeg";
    CListUI* list = List(L"listFriend_WxAddressBook");
    ASSERT_NE(list, nullptr);
    WxContactRecord shown{}, other{};
    auto* row = new CListThumbElementUI(&frame.m_pm);
    row->SetTag(reinterpret_cast<UINT_PTR>(&shown));
    ASSERT_TRUE(list->Add(row));

    struct Case {
        const void* record;
        int index;
        std::wstring path;
        bool reaches;
    };
    const Case cases[] = {
        {&other, 0, picture, false},               // the row shows another record now
        {&shown, 1, picture, false},               // no such row
        {&shown, 0, picture + L".missing", false}, // no file
        {&shown, 0, picture, true},
    };
    for (const Case& c : cases) {
        // Each case starts with an empty path, so only a picture that is placed shows.
        row->avatarPath.clear();
        HeadImageJob job;
        job.filePath = c.path;
        job.width = job.height = 40;
        job.record = c.record;
        job.listName = L"listFriend_WxAddressBook";
        job.index = c.index;
        job.rowPicture = 1;
        // Sent from the worker's thread, which waits while the window handles it.
        std::atomic<bool> sent{false};
        std::thread worker([&] {
            ::SendMessage(m_hwnd, WM_HEAD_IMAGE_READY, reinterpret_cast<WPARAM>(&job), 0);
            sent = true;
        });
        // The window's messages are pumped until the worker's SendMessage returns. Joining first
        // would leave both threads waiting.
        const bool answered = PumpUntil([&] { return sent.load(); });
        worker.join();
        ASSERT_TRUE(answered);
        EXPECT_EQ(row->avatarPath, c.reaches ? picture : L"") << c.index;
    }
}

TEST_F(MainFrameRulesTest, GoingBackEmptiesEveryPageAndClearsTheBoxes)
{
    TestMainFrame& frame = OpenWithStore();
    std::vector<CalendarRecord> calendar(2);
    std::vector<CallHistoryRecord> calls(2);
    AddRows(frame, DataTypeCalendar, calendar);
    AddRows(frame, DataTypeCallHistory, calls);
    Tick(L"checkSelAll-Calendar");
    Tick(L"checkDeviceName");
    for (const wchar_t* option : {L"optItem_All_WxAddressBook", L"optItem_SelectAll_WxAddressBook"}) {
        // These options are turned off without a notification, so only the clear can tick them
        // again.
        if (auto* box = dynamic_cast<COptionUI*>(Find(option))) box->Selected(false, false);
    }
    // The layout is hidden so that the clear must show it again.
    Find(L"LayoutCalendar")->SetVisible(false);

    frame.ClearResultViews(AllDataTypes);
    EXPECT_EQ(List(L"listCalendar")->GetCount(), 0);
    EXPECT_EQ(List(L"listCallHistory")->GetCount(), 0);
    EXPECT_TRUE(Shown(L"LayoutCalendar"));
    EXPECT_FALSE(Shown(L"LayoutCalendar_EmptyText"));
    EXPECT_FALSE(Checked(L"checkSelAll-Calendar"));
    EXPECT_FALSE(Checked(L"checkDeviceName"));
    EXPECT_FALSE(Checked(L"comboFilter"));
    EXPECT_TRUE(Checked(L"optItem_All_WxAddressBook"));
    EXPECT_TRUE(Checked(L"optItem_SelectAll_WxAddressBook"));
}

TEST_F(MainFrameRulesTest, AThumbnailRowsTickReachesItsRecordByTheRowsStyle)
{
    TestMainFrame& frame = OpenWithStore();
    WxContactRecord contact{};
    WxChatRecord chat{};
    // The chat starts deleted, so a tick must add WxFlagChecked without losing the deleted bit.
    chat.flags = WxFlagDeleted;
    WaChatRecord wa{};
    struct Case {
        int style;
        void* record;
        std::function<bool()> ticked;
    };
    const Case cases[] = {
        {CListThumbElementUI::kWxContact, &contact, [&] { return contact.checked == 1; }},
        {CListThumbElementUI::kWxChat, &chat, [&] { return chat.flags == (WxFlagDeleted | WxFlagChecked); }},
        {CListThumbElementUI::kWaChat, &wa, [&] { return wa.checked == 1; }},
    };
    for (const Case& c : cases) {
        // This row is never added to a list; it only carries the style, the tag and the tick.
        CListThumbElementUI row(&frame.m_pm);
        row.rowStyle = c.style;
        row.SetTag(reinterpret_cast<UINT_PTR>(c.record));
        row.ticked = true;
        frame.m_pm.SendNotify(&row, L"thumbcheck");
        EXPECT_TRUE(c.ticked()) << c.style;
        // Another style changes nothing.
        row.rowStyle = 3;
        row.ticked = false;
        frame.m_pm.SendNotify(&row, L"thumbcheck");
        EXPECT_TRUE(c.ticked()) << c.style;
    }
}

TEST_F(MainFrameRulesTest, AKindOfAttachmentsIsTickedInItsOwnListAndOption)
{
    TestMainFrame& frame = OpenWithStore();
    std::vector<TreeListNode*> photos, videos;
    for (const wchar_t* name : {L"listSMSPhotoThumb", L"listSMSVideoThumb"}) {
        auto* list = dynamic_cast<CThumbTreeList*>(Find(name));
        ASSERT_NE(list, nullptr);
        // Each list gets one month entry holding 60 items.
        TreeListNode* entry = list->AddEntry(L"2024-05", 60, 0, false);
        ASSERT_NE(entry, nullptr);
        auto& nodes = std::wstring_view(name) == L"listSMSPhotoThumb" ? photos : videos;
        nodes.push_back(entry);
        for (int i = 0; i < 60; ++i) nodes.push_back(list->AddMediaItem(entry, L"/b/f", L"f", 0, false));
    }
    // The options start ticked: every kind off first.
    frame.SetMediaChecked(DataTypeSmsAttach, false, 1, true);
    EXPECT_FALSE(Checked(L"optItem_SelectVideo_SMSAttach"));
    // This call ticks the photo list and its option alone, as the checks below show.
    frame.SetMediaChecked(DataTypeSmsAttach, true, 2, true);
    for (TreeListNode* node : photos) {
        EXPECT_TRUE(node->ticked);
        const wchar_t* box = node->content.kind == TreeRowKind::kEntry ? L"cbThumbEntry" : L"cbThumb";
        EXPECT_TRUE(dynamic_cast<COptionUI*>(frame.m_pm.FindSubControlByName(node->row, box))->IsSelected());
    }
    for (TreeListNode* node : videos) EXPECT_FALSE(node->ticked);
    EXPECT_TRUE(Checked(L"optItem_SelectPhoto_SMSAttach"));
    EXPECT_FALSE(Checked(L"optItem_SelectVideo_SMSAttach"));
    // Every kind at once, and a record type changes no media.
    frame.SetMediaChecked(DataTypeSmsAttach, false, 1, true);
    // A record type leaves both media lists untouched.
    frame.SetMediaChecked(DataTypeCalendar, true, 1, true);
    for (auto* nodes : {&photos, &videos})
        for (TreeListNode* node : *nodes) EXPECT_FALSE(node->ticked);
    EXPECT_FALSE(Checked(L"optItem_SelectPhoto_SMSAttach"));
}

TEST_F(MainFrameRulesTest, AnAvatarShowsItsPictureOrElseTheDefaultImage)
{
    TestMainFrame& frame = OpenWithStore();
    auto* head = new CPictureUI();
    head->SetName(L"testHead");
    head->SetFixedWidth(40);
    head->SetFixedHeight(40);
    ASSERT_TRUE(static_cast<CContainerUI*>(Find(L"LayoutCalendar")->GetInterface(L"Container"))->Add(head));
    // A 1 x 1 PNG, and a file that is none.
    const std::string home = m_sandbox->Home();
    constexpr unsigned char kPng[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
        0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00,
        0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF,
        0x89, 0x99, 0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    std::ofstream(home + "/head.png", std::ios::binary).write(reinterpret_cast<const char*>(kPng), sizeof kPng);
    std::ofstream(home + "/head.txt") << "no picture";
    const std::wstring fallback = L"../default/icon/head64.png";
    struct Case {
        const wchar_t* control;
        std::string file;
        bool shown;
    };
    const Case cases[] = {
        {L"testHead", "/head.png", true},
        {L"testHead", "/head.txt", false},
        {L"testHead", "/missing.png", false},
        {L"noSuchControl", "/head.png", false},
    };
    for (const Case& c : cases) {
        // A marker background shows whether a case touched the control.
        head->SetBkImage(L"before");
        // Least sizes of 0 leave the control's fixed 40 x 40 in charge.
        EXPECT_EQ(frame.SetAvatarImage(c.control, Utf8ToWide(home + c.file), fallback, 0, 0), c.shown) << c.file;
        // An unknown control name leaves the marker in place.
        if (std::wstring_view(c.control) != L"testHead") {
            EXPECT_EQ(head->GetBkImage(), L"before");
            continue;
        }
        EXPECT_EQ(head->GetBitmap() != nullptr, c.shown) << c.file;
        // A shown picture clears the background, and a failed load puts the default image in its
        // place.
        EXPECT_EQ(head->GetBkImage(), c.shown ? L"" : L"file='" + fallback + L"'") << c.file;
    }
}

}  // namespace
}  // namespace mainframe_test
