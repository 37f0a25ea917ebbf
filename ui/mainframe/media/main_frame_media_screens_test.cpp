// Pictures of the media pages for people to look at (build/screens/media_<page>_<code>.png):
// the photo page with its thumbnails and the message attachments page, in every UI language.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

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
        // The display backend has to start before MainFrameTest::SetUp runs, so without a display
        // the test fails or skips here and the fixture's own setup never runs.
        if (!InitDisplayBackend()) return test::FailOrSkipWithoutDisplay();
        MainFrameTest::SetUp();
    }
    // Opens the window and fills a page with six photos; returns once the thumbnails are in.
    CThumbTreeList* Fill(MediaBackup& media, std::uint32_t type, int page, const wchar_t* listName)
    {
        TestMainFrame& frame = Open();
        // Three HEIC files are read once and shared, and photo i takes heic[i % 3], so photos 0
        // and 3 get the first file, 1 and 4 the second, and 2 and 5 the third.
        const std::string heic[] = {ScopedTempFolder::Read(std::string(TESSALY_TESTDATA_DIR) + "/heic/arrow.heic"),
                                    ScopedTempFolder::Read(std::string(TESSALY_TESTDATA_DIR) + "/heic/pug.heic"),
                                    ScopedTempFolder::Read(std::string(TESSALY_TESTDATA_DIR) + "/heic/zPug_3.heic")};
        for (int i = 0; i < 6; ++i) {
            // Photos 0 to 3 go under "Camera Roll" with a group count of 4, and photos 4 and 5 go
            // under "Screenshots" with 2, so the page shows two entries.
            media.Record(MediaKindPicture, i < 4 ? "Camera Roll" : "Screenshots", "IMG_000" + std::to_string(i) + ".HEIC",
                         &heic[i % 3], i < 4 ? 4 : 2);
        }
        // The records are delivered first. Tab 1 of tabMain is then shown and the data-type tree
        // is built, and only after that is the result page chosen.
        media.Deliver(frame, type);
        frame.SelectTabPage(1, L"tabMain");
        frame.BuildDataTypeTree(true);
        frame.SelectTabPage(page, L"tabScanResult");
        // A missing list is reported by EXPECT_NE and returned as null so the caller can stop;
        // Shoot asserts on it.
        auto* list = dynamic_cast<CThumbTreeList*>(Find(listName));
        EXPECT_NE(list, nullptr);
        if (list == nullptr) return nullptr;
        // Pumps for up to the limit of 60 passed to PumpUntil, until every item under every entry
        // has a bitmap; any row still without one keeps it pumping.
        EXPECT_TRUE(PumpUntil([&] {
            for (const auto& entry : list->GetRoot()->children) {
                for (const auto& item : entry->children) {
                    if (Picture(item.get())->GetBitmap() == nullptr) return false;
                }
            }
            return true;
        }, 60));
        // Lets work still pending after the last bitmap arrived finish before the list is handed
        // back.
        test::RunUntilIdle();
        return list;
    }
    static CControlUI* InRow(TreeListNode* item, const wchar_t* name)
    {
        // The row is treated as a container and searched by control name, so the same name can sit
        // in every row.
        return static_cast<CContainerUI*>(item->row)->FindSubControl(name);
    }
    static CPictureUI* Picture(TreeListNode* item) { return dynamic_cast<CPictureUI*>(InRow(item, L"pic")); }
    void Close()
    {
        // The store is cleared before the window is destroyed. Pending messages are then pumped
        // and a quit left in the loop is taken, so the next Fill starts from an empty store and an
        // idle loop.
        m_frame->GetMediaStore().Clear();
        DestroyWindow(m_hwnd);
        test::PumpPending();
        CUiMessageLoop::Get().TakeQuit();
    }
    // Takes the page's picture once the thumbnails are in.
    void Shoot(const std::string& path, std::uint32_t type, int page, const wchar_t* listName)
    {
        MediaBackup media;
        ASSERT_NE(Fill(media, type, page, listName), nullptr);
        EXPECT_TRUE(RenderWindowToPng(m_hwnd, path));
        // A file of more than 1000 bytes rules out an empty render.
        EXPECT_GT(std::filesystem::file_size(path), 1000u);
        Close();
    }
};

