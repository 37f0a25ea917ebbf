// The messages page, the intake of record chains, the common search box and the recovery of
// ticked records, headless on the main window with a real result store; and the whole way
// from a backup on the computer through the scan library to the recovered tables.
#include <gtest/gtest.h>

#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include "export/files/tests/failing_export_output.h"
#include "foundation/language/language_text.h"
#include "foundation/settings/window_messages.h"
#include "foundation/text/format_arguments.h"
#include "platform/duilib/controls/edit.h"
#include "platform/duilib/controls/label.h"
#include "platform/duilib/controls/list.h"
#include "platform/testing/scoped_temp_folder.h"
#include "scan/data_type.h"
#include "scan/result_records.h"
#include "scan/stores/result_store.h"
#include "scan/scanmanager/records/sms_db_test_support.h"
#include "ui/lists/sms_element.h"
#include "ui/lists/tree_list.h"
#include "ui/mainframe/tests/bubble_contrast.h"
#include "ui/mainframe/tests/scanned_backup.h"

namespace mainframe_test {
namespace {

namespace fs = std::filesystem;

// [SECTION] The window with a real result store

// Counts the searches that ended and shows their result, as the page rules do.
class SearchingFrame : public TestMainFrame {
public:
    using TestMainFrame::TestMainFrame;
    int searchesDone = 0;

protected:
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override
    {
        if (msg == WM_SEARCH_DONE) {
            ++searchesDone;
            ShowSearchLayout(false);
            RefreshSmsList();
        }
        return TestMainFrame::HandleCustomMessage(msg, wParam, lParam, handled);
    }
};

// Records laid out as the scan library delivers them; they live as long as the test.
class SmsChain {
public:
    struct Message {
        const char* body;
        bool outgoing = false;
        bool deleted = false;
        std::int64_t time = 1677664800;
    };
    SmsConversationRecord* Add(const char* address, const char* name, std::vector<Message> messages, bool deleted = false)
    {
        SmsConversationRecord& c = m_conversations.emplace_back();
        c.deleted = deleted ? 1 : 0;
        c.address = address;
        c.contactName = name;
        c.messageCount = static_cast<std::int32_t>(messages.size());
        SmsMessageRecord** link = &c.firstMessage;
        for (const Message& m : messages) {
            SmsMessageRecord& record = m_messages.emplace_back();
            record.body = m.body;
            record.outgoing = m.outgoing ? 1 : 0;
            record.deleted = m.deleted ? 1 : 0;
            record.time = m.time;
            *link = &record;
            link = &record.next;
        }
        if (m_last != nullptr) m_last->next = &c;
        m_last = &c;
        return &c;
    }
    SmsConversationRecord* First() { return m_conversations.empty() ? nullptr : &m_conversations.front(); }

private:
    std::deque<SmsConversationRecord> m_conversations;
    std::deque<SmsMessageRecord> m_messages;
    SmsConversationRecord* m_last = nullptr;
};

class sms_page : public ScannedBackupTest {
protected:
    SearchingFrame& OpenWithStore() { return ScannedBackupTest::OpenWithStore<SearchingFrame>(); }
    std::wstring RowText(int row, const wchar_t* label) { return ScannedBackupTest::RowText(L"listSMS", row, label); }
    CListSMSElementUI* Bubble(int i) { return dynamic_cast<CListSMSElementUI*>(List(L"listSMSContent")->GetItemAt(i)); }
    void Scan(std::uint32_t type, void* first) { Post(WM_SCAN_DATA, type, reinterpret_cast<LPARAM>(first)); }
    // Opens the frame with one conversation of one message scanned, every type chosen.
    SearchingFrame& OpenWithOneMessage(SmsChain& chain, const char* body)
    {
        SearchingFrame& frame = OpenWithStore();
        frame.GetDataTypeNames().selectedTypes = AllDataTypes;
        chain.Add("+1", "A", {{body}});
        Scan(DataTypeSms, chain.First());
        return frame;
    }
    // Recover as the result view sends it (the view is not shown here).
    void SendRecover(SearchingFrame& frame)
    {
        frame.m_pm.SendNotify(Find(L"btnRecovery"), L"click");
        test::PumpPending();
    }
    // Recovers the ticked records into a new folder as the user does, answering the final
    // question; the text of every file written ("" when the folder was not made).
    std::string RecoverTicked(SearchingFrame& frame, std::size_t& finalQuestions)
    {
        ScopedTempFolder target;
        frame.nextFolder = Utf8ToWide(target.Path());
        BoxAnswerer finalQuestion(L"btnClose");
        Click(L"btnRecovery");
        finalQuestions = finalQuestion.Texts().size();
        const fs::path recovered = fs::path(target.Path()) / WideToUtf8(LoadLangString(L"RecoverFile", L"UI"));
        EXPECT_TRUE(fs::is_directory(recovered));
        return fs::is_directory(recovered) ? AllFilesText(recovered) : std::string();
    }
};

// [SECTION] The messages page

TEST_F(sms_page, ConversationsOfTwoChainsAreListedTickedAndFiledOneAfterTheOther)
{
    SearchingFrame& frame = OpenWithStore();
    dynamic_cast<COptionUI*>(Find(L"checkSelAll-SMS"))->Selected(true, false);
    SmsChain first;
    first.Add("+4915112345678", "Jürgen Müller", {{"Hallo"}, {"Tschüss", true}});
    first.Add("", "张伟", {});
    first.Add("+971501234567", "", {{"مرحبا"}, {"😀"}, {"a"}, {"b"}, {"c"}}, true);
    SmsChain second;
    second.Add(nullptr, nullptr, {{"only"}});
    Scan(DataTypeSms, first.First());
    Scan(DataTypeSms, second.First());

    const std::wstring unknown = LoadLangString(L"Unknown", L"UI");
    ASSERT_EQ(List(L"listSMS")->GetCount(), 4);
    struct Row {
        std::wstring number, name;
        DWORD color;
    };
    const Row rows[] = {{L"+4915112345678", L"J\u00fcrgen M\u00fcller", 0xFF444444},
                        {unknown, L"\u5f20\u4f1f", 0xFF444444},
                        {L"+971501234567", unknown, 0xFFFF7F27},
                        {unknown, unknown, 0xFF444444}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(RowText(i, L"PhoneNumber"), rows[i].number);
        EXPECT_EQ(RowText(i, L"PhoneName"), rows[i].name);
        auto* label = dynamic_cast<CLabelUI*>(frame.m_pm.FindSubControlByName(List(L"listSMS")->GetItemAt(i), L"PhoneName"));
        EXPECT_EQ(label->GetTextColor(), rows[i].color);
        auto* check = dynamic_cast<COptionUI*>(frame.m_pm.FindSubControlByName(List(L"listSMS")->GetItemAt(i), L"check"));
        EXPECT_TRUE(check->IsSelected());
    }
    // The second chain comes after the first in the store: nothing is overwritten, and a
    // row's position is its record's key.
    ASSERT_EQ(Store().smsMap.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(reinterpret_cast<UINT_PTR>(Store().smsMap.at(i)), List(L"listSMS")->GetItemAt(i)->GetTag());
        EXPECT_EQ(Store().smsMap.at(i)->checked, 1);
    }
    EXPECT_EQ(frame.GetResultsMask() & DataTypeSms, DataTypeSms);
}

TEST_F(sms_page, AChainIsDroppedAfterTheUserLeftTheResultsAndTheOpenPageIsSelectedAgain)
{
    SearchingFrame& frame = OpenWithStore();
    SmsChain chain;
    chain.Add("+1", "A", {{"x"}});
    frame.SelectTabPage(4, L"tabScanResult");
    EXPECT_NE(Page(L"tabScanResult"), 4);  // nothing scanned yet
    RecordPagesProbe::SetCancelled(frame, true);
    Scan(DataTypeSms, chain.First());
    EXPECT_EQ(List(L"listSMS")->GetCount(), 0);
    EXPECT_EQ(frame.GetResultsMask(), 0u);
    RecordPagesProbe::SetCancelled(frame, false);
    Scan(DataTypeSms, chain.First());
    EXPECT_EQ(List(L"listSMS")->GetCount(), 1);
    EXPECT_EQ(Page(L"tabScanResult"), 4);
}

TEST_F(sms_page, AConversationShowsATimeLineAndABubbleOnItsSidePerMessage)
{
    SearchingFrame& frame = OpenWithStore();
    SmsChain chain;
    // the first message's date could not be read: its time line says so, never 1970
    SmsConversationRecord* full = chain.Add("+1", "A", {{"received", false, false, 0}, {"sent", true, true}, {"", false}});
    SmsConversationRecord* empty = chain.Add("+2", "B", {});
    Scan(DataTypeSms, chain.First());
    frame.ShowSmsConversation(full);
    ASSERT_EQ(List(L"listSMSContent")->GetCount(), 6);
    struct Expected {
        int type;
        std::wstring text;
        DWORD color;
    };
    const Expected expected[] = {{2, L"time unknown", kBubbleTextColor}, {1, L"received", kBubbleTextColor},
                                 {2, L"", kDeletedBubbleTextColor}, {0, L"sent", kDeletedBubbleTextColor},
                                 {2, L"", kBubbleTextColor}, {1, L"", kBubbleTextColor}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        CListSMSElementUI* bubble = Bubble(i);
        ASSERT_NE(bubble, nullptr);
        EXPECT_EQ(bubble->bubbleType, expected[i].type);
        if (expected[i].type != 2 || !expected[i].text.empty()) {
            EXPECT_EQ(bubble->GetText(), expected[i].text);
        }
        EXPECT_EQ(bubble->GetToolTip(), bubble->GetText());
        EXPECT_EQ(bubble->textColor, expected[i].color);
        EXPECT_EQ(bubble->messageKind, 0);
        if (expected[i].type == 2) {
            EXPECT_EQ(bubble->GetFixedHeight(), 20);
        }
    }
    // An empty body: 36 high and as wide as the list less 60.
    const int available = List(L"listSMSContent")->GetPos().right - List(L"listSMSContent")->GetPos().left;
    EXPECT_EQ(Bubble(5)->GetFixedHeight(), 36);
    EXPECT_EQ(Bubble(5)->bubbleWidth, available - 60);

    // The deleted-only filter shows the deleted message alone, the others stay hidden.
    RecordPagesProbe::SetDeletedOnly(frame, true);
    frame.ShowSmsConversation(full);
    std::vector<bool> shown;
    for (int i = 0; i < 6; ++i) shown.push_back(Bubble(i)->IsSelfVisible());
    EXPECT_EQ(shown, (std::vector<bool>{false, false, true, true, false, false}));

    frame.ShowSmsConversation(empty);
    EXPECT_EQ(List(L"listSMSContent")->GetCount(), 0);
}

TEST_F(sms_page, BubbleHeightsFollowTheMeasuredWidthAndTheShortLines)
{
    SearchingFrame& frame = OpenWithStore();
    ASSERT_EQ(frame.m_pm.GetFont(0)->size, 12);  // the headless measurer: 6 units a character
    struct Case {
        int available;
        std::wstring text;
        int height;
        int oneLine;
    };
    const Case cases[] = {
        {575, std::wstring(41, L'x'), 36, 246},     // fits on one line
        {575, std::wstring(200, L'x'), 68, 0},      // 1200 wide: 2.4 lines, so 3
        {575, L"a\nb", 52, 18},                     // one short piece before the line feed
        {575, L"", 36, 0},
        {575, std::wstring(83, L'x') + L"\n" + std::wstring(10, L'y'), 52, 0},  // a long piece is not short
        {575, L"x\n" + std::wstring(100, L'y'), 68, 0},                        // a short one adds a line
        {75, L"ab", 12 * 16 + 20, 0},               // no room inside: one unit, no division by zero
        {0, L"", 36, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.text) + " in " + std::to_string(c.available));
        int oneLine = -1;
        EXPECT_EQ(frame.CalcSmsBubbleHeight(c.available, c.text, oneLine), c.height);
        EXPECT_EQ(oneLine, c.oneLine);
    }
    struct Lines {
        std::wstring text;
        int inner;
        int count;
    };
    const Lines lines[] = {
        {L"no line feed", 500, 0},
        {L"a\nb\nc", 500, 2},  // the piece after the last line feed is not looked at
        {L"a\r\nb", 0, 1},     // limit 10: the carriage return is a character of its piece
        {std::wstring(32, L'x') + L"\n", 347, 1},
        {std::wstring(33, L'x') + L"\n", 347, 0},  // limit 33
        {L"\n\n", 347, 2},
    };
    for (const Lines& l : lines) {
        SCOPED_TRACE(WideToUtf8(l.text));
        EXPECT_EQ(CMainFrame::CountShortLines(l.text, l.inner), l.count);
    }
}

TEST_F(sms_page, AResizeMeasuresTheMessageBubblesForTheNewWidth)
{
    SearchingFrame& frame = OpenWithStore();
    SmsChain chain;
    const std::string longText(120, 'w');
    SmsConversationRecord* c = chain.Add("+1", "A", {{"short"}, {longText.c_str(), true}, {"x\ny\nz"}});
    Scan(DataTypeSms, chain.First());
    frame.ShowSmsConversation(c);
    frame.SetWindowPos(0, 0, 980, 720, SWP_NOMOVE);
    ASSERT_EQ(List(L"listSMSContent")->GetCount(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        CListSMSElementUI* bubble = Bubble(i);
        if (bubble->bubbleType == 2) {
            EXPECT_EQ(bubble->GetFixedHeight(), 20);
            continue;
        }
        int oneLine = 0;
        EXPECT_EQ(bubble->GetFixedHeight(), frame.CalcSmsBubbleHeight(422, bubble->GetText(), oneLine));
    }
    // 720 units of text on an inner width of 347: three lines.
    EXPECT_EQ(Bubble(3)->GetFixedHeight(), 3 * 16 + 20);
    EXPECT_EQ(Bubble(3)->bubbleWidth, 422 - 60);
}

TEST_F(sms_page, ARefreshFollowsTheHiddenBytesAndEmptiesThePaneWithoutASelection)
{
    SearchingFrame& frame = OpenWithStore();
    SmsChain chain;
    SmsConversationRecord* a = chain.Add("+1", "A", {{"one"}, {"two"}});
    SmsConversationRecord* b = chain.Add("+2", "B", {{"three"}});
    Scan(DataTypeSms, chain.First());
    List(L"listSMS")->SelectItem(0);
    frame.ShowSmsConversation(a);
    a->firstMessage->hidden = 1;
    b->hidden = 1;
    frame.RefreshSmsList();
    EXPECT_TRUE(List(L"listSMS")->GetItemAt(0)->IsSelfVisible());
    EXPECT_FALSE(List(L"listSMS")->GetItemAt(1)->IsSelfVisible());
    ASSERT_EQ(List(L"listSMSContent")->GetCount(), 4);
    EXPECT_FALSE(Bubble(0)->IsSelfVisible());
    EXPECT_FALSE(Bubble(1)->IsSelfVisible());
    EXPECT_TRUE(Bubble(3)->IsSelfVisible());

    a->hidden = 1;
    List(L"listSMS")->SelectItem(-1);
    frame.RefreshSmsList();
    EXPECT_EQ(List(L"listSMSContent")->GetCount(), 0);
    EXPECT_FALSE(Shown(L"LayoutSMS"));
    EXPECT_TRUE(Shown(L"LayoutSMS_EmptyText"));
}

// [SECTION] The common search box

TEST_F(sms_page, TheCommonBoxSearchesThePagesRecordsInEveryScript)
{
    SearchingFrame& frame = OpenWithStore();
    SmsChain chain;
    chain.Add("+49151", "Jürgen Müller", {{"Hallo"}});
    chain.Add("+86138", "张伟", {{"你好"}});
    chain.Add("+97150", "Omar", {{"مرحبا بك"}, {"see you"}});
    chain.Add("+1555", "Mia", {{"party 🎉 tonight"}});
    Scan(DataTypeSms, chain.First());
    frame.SelectTabPage(4, L"tabScanResult");
    CControlUI* box = Find(L"editSearch_Common");
    auto search = [&](const std::wstring& text) {
        box->SetText(text);
        frame.m_pm.SendNotify(box, L"textchanged");
        test::PumpPending();
    };
    auto visibleRows = [&] {
        std::vector<int> rows;
        for (int i = 0; i < List(L"listSMS")->GetCount(); ++i) {
            if (List(L"listSMS")->GetItemAt(i)->IsSelfVisible()) rows.push_back(i);
        }
        return rows;
    };
    struct Case {
        std::wstring text;
        std::vector<int> rows;
    };
    const Case cases[] = {{L"m\u00fcller", {0}}, {L"M\u00dcLLER", {0}}, {L"\u5f20", {1}},
                          {L"\u0645\u0631\u062d\u0628\u0627", {2}}, {L"\U0001F389", {3}}, {L"", {0, 1, 2, 3}}};
    int done = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.text));
        search(c.text);
        ASSERT_TRUE(PumpUntil([&] { return frame.searchesDone == done + 1; }));
        done = frame.searchesDone;
        EXPECT_EQ(visibleRows(), c.rows);
    }
    // The same text, with white space of any script around it, starts nothing.
    search(L"\u5f20");
    ASSERT_TRUE(PumpUntil([&] { return frame.searchesDone == done + 1; }));
    done = frame.searchesDone;
    for (const std::wstring& same : {std::wstring(L"\u5f20"), std::wstring(L"  \u5f20 "), std::wstring(L"\u3000\u5f20\u00a0")}) {
        search(same);
        PumpUntil([] { return false; }, 1);
        EXPECT_EQ(frame.searchesDone, done) << WideToUtf8(same);
    }
    EXPECT_FALSE(Shown(L"layoutSearch"));
}

