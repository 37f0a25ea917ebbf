// The main window with the program's own parts: the prompt it opens is the real dialog,
// owned by the window, moved between pages and taken down with the window; the backup
// runner reports to the window; the record store counts for the window and reports to it.
#include <gtest/gtest.h>

#include "app/program_parts.h"
#include "platform/duilib/controls/layouts.h"
#include "scan/data_type.h"
#include "scan/stores/result_store.h"
#include "ui/mainframe/tests/main_frame_fixture.h"

namespace mainframe_test {
namespace {

class ProgramParts : public MainFrameTest {};

TEST_F(ProgramParts, ThePromptIsTheRealDialogOwnedByTheWindow)
{
    MainFrameParts parts = ProgramMainFrameParts();
    ASSERT_NE(parts.backupRunner, nullptr);
    ASSERT_TRUE(parts.makePromptDialog && parts.makeDriverJob);
    TestMainFrame& frame = Open(std::move(parts));
    auto page = [&frame] {
        auto* tab = dynamic_cast<CTabLayoutUI*>(frame.GetPromptDialog()->GetPaintManager()->FindControl(L"tabMain"));
        return tab != nullptr ? tab->GetCurSel() : -1;
    };

    frame.ShowPromptPage(2, true, 7, 0);
    test::PumpPending();
    ASSERT_NE(frame.GetPromptDialog(), nullptr);
    const HWND prompt = frame.GetPromptDialog()->GetHWND();
    ASSERT_TRUE(::IsWindow(prompt));
    EXPECT_EQ(page(), 2);
    CControlUI* size = frame.GetPromptDialog()->GetPaintManager()->FindControl(L"BackupSize");
    ASSERT_NE(size, nullptr);
    EXPECT_NE(size->GetText().find(L"7.00MB"), std::wstring::npos);

    // The same dialog moves to the next page; hiding it keeps it.
    frame.ShowPromptPage(5, true, 0, 0);
    test::PumpPending();
    EXPECT_EQ(frame.GetPromptDialog()->GetHWND(), prompt);
    EXPECT_EQ(page(), 5);
    frame.ShowPromptPage(5, false, 0, 0);
    test::PumpPending();
    EXPECT_TRUE(::IsWindow(prompt));

    DestroyWindow(m_hwnd);
    test::PumpPending();
    EXPECT_FALSE(::IsWindow(prompt));
}

TEST_F(ProgramParts, TheRecordStoreCountsFiledRecordsAndGoingBackEmptiesIt)
{
    MainFrameParts parts = ProgramMainFrameParts();
    auto* records = dynamic_cast<ProgramRecordStore*>(parts.resultStore.get());
    ASSERT_NE(records, nullptr);
    TestMainFrame& frame = Open(std::move(parts));
    CResultStore* store = records->Store();
    ASSERT_NE(store, nullptr);

    SmsConversationRecord sms[2]{};
    MemoRecord memo{};
    store->AddRecord(DataTypeSms, 0, &sms[0]);
    store->AddRecord(DataTypeSms, 1, &sms[1]);
    store->AddRecord(DataTypeMemo, 0, &memo);
    EXPECT_EQ(records->Count(DataTypeSms), 2u);
    EXPECT_EQ(records->Count(DataTypeMemo), 1u);
    EXPECT_EQ(records->Count(DataTypeCalendar), 0u);

    // The store reports to the window: a content search shows the window's search layout.
    store->StartSearch(DataTypeMemo, L"x");
    EXPECT_TRUE(Shown(L"layoutSearch"));
    EXPECT_FALSE(Shown(L"layoutResult"));

    frame.GoBackToStart();
    test::PumpPending();
    EXPECT_EQ(records->Count(DataTypeSms), 0u);
    EXPECT_EQ(records->Count(DataTypeMemo), 0u);
}

}  // namespace
}  // namespace mainframe_test
