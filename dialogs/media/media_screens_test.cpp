// The player and the preview on screen, one picture per UI language under build/screens/
// for people to look at: the player showing a clip (its video widget drawn into the
// picture), and arrow.heic in the preview.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "dialogs/media/media_player_wnd.h"
#include "dialogs/media/preview_window.h"
#include "dialogs/media/tests/media_clips.h"
#include "foundation/ui/tests/skinned_display_test.h"
#include "platform/duilib/backend/cairo_handles.h"
#include "platform/duilib/backend/wnd_ui.h"
#include "platform/testing/scoped_temp_folder.h"

using namespace DuiLib;

namespace {

namespace fs = std::filesystem;

// Draws the hosted widget onto the picture of the window at the control's place.
bool DrawWidgetInto(const std::string& png, GtkWidget* widget, const RECT& rc)
{
    CairoSurfacePtr surface(cairo_image_surface_create_from_png(png.c_str()));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return false;
    {
        CairoPtr cr(cairo_create(surface.get()));
        cairo_rectangle(cr.get(), rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
        cairo_clip(cr.get());
        cairo_translate(cr.get(), rc.left, rc.top);
        gtk_widget_draw(widget, cr.get());
    }
    cairo_surface_flush(surface.get());
    return cairo_surface_write_to_png(surface.get(), png.c_str()) == CAIRO_STATUS_SUCCESS;
}

class media_player_screens : public SkinnedDisplayTest {};

TEST_F(media_player_screens, the_player_showing_a_clip_in_every_language)
{
    ScopedTempFolder folder("media_screens-");
    const std::string clip = folder.File("IMG_0001.MOV");
    ASSERT_TRUE(media_test::MakeMovClip(clip));
    ForEachUiLanguageScreen("media_player", [&](const std::string& path) {
        MediaPlayerParts parts;
        parts.filePlayer = [] {
            auto player = std::make_unique<CMemPlayer>();
            // No sound card here: the sound goes nowhere, the picture to the window.
            player->SetSinkFactory(MediaSinkFactory{[] { return gst_element_factory_make("fakesink", nullptr); }, nullptr});
            return player;
        };
        CMediaPlayerWnd window(std::move(parts));
        window.SetMedia(1, Utf8ToWide(clip), L"MOV");
        window.Create(nullptr, L"", 0x10CB0000u, 0x110);
        window.ShowWindow(true);
        auto* video = dynamic_cast<CWndUI*>(window.m_pm.FindControl(L"wndMedia"));
        ASSERT_NE(video, nullptr);
        ASSERT_TRUE(test::RunUntil([&] { return video->GetWidget() != nullptr && window.Player()->GetCurrentPosition() > 5'000'000; }, 8000));
        window.Player()->SetPlaying(false);
        window.UpdateProgress();
        test::RunUntilIdle();
        EXPECT_NE(window.GetDlgItemTextW(L"labelPlayTime"), L"00:00:00/00:00:00");
        ASSERT_TRUE(RenderWindowToPng(window.GetHWND(), path));
        EXPECT_TRUE(DrawWidgetInto(path, video->GetWidget(), video->GetPos()));
        window.Close(1);
        test::RunUntilIdle();
    });
}

TEST_F(media_player_screens, arrow_heic_in_the_preview_in_every_language)
{
    ForEachUiLanguageScreen("photo_preview", [&](const std::string& path) {
        auto* window = new CPreViewWindow(Utf8ToWide(TESSALY_TESTDATA_DIR "/heic/arrow.heic"), L"IMG_0001.HEIC");
        window->Create(nullptr, L"", 0x96CC0000u, 0x100);
        window->CenterWindow();
        window->ShowWindow(true);
        ASSERT_TRUE(test::RunUntil([window] { return window->IsLoaded(); }));
        test::RunUntilIdle();
        EXPECT_TRUE(RenderWindowToPng(window->GetHWND(), path));
        window->Close(1);  // it deletes itself
        test::RunUntilIdle();
    });
}

}  // namespace