TEST_F(sms_page, TheCommonBoxSearchesOnlyRecordPagesOfARecordScan)
{
    SearchingFrame& frame = OpenWithStore();
    SmsChain chain;
    chain.Add("+1", "A", {{"x"}});
    Scan(DataTypeSms, chain.First());
    CControlUI* box = Find(L"editSearch_Common");
    auto searchOn = [&](int page, const std::wstring& text) {
        frame.SelectTabPage(page, L"tabScanResult");
        box->SetText(text);
        frame.m_pm.SendNotify(box, L"textchanged");
        test::PumpPending();
        PumpUntil([] { return false; }, 1);
    };
    frame.GetDataTypeNames().selectedTypes = AllDataTypes;
    searchOn(11, L"photo");  // remembered, nothing searched
    EXPECT_EQ(frame.searchesDone, 0);
    frame.GetDataTypeNames().selectedTypes = DataTypePhoto | DataTypeVideo;
    searchOn(4, L"x");
    EXPECT_EQ(frame.searchesDone, 0);
}

TEST_F(sms_page, TheCommonBoxEmptiesTheChatBoxesOfItsPage)
{
    SearchingFrame& frame = OpenWithStore();
    const wchar_t* const chatBoxes[] = {L"editSearch_WxAddressBook", L"editSearch_WxChat", L"editSearch_WaChat"};
    // A skin without the chat pages' boxes gets them beside the common box.
    for (const wchar_t* name : chatBoxes) {
        if (Find(name) != nullptr) continue;
        auto* box = new CEditUI;
        box->SetName(name);
        ASSERT_TRUE(dynamic_cast<CContainerUI*>(Find(L"editSearch_Common")->GetParent())->Add(box));
    }
    auto type = [&](const wchar_t* name, const std::wstring& text) {
        static_cast<CEditUI*>(Find(name)->GetInterface(L"Edit"))->ReplaceTextByUser(text);
        test::PumpPending();
    };
    struct Case {
        int page;
        std::vector<std::wstring> left;  // the chat boxes' texts afterwards
    };
    const Case cases[] = {{16, {L"", L"", L"wa"}}, {17, {L"", L"", L"wa"}}, {19, {L"wxc", L"wx", L""}},
                          {6, {L"wxc", L"wx", L"wa"}}, {4, {L"wxc", L"wx", L"wa"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        frame.SelectTabPage(c.page, L"tabScanResult");
        type(L"editSearch_WxAddressBook", L"wxc");
        type(L"editSearch_WxChat", L"wx");
        type(L"editSearch_WaChat", L"wa");
        type(L"editSearch_Common", L"M\u00fcller");
        std::vector<std::wstring> left;
        for (const wchar_t* name : chatBoxes) left.push_back(Find(name)->GetText());
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(Find(L"editSearch_Common")->GetText(), L"M\u00fcller");
    }
}

// [SECTION] Recovery

TEST_F(sms_page, NothingTickedOrNoFolderRecoversNothing)
{
    SmsChain chain;
    SearchingFrame& frame = OpenWithOneMessage(chain, "x");
    auto recover = [&] { SendRecover(frame); };
    ScopedTempFolder target;
    frame.nextFolder = Utf8ToWide(target.Path());
    {
        BoxAnswerer boxes;
        recover();
        ASSERT_TRUE(PumpUntil([&] { return !boxes.Texts().empty(); }));
        EXPECT_EQ(boxes.Texts().at(0), LoadLangString(L"NoSelectFile", L"Message"));
    }
    EXPECT_TRUE(frame.pickerTitles.empty());

    // A plain file stands where the folder would be made: nothing is written.
    Store().SetChecked(DataTypeSms, true, 0);
    const fs::path blocker = fs::path(target.Path()) / "file";
    std::ofstream(blocker) << "x";
    frame.nextFolder = Utf8ToWide(blocker.string());
    {
        BoxAnswerer boxes;
        recover();
        ASSERT_TRUE(PumpUntil([&] { return !boxes.Texts().empty(); }));
        EXPECT_EQ(boxes.Texts().at(0), LoadLangString(L"RecoverFolderFailed", L"Message"));
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(target.Path()), fs::directory_iterator()), 1);

    frame.nextFolder.clear();  // the picker was cancelled
    recover();
    EXPECT_EQ(frame.pickerTitles, std::vector<std::wstring>(2, LoadLangString(L"ChooseRecoverFolder", L"UI")));
}

// The picked folder is taken as it stands, a link too; a link planted as the folder the
// recovery makes in it is refused by name, and nothing reaches where it points.
TEST_F(sms_page, TheRecoveryFolderIsNeverALinkButThePickedFolderMayBe)
{
    SmsChain chain;
    SearchingFrame& frame = OpenWithOneMessage(chain, "over the link");
    Store().SetChecked(DataTypeSms, true, 0);
    const std::string folderName = WideToUtf8(LoadLangString(L"RecoverFile", L"UI"));
    ScopedTempFolder shared;
    ScopedTempFolder outside;
    const std::string planted = shared.File(folderName);
    ASSERT_EQ(::symlink(outside.Path().c_str(), planted.c_str()), 0);
    frame.nextFolder = Utf8ToWide(shared.Path());
    {
        BoxAnswerer boxes;
        SendRecover(frame);
        ASSERT_TRUE(PumpUntil([&] { return !boxes.Texts().empty(); }));
        EXPECT_NE(boxes.Texts()[0].find(Utf8ToWide(planted)), std::wstring::npos) << "the link is named";
    }
    EXPECT_TRUE(fs::is_empty(outside.Path()));

    ScopedTempFolder real;
    const std::string picked = shared.File("picked");
    ASSERT_EQ(::symlink(real.Path().c_str(), picked.c_str()), 0);
    frame.nextFolder = Utf8ToWide(picked);
    {
        BoxAnswerer finalQuestion(L"btnClose");
        SendRecover(frame);
        ASSERT_TRUE(PumpUntil([&] { return !finalQuestion.Texts().empty(); }));
    }
    EXPECT_NE(AllFilesText(fs::path(real.Path()) / folderName).find("over the link"), std::string::npos);
}

// A full disk met by a recovery is told once, by the recovery's end box (with the advice the
// main window's notice of a full disk gives), and not again by the main window afterwards.
TEST_F(sms_page, AFullDiskIsToldOnceByTheEndOfTheRecovery)
{
    SmsChain chain;
    SearchingFrame& frame = OpenWithOneMessage(chain, "no room for this");
    Store().SetChecked(DataTypeSms, true, 0);
    FailingExportOutput full(0);
    Store().SetExportOutput(&full);
    ScopedTempFolder target;
    frame.nextFolder = Utf8ToWide(target.Path());
    {
        BoxAnswerer boxes;
        SendRecover(frame);
        ASSERT_TRUE(PumpUntil([&] { return !boxes.Texts().empty(); }));
        EXPECT_FALSE(PumpUntil([&] { return boxes.Texts().size() > 1; }, 1)) << "the main window said it again";
        const std::wstring expected =
            LoadLangString(L"RecoverStoppedDiskFull", L"Message") + L"\n" + LoadLangString(L"RecoveredNothing", L"UI") +
            L"\n" +
            FormatWithArguments(LoadLangString(L"NotRecoveredItems", L"UI"),
                                {std::wstring_view(LoadLangString(L"DataTypeSms", L"UI"))});
        EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{expected});
    }
    Store().SetExportOutput(nullptr);
}

