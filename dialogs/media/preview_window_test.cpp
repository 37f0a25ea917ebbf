// The photo preview headless: where a picture is drawn in its box, which names count as
// HEIC, the loader on real HEIC fixtures and a JPEG, pictures that cannot be shown, the
// loading text, and closing while the loader runs.
#include "dialogs/media/preview_window.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "dialogs/media/tests/player_window_fixture.h"
#include "export/heic2jpeg.h"
#include "platform/duilib/controls/layouts.h"
#include "platform/duilib/controls/render_recorder.h"

using namespace DuiLib;

namespace {

namespace fs = std::filesystem;

TEST(photo_preview, pictures_fit_the_box_and_are_never_enlarged)
{
    const RECT box{10, 20, 410, 320};  // 400 x 300
    const struct {
        int width, height;
        RECT expected;
    } cases[] = {
        {200, 100, {110, 120, 310, 220}},   // smaller: own size, centred
        {400, 300, {10, 20, 410, 320}},     // exactly the box
        {800, 200, {10, 120, 410, 220}},    // wide: the box's width, centred vertically
        {300, 600, {135, 20, 285, 320}},    // tall: the box's height, centred horizontally
        {401, 300, {10, 20, 410, 319}},     // one pixel too wide
        {1, 1, {209, 169, 210, 170}},
    };
    for (const auto& c : cases) {
        RECT target{};
        ASSERT_TRUE(PreviewPictureRect(c.width, c.height, box, &target)) << c.width << "x" << c.height;
        EXPECT_EQ(target, c.expected) << c.width << "x" << c.height;
    }
    RECT untouched{1, 2, 3, 4};
    EXPECT_FALSE(PreviewPictureRect(0, 10, box, &untouched));
    EXPECT_FALSE(PreviewPictureRect(10, -1, box, &untouched));
    EXPECT_EQ(untouched, (RECT{1, 2, 3, 4}));
}

TEST(photo_preview, heic_flag_comes_from_the_display_names_last_extension)
{
    const struct {
        const wchar_t* name;
        bool heic;
    } cases[] = {{L"a.HEIC", true}, {L"IMG_0001.heic", true}, {L"b.HeIc", true}, {L"", false},
                 {L"a.heic.jpg", false}, {L"heic", false}, {L"a.heics", false}};
    for (const auto& c : cases) EXPECT_EQ(IsHeicDisplayName(c.name), c.heic) << WideToUtf8(c.name);
}

class photo_preview_window : public media_test::PlayerWindowTest {
protected:
    // Opens the preview (which deletes itself) and waits for its loader.
    CPreViewWindow* Open(const std::string& path, const std::wstring& name)
    {
        auto* window = new CPreViewWindow(Utf8ToWide(path), name);
        window->Create(parent_.GetHWND(), L"", 0x96CC0000u, 0x100);
        test::PumpPending();
        // A HEIC decode under ThreadSanitizer on a busy machine takes seconds: the limit only
        // ends a hang.
        EXPECT_TRUE(test::PumpUntil([window] { return window->IsLoaded(); }, 60000));
        test::PumpPending();
        return window;
    }
    static int Page(CPreViewWindow* window)
    {
        return dynamic_cast<CTabLayoutUI*>(window->m_pm.FindControl(L"tabView"))->GetCurSel();
    }
    static std::pair<int, int> PictureSize(CPreViewWindow* window)
    {
        return window->WithPicture([](const Bitmap& picture) { return std::make_pair(picture.Width(), picture.Height()); });
    }
};

TEST_F(photo_preview_window, heic_and_jpeg_pictures_are_shown)
{
    const std::string heic = TESSALY_TESTDATA_DIR "/heic/pug.heic";
    const std::string jpeg = backup_.File("pug.jpg");
    ASSERT_EQ(HeicFileToJpegFile(Utf8ToWide(heic), Utf8ToWide(jpeg), nullptr), 0);
    const struct {
        std::string path;
        const wchar_t* name;
    } cases[] = {{heic, L"IMG_0001.HEIC"}, {jpeg, L""}, {jpeg, L"IMG_0002.JPG"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.name));
        CPreViewWindow* window = Open(c.path, c.name);
        EXPECT_EQ(Page(window), 1);
        const auto size = PictureSize(window);
        EXPECT_GT(size.first, 0);
        EXPECT_GT(size.second, 0);
        EXPECT_EQ(window->GetDlgItemTextW(L"caption").rfind(L"Preview ", 0), 0u);
        // Painted into the control's area less 4 pixels a side, at most the picture's size.
        test::CRenderRecorder recorder;
        auto* control = dynamic_cast<CPreViewCtrl*>(window->m_pm.FindControl(L"preViewCtrl"));
        ASSERT_NE(control, nullptr);
        control->SetPos(RECT{0, 0, 208, 158});
        control->DoPaint(nullptr, control->GetPos());
        ASSERT_FALSE(recorder.calls.empty());
        const test::TRenderCall& drawn = recorder.calls.back();
        EXPECT_EQ(drawn.what, L"bitmap");
        EXPECT_GE(drawn.rc.left, 4);
        EXPECT_GE(drawn.rc.top, 4);
        EXPECT_LE(drawn.rc.right, 204);
        EXPECT_LE(drawn.rc.bottom, 154);
        EXPECT_LE(drawn.rc.right - drawn.rc.left, size.first);
        window->Close(1);
        test::PumpPending();
    }
}

TEST_F(photo_preview_window, pictures_that_cannot_be_shown_give_page_zero)
{
    const std::string heic = TESSALY_TESTDATA_DIR "/heic/pug.heic";
    const struct {
        std::string path;
        const wchar_t* name;
        const wchar_t* caption;
    } cases[] = {
        {backup_.File("missing.jpg"), L"missing.jpg", L"Preview 0 Bytes"},
        {heic, L"a.heic.jpg", nullptr},  // a HEIC file not named so: not decodable as a picture
        {TESSALY_TESTDATA_DIR "/heic/corrupted.heic", L"a.HEIC", nullptr},
        {TESSALY_TESTDATA_DIR "/heic/truncated.heic", L"a.HEIC", nullptr},
        {backup_.Write("noise.png", std::string(300, 'n')), L"noise.png", L"Preview 300 Bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CPreViewWindow* window = Open(c.path, c.name);
        EXPECT_EQ(Page(window), 0);
        if (c.caption != nullptr) {
            EXPECT_EQ(window->GetDlgItemTextW(L"caption"), c.caption);
        }
        window->Close(1);
        test::PumpPending();
    }
}

TEST_F(photo_preview_window, closing_while_the_loader_runs_is_safe)
{
    for (const char* fixture : {"/heic/pug.heic", "/heic/zPug_3.heic", "/heic/arrow.heic"}) {
        auto* window = new CPreViewWindow(Utf8ToWide(std::string(TESSALY_TESTDATA_DIR) + fixture), L"x.heic");
        window->Create(parent_.GetHWND(), L"", 0x96CC0000u, 0x100);
        test::PumpPending();  // "windowinit": the loader starts
        window->Close(1);     // the window deletes itself, waiting for its loader
        test::PumpPending();
    }
}

}  // namespace