// The window's pixels inside a rectangle, as the window draws them.
std::vector<std::uint32_t> PixelsIn(HWND hwnd, const RECT& rc, const std::string& path)
{
    std::vector<std::uint32_t> pixels;
    // An empty vector comes back when rendering or reading the PNG fails, and the test asserts
    // that the result is not empty.
    if (!RenderWindowToPng(hwnd, path)) return pixels;
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create_from_png(path.c_str()), cairo_surface_destroy);
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return pixels;
    cairo_surface_flush(surface.get());
    const auto* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = rc.top; y < rc.bottom; ++y) {
        for (int x = rc.left; x < rc.right; ++x) {
            // Each pixel is 4 bytes, found at y * stride + x * 4. For example, with a stride of
            // 4000, pixel (10, 2) is read at byte 8040. The rectangle is in window coordinates,
            // which match the image's.
            pixels.push_back(*reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4));
        }
    }
    return pixels;
}

// The mean difference of two pictures of the same rectangle, per colour channel (0 to 255).
double MeanChannelDifference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Shifts 0, 8 and 16 pick the three colour bytes, and the top byte (alpha in cairo's
        // ARGB32 layout) is left out.
        for (int shift : {0, 8, 16}) sum += std::abs(int(a[i] >> shift & 0xFF) - int(b[i] >> shift & 0xFF));
    }
    // Dividing by three channels per pixel gives a mean per channel. For example, one pixel that
    // differs by 30 in one channel gives 10. Empty input gives 0.
    return a.empty() ? 0 : sum / (3.0 * a.size());
}

TEST_F(media_pages_screens, AHoveredTickedAndSelectedTileStillShowsItsPicture)
{
    MediaBackup media;
    CThumbTreeList* list = Fill(media, DataTypePhoto, 11, L"listPhotoThumb");
    ASSERT_NE(list, nullptr);
    // The first item of the first entry, which is the first photo under "Camera Roll".
    TreeListNode* item = list->GetRoot()->children.front()->children.front().get();
    const RECT picture = Picture(item)->GetPos();
    ASSERT_GT(picture.right - picture.left, 0);
    ScopedTempFolder folder;
    const auto before = PixelsIn(m_hwnd, picture, folder.Path() + "/before.png");
    // The mouse on the picture (its preview button), the box ticked and the row selected.
    auto* preview = dynamic_cast<CButtonUI*>(InRow(item, L"preViewPic"));
    ASSERT_NE(preview, nullptr);
    TEventUI enter;
    enter.Type = UIEVENT_MOUSEENTER;
    enter.pSender = preview;
    // The mouse-enter event is sent straight to the button, which makes it hot without a real
    // pointer.
    preview->DoEvent(enter);
    ASSERT_TRUE(preview->IsHot());
    dynamic_cast<COptionUI*>(InRow(item, L"cbThumb"))->Selected(true);
    static_cast<CListContainerElementUI*>(item->row)->Select(true);
    test::RunUntilIdle();
    const auto after = PixelsIn(m_hwnd, picture, folder.Path() + "/after.png");
    ASSERT_EQ(before.size(), after.size());
    ASSERT_FALSE(before.empty());
    // A light tint at most: the picture stays what the person sees.
    EXPECT_LT(MeanChannelDifference(before, after), 24.0);
    Close();
}

TEST_F(media_pages_screens, ThePhotoPageAndTheAttachmentPageInEveryLanguage)
{
    // Each UI language gets its own file path from ForEachUiLanguageScreen. Page 11 is the photos
    // and page 13 the message attachments, each with its own list.
    ForEachUiLanguageScreen("media_photos", [&](const std::string& path) { Shoot(path, DataTypePhoto, 11, L"listPhotoThumb"); });
    ForEachUiLanguageScreen("media_sms_attach", [&](const std::string& path) { Shoot(path, DataTypeSmsAttach, 13, L"listSMSPhotoThumb");
    });
}

}  // namespace
}  // namespace mainframe_test