// [SECTION] From a backup on the computer to the recovered tables

const std::string kSmsDb =
    kSmsDbTables +
    "INSERT INTO handle VALUES (1, '+4915112345678', 'SMS'), (2, '+8613812345678', 'SMS'),"
    " (3, '+971501234567', 'iMessage');"
    "INSERT INTO chat VALUES (1, 'SMS;-;+4915112345678', '+4915112345678', NULL),"
    " (2, 'SMS;-;+8613812345678', '+8613812345678', NULL), (3, 'iMessage;-;+971501234567', '+971501234567', NULL);"
    "INSERT INTO chat_handle_join VALUES (1, 1), (2, 2), (3, 3);"
    "INSERT INTO message VALUES (1, 'a', 'Grüße aus München', NULL, 1, 699357600000000000, 0, 0),"
    " (2, 'b', '你好，明天见', NULL, 2, 699357700000000000, 0, 0),"
    " (3, 'c', 'مرحبا 😀', NULL, 3, 699357800000000000, 1, 0);"
    "INSERT INTO chat_message_join VALUES (1, 1, 0), (2, 2, 0), (3, 3, 0);";

TEST_F(sms_page, AScannedBackupRecoversExactlyTheTickedConversations)
{
    // Since iOS 16 a body may be kept only as an archived attributed string.
    std::string archived;
    for (unsigned char c : backup_builder::ReadFile(std::string(TESSALY_TESTDATA_DIR) + "/typedstream/WeirdText")) {
        archived += "0123456789abcdef"[c >> 4];
        archived += "0123456789abcdef"[c & 15];
    }
    ComputerBackup backup;
    ASSERT_TRUE(backup.AddDatabase("HomeDomain", "Library/SMS/sms.db",
                                   kSmsDb + "INSERT INTO message VALUES (4, 'd', NULL, x'" + archived +
                                       "', 1, 699357650000000000, 0, 0); INSERT INTO chat_message_join VALUES (1, 4, 0);"));
    SearchingFrame& frame = OpenAndScan<SearchingFrame>(backup);
    ASSERT_TRUE(frame.IsScanFinished());

    ASSERT_EQ(List(L"listSMS")->GetCount(), 3);
    ASSERT_EQ(Store().smsMap.size(), 3u);
    std::map<std::wstring, int> rowOf;
    for (int i = 0; i < 3; ++i) rowOf[RowText(i, L"PhoneNumber")] = i;
    // The check box of a row ticks the record filed under the row's position.
    Store().SetChecked(DataTypeSms, true, rowOf.at(L"+4915112345678"));
    Store().SetChecked(DataTypeSms, true, rowOf.at(L"+971501234567"));

    std::size_t finalQuestions = 0;
    const std::string text = RecoverTicked(frame, finalQuestions);
    EXPECT_NE(text.find("Grüße aus München"), std::string::npos);
    EXPECT_NE(text.find("𝖍𝖊𝖑𝖑𝖔 𝖜𝖔𝖗𝖑𝖉"), std::string::npos);
    EXPECT_NE(text.find("مرحبا 😀"), std::string::npos);
    EXPECT_EQ(text.find("你好，明天见"), std::string::npos);
    EXPECT_EQ(finalQuestions, 1u);
}

