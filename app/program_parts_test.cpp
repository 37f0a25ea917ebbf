// The main window with the program's own parts: the prompt it opens is the real dialog,
// owned by the window, moved between pages and taken down with the window; the backup
// runner reports to the window; the record store counts for the window, reports to it and
// hands it the pictures it asked for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/program_parts.h"
#include "foundation/hashes/md5.h"
#include "foundation/settings/device_connect_info.h"
#include "foundation/settings/window_messages.h"
#include "platform/duilib/controls/layouts.h"
#include "platform/testing/scoped_temp_folder.h"
#include "scan/data_type.h"
#include "scan/stores/head_image_worker.h"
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

// Notes the pictures the window is handed.
class PictureFrame : public TestMainFrame {
public:
    using TestMainFrame::TestMainFrame;
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override
    {
        if (msg == WM_HEAD_IMAGE_READY) jobs.push_back(*reinterpret_cast<const HeadImageJob*>(wParam));
        return TestMainFrame::HandleCustomMessage(msg, wParam, lParam, handled);
    }
    std::vector<HeadImageJob> jobs;
};

TEST_F(ProgramParts, TheRecordStoreHandsAskedPicturesToTheWindow)
{
    ScopedTempFolder root;
    theBackupRoot = Utf8ToWide(root.Path()) + L"/";
    // Cached already, so nothing is fetched: the address leads nowhere.
    const std::string url = "http://127.0.0.1:9/card.jpg";
    char digest[33] = {};
    Md5Hex(url.c_str(), digest, sizeof digest);
    const std::string file = root.Path() + "/head/wechat/" + digest + ".jpg";
    std::filesystem::create_directories(root.Path() + "/head/wechat");
    std::ofstream(file) << "cached";
    MainFrameParts parts = ProgramMainFrameParts();
    parts.decryptDrives = SandboxDrive();
    IRecordStore* records = parts.resultStore.get();
    auto* frame = new PictureFrame(std::move(parts));
    m_hwnd = frame->Create(nullptr, L"Tessaly", WS_VISIBLE, 0);
    test::PumpPending();
    m_frame = frame;

    const int message = 0;
    records->QueueHeadImage({.url = url, .urgent = true, .width = 48, .height = 48, .listName = L"listWXChatContent",
                             .index = 3, .record = &message});
    ASSERT_TRUE(PumpUntil([&] { return !frame->jobs.empty(); }));
    const HeadImageJob& job = frame->jobs.front();
    EXPECT_EQ(job.filePath, Utf8ToWide(file));
    EXPECT_EQ(job.url, Utf8ToWide(url));
    EXPECT_EQ(job.priority, 1);
    EXPECT_EQ(job.width, 48);
    EXPECT_EQ(job.height, 48);
    EXPECT_EQ(job.listName, L"listWXChatContent");
    EXPECT_EQ(job.controlName, L"");
    EXPECT_EQ(job.index, 3);
    EXPECT_EQ(job.record, &message);
    EXPECT_EQ(job.rowPicture + job.listSelectionPicture + job.comboSelectionPicture, 0);
    DestroyWindow(m_hwnd);
    test::PumpPending();
    theBackupRoot.clear();
}

}  // namespace
}  // namespace mainframe_test
