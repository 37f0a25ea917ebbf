// Going back to the start while the thumbnail queue still holds jobs for the rows of the
// photo page and of an attachment page, over a folder of real pictures: the rows go, the
// queue is stopped first, and nothing it held reaches the window afterwards. Also built
// under AddressSanitizer, where a thumbnail handed to a row that went is a use after free.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/duilib/core/message_loop.h"
#include "scan/data_type.h"
#include "ui/lists/tree_list.h"
#include "ui/mainframe/tests/main_frame_fixture.h"
#include "ui/mainframe/tests/media_backup.h"

namespace mainframe_test {
namespace {

class media_pages_going_back : public MainFrameTest {
protected:
    ThumbCountingFrame& OpenCounting()
    {
        auto* frame = new ThumbCountingFrame(Parts());
        m_hwnd = frame->Create(nullptr, L"Tessaly", WS_VISIBLE, 0);
        test::PumpPending();
        m_frame = frame;
        return *frame;
    }
    int Rows(const wchar_t* list)
    {
        auto* tree = dynamic_cast<CThumbTreeList*>(Find(list));
        return tree != nullptr ? tree->GetCount() : -1;
    }
};

TEST_F(media_pages_going_back, PendingThumbnailsNeverReachTheRowsThatWent)
{
    const std::string pictures[] = {ScopedTempFolder::Read(std::string(TESSALY_TESTDATA_DIR) + "/heic/arrow.heic"),
                                    ScopedTempFolder::Read(std::string(TESSALY_TESTDATA_DIR) + "/heic/zPug_3.heic"),
                                    ScopedTempFolder::Read(std::string(TESSALY_TESTDATA_DIR) + "/heic/pug.heic")};
    // When the user goes back: at once, while the queue hands over its first pictures, and
    // after scrolling has queued two more batches; or closes the window instead.
    enum class When { kAtOnce, kFirstArrived, kAfterScrolling, kClosing };
    for (const When when : {When::kAtOnce, When::kFirstArrived, When::kAfterScrolling, When::kClosing}) {
        SCOPED_TRACE(static_cast<int>(when));
        MediaBackup media;
        ThumbCountingFrame& frame = OpenCounting();
        for (int i = 0; i < 150; ++i) {
            media.Record(MediaKindPicture, "Roll", "IMG_" + std::to_string(i) + ".HEIC", &pictures[i % 3], 150);
        }
        media.Deliver(frame, DataTypePhoto);
        for (int i = 0; i < 60; ++i) media.Record(MediaKindPicture, "Chat", "a" + std::to_string(i) + ".heic", &pictures[1], 60);
        media.Deliver(frame, DataTypeSmsAttach);
        frame.SelectTabPage(1, L"tabMain");
        frame.SelectTabPage(11, L"tabScanResult");
        test::PumpPending();
        if (when == When::kFirstArrived || when == When::kClosing) {
            ASSERT_TRUE(PumpUntil([&] { return frame.thumbnails > 0; }, 60));
        }
        if (when == When::kAfterScrolling) {
            for (int scroll = 0; scroll < 2; ++scroll) frame.m_pm.SendNotify(Find(L"listPhotoThumb"), L"scroll", 500, 500);
            test::PumpPending();
            ASSERT_GT(Rows(L"listPhotoThumb"), 150);  // three batches and their entry
        }
        if (when == When::kClosing) {
            DestroyWindow(m_hwnd);
            test::PumpPending();
            m_frame = nullptr;
            continue;
        }
        Click(L"btnGoBack");
        const int handed = frame.thumbnails;
        EXPECT_EQ(Rows(L"listPhotoThumb"), 0);
        EXPECT_EQ(Rows(L"listSMSPhotoThumb"), 0);
        EXPECT_EQ(frame.GetMediaStore().Count(DataTypePhoto), 0u);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < end) PumpMessageOnce(10);
        EXPECT_EQ(frame.thumbnails, handed);
        // The queue had not emptied: there was something to drop (50 pictures a batch).
        EXPECT_LT(handed, when == When::kAfterScrolling ? 200 : 100);
        DestroyWindow(m_hwnd);
        test::PumpPending();
        m_frame = nullptr;
    }
}

}  // namespace
}  // namespace mainframe_test