TEST_F(sms_page, ARecoveredMessageSitsInItsConversationReadableAndTheFilterReachesIt)
{
    // Jürgen's message 5 was deleted with its join row, the way Messages deletes one, and
    // its bytes stay in the database's free space.
    ComputerBackup backup;
    ASSERT_TRUE(backup.AddDatabase(
        "HomeDomain", "Library/SMS/sms.db",
        "PRAGMA secure_delete=OFF;" + kSmsDb +
            "INSERT INTO message VALUES (4, 'd', 'Bis morgen beim Bäcker', NULL, 1, 699357620000000000, 1, 0),"
            " (5, 'e', 'Gelöscht: ruf mich bitte heute Abend zurück', NULL, 1, 699357610000000000, 0, 0),"
            " (6, 'f', 'Schönes Wochenende!', NULL, 1, 699357630000000000, 0, 0);"
            "INSERT INTO chat_message_join VALUES (1, 4, 0), (1, 5, 0), (1, 6, 0);"
            "DELETE FROM chat_message_join WHERE message_id = 5; DELETE FROM message WHERE ROWID = 5;"));
    SearchingFrame& frame = OpenAndScan<SearchingFrame>(backup);
    ASSERT_TRUE(frame.IsScanFinished());

    // The messages page, as the user opens it from the data-type tree.
    auto* tree = dynamic_cast<CTreeList*>(Find(L"typeTree"));
    ASSERT_NE(tree, nullptr);
    for (int i = 0; i < tree->GetCount(); ++i) {
        if (const TreeListNode* node = NodeOfRow(tree->GetItemAt(i)); node != nullptr && node->data == DataTypeSms)
            tree->SelectItem(i);
    }
    test::PumpPending();
    ASSERT_EQ(Page(L"tabScanResult"), 4);

    // No second conversation for Jürgen: the message joins his live one, by date, marked.
    std::vector<std::wstring> numbers;
    for (int i = 0; i < List(L"listSMS")->GetCount(); ++i) numbers.push_back(RowText(i, L"PhoneNumber"));
    ASSERT_EQ(numbers, (std::vector<std::wstring>{L"+4915112345678", L"+8613812345678", L"+971501234567"}));
    List(L"listSMS")->SelectItem(0);
    test::PumpPending();
    const std::wstring deleted = L"Gel\u00f6scht: ruf mich bitte heute Abend zur\u00fcck";
    const std::vector<std::wstring> texts{L"Gr\u00fc\u00dfe aus M\u00fcnchen", deleted, L"Bis morgen beim B\u00e4cker",
                                          L"Sch\u00f6nes Wochenende!"};
    ASSERT_EQ(List(L"listSMSContent")->GetCount(), 8);
    const std::uint32_t pane = List(L"listSMSContent")->GetBkColor();
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        CListSMSElementUI* bubble = Bubble(i);
        const bool isTimeLine = i % 2 == 0;
        if (!isTimeLine) {
            EXPECT_EQ(bubble->GetText(), texts[static_cast<std::size_t>(i / 2)]);
        }
        const bool isDeleted = i / 2 == 1;
        EXPECT_EQ(reinterpret_cast<SmsMessageRecord*>(bubble->GetTag())->deleted, isDeleted ? 1 : 0);
        EXPECT_EQ(bubble->textColor, isDeleted ? kDeletedBubbleTextColor : kBubbleTextColor);
        // every text stays readable on its bubble, the time lines on the pane
        const std::vector<PaintedText> painted = PaintedTexts(*bubble, frame.m_pm, pane);
        ASSERT_EQ(painted.size(), 1u);
        if (isTimeLine) {
            EXPECT_EQ(painted[0].under, pane);
        } else {
            EXPECT_NE(painted[0].under, pane) << "the bubble image under the text";
        }
        EXPECT_GE(ContrastRatio(painted[0].colour, painted[0].under), 4.5) << std::hex << painted[0].colour;
    }

    // Only deleted items: the live conversation stays listed for its deleted message, which
    // the pane shows alone; the other conversations have none.
    Click(L"comboFilter");
    std::vector<bool> rowsShown;
    for (int i = 0; i < 3; ++i) rowsShown.push_back(List(L"listSMS")->GetItemAt(i)->IsSelfVisible());
    EXPECT_EQ(rowsShown, (std::vector<bool>{true, false, false}));
    std::vector<std::wstring> shown;
    for (int i = 0; i < 8; ++i)
        if (Bubble(i)->IsSelfVisible() && Bubble(i)->bubbleType != CListSMSElementUI::kTimeLine)
            shown.push_back(Bubble(i)->GetText());
    EXPECT_EQ(shown, std::vector<std::wstring>{deleted});
    EXPECT_TRUE(Bubble(2)->IsSelfVisible());  // its time line

    // and the recovery of the ticked conversation under the filter writes that message alone
    Store().SetChecked(DataTypeSms, true, 0);
    std::size_t finalQuestions = 0;
    const std::string text = RecoverTicked(frame, finalQuestions);
    EXPECT_NE(text.find(WideToUtf8(deleted)), std::string::npos);
    EXPECT_EQ(text.find("Bis morgen beim Bäcker"), std::string::npos);
}

}  // namespace
}  // namespace mainframe_test
