// Pictures of the media pages for people to look at (build/screens/media_<page>_<code>.png):
// the photo page with its thumbnails and the message attachments page, in every UI language.
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/ui/tests/skinned_display_test.h"
#include "platform/duilib/backend/gtk_backend.h"
#include "platform/duilib/backend/gtk_test_support.h"
#include "platform/duilib/controls/picture.h"
#include "scan/data_type.h"
#include "ui/lists/tree_list.h"
#include "ui/mainframe/tests/main_frame_fixture.h"
#include "ui/mainframe/tests/media_backup.h"

namespace mainframe_test {
namespace {

class media_pages_screens : public MainFrameTest {
protected:
    void SetUp() override
    {
        // The skip comes before the fixture's own SetUp, so no frame is built when there is no
        // display to draw on.
        if (!InitDisplayBackend()) GTEST_SKIP() << "no display";
        MainFrameTest::SetUp();
    }
    // Opens the window, fills a page and takes its picture once the thumbnails are in.
    void Shoot(const std::string& path, std::uint32_t type, int page, const wchar_t* listName)
    {
        MediaBackup media;
        TestMainFrame& frame = Open();
        // Three HEIC files are read once; the six records below cycle through them by i % 3, so
        // each picture appears twice.
        const std::string heic[] = {ScopedTempFolder::Read(std::string(TESSALY_TESTDATA_DIR) + "/heic/arrow.heic"),
                                    ScopedTempFolder::Read(std::string(TESSALY_TESTDATA_DIR) + "/heic/pug.heic"),
                                    ScopedTempFolder::Read(std::string(TESSALY_TESTDATA_DIR) + "/heic/zPug_3.heic")};
        // Rows 0 to 3 go to "Camera Roll" with 4 as the last argument, and rows 4 and 5 go to
        // "Screenshots" with 2. For example, i = 4 gives "IMG_0004.HEIC" in "Screenshots" with
        // heic[1].
        for (int i = 0; i < 6; ++i) {
            media.Record(MediaKindPicture, i < 4 ? "Camera Roll" : "Screenshots", "IMG_000" + std::to_string(i) + ".HEIC",
                         &heic[i % 3], i < 4 ? 4 : 2);
        }
        media.Deliver(frame, type);
        // The main tab goes to page 1 and the tree is built before the result tab switches, so the
        // chosen page has its rows.
        frame.SelectTabPage(1, L"tabMain");
        frame.BuildDataTypeTree(true);
        frame.SelectTabPage(page, L"tabScanResult");
        auto* list = dynamic_cast<CThumbTreeList*>(Find(listName));
        ASSERT_NE(list, nullptr);
        // The wait is false while any child row's "pic" control is missing or has no bitmap. The
        // picture is taken only once every thumbnail has arrived, within 60.
        EXPECT_TRUE(PumpUntil([&] {
            for (const auto& entry : list->GetRoot()->children) {
                for (const auto& item : entry->children) {
                    auto* row = static_cast<CContainerUI*>(item->row);
                    auto* picture = dynamic_cast<CPictureUI*>(row->FindSubControl(L"pic"));
                    if (picture == nullptr || picture->GetBitmap() == nullptr) return false;
                }
            }
            return true;
        }, 60));
        test::RunUntilIdle();
        EXPECT_TRUE(RenderWindowToPng(m_hwnd, path));
        // Over 1000 bytes shows that something was drawn, not just an empty file.
        EXPECT_GT(std::filesystem::file_size(path), 1000u);
        // The store is cleared, the window destroyed and the pending quit taken, so the next
        // language's call starts from a fresh window.
        frame.GetMediaStore().Clear();
        DestroyWindow(m_hwnd);
        test::PumpPending();
        CUiMessageLoop::Get().TakeQuit();
    }
};

TEST_F(media_pages_screens, ThePhotoPageAndTheAttachmentPageInEveryLanguage)
{
    ForEachUiLanguageScreen("media_photos", [&](const std::string& path) { Shoot(path, DataTypePhoto, 11, L"listPhotoThumb"); });
    ForEachUiLanguageScreen("media_sms_attach", [&](const std::string& path) { Shoot(path, DataTypeSmsAttach, 13, L"listSMSPhotoThumb");
    });
}

}  // namespace
}  // namespace mainframe_test
