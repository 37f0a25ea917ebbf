// The render engine of self-drawing controls: the seam forwards each call to the installed
// engine (nothing without one), and the Cairo engine puts colours, lines, bitmaps, skin
// images and text where the calls say, on an image surface without a display.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/bitmap/bitmap.h"
#include "platform/duilib/backend/cairo_handles.h"
#include "platform/duilib/backend/cairo_painter.h"
#include "platform/duilib/controls/label.h"
#include "platform/duilib/controls/render_recorder.h"
#include "platform/duilib/core/paint_manager.h"
#include "platform/duilib/core/test_support.h"

namespace DuiLib {
namespace {

class Canvas {
public:
    Canvas(int width, int height)
        : m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)), m_cr(cairo_create(m_surface.get()))
    {
    }
    HDC Dc() const { return m_cr.get(); }
    std::uint32_t At(int x, int y)
    {
        cairo_surface_flush(m_surface.get());
        const unsigned char* data = cairo_image_surface_get_data(m_surface.get());
        return *reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(m_surface.get()) + x * 4);
    }
    // Pixels that are not fully transparent in the rectangle.
    int Inked(const RECT& rc)
    {
        int count = 0;
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x) count += (At(x, y) >> 24) != 0 ? 1 : 0;
        return count;
    }

private:
    CairoSurfacePtr m_surface;
    CairoPtr m_cr;
};

TEST(RenderEngineSeam, CallsReachTheInstalledEngineOnly)
{
    SetRenderEngine(nullptr);
    CRenderEngine::DrawColor(nullptr, RECT{0, 0, 1, 1}, 0xFF000000);
    EXPECT_FALSE(CRenderEngine::DrawImageString(nullptr, nullptr, RECT{}, RECT{}, L"x.png"));
    {
        test::CRenderRecorder recorder;
        CRenderEngine::DrawTextW(nullptr, nullptr, RECT{1, 2, 3, 4}, L"abc", 0xFF444444, 0, DT_SINGLELINE);
        CRenderEngine::DrawHtmlText(nullptr, nullptr, RECT{}, L"<b>x</b>", 0, 1, DT_CENTER);
        CRenderEngine::DrawLine(nullptr, RECT{0, 9, 10, 9}, 1, 0xFFEBEBEB);
        ASSERT_EQ(recorder.calls.size(), 3u);
        EXPECT_EQ(recorder.calls[0].what, L"text");
        EXPECT_EQ(recorder.calls[0].rc, (RECT{1, 2, 3, 4}));
        EXPECT_EQ(recorder.calls[1].what, L"html");
        EXPECT_EQ(recorder.calls[1].font, 1);
        EXPECT_EQ(recorder.calls[2].size, 1);
    }
    EXPECT_EQ(GetRenderEngine(), nullptr);
}

TEST(CairoRenderEngine, ColoursLinesAndBitmapsLandInTheirRectangles)
{
    CCairoPainter engine;
    Canvas canvas(40, 40);
    engine.DrawColor(canvas.Dc(), RECT{2, 2, 6, 6}, 0xFFFF0000);
    EXPECT_EQ(canvas.At(2, 2), 0xFFFF0000u);
    EXPECT_EQ(canvas.At(5, 5), 0xFFFF0000u);
    EXPECT_EQ(canvas.At(6, 6), 0u);

    engine.DrawLine(canvas.Dc(), RECT{0, 20, 40, 20}, 1, 0xFF0000FF);
    EXPECT_EQ(canvas.At(10, 20), 0xFF0000FFu);
    EXPECT_EQ(canvas.At(10, 19), 0u);
    EXPECT_EQ(canvas.At(10, 21), 0u);

    // A 2 x 1 bitmap, green then white, stretched into 10 x 10: the left half green. The
    // alpha bytes are 0 (decoded pictures): drawn without alpha it is opaque all the same.
    Bitmap bitmap = Bitmap::Create(2, 1);
    std::uint8_t* px = bitmap.Pixels();
    px[1] = 0xFF;                        // green
    px[4] = px[5] = px[6] = 0xFF;        // white
    engine.DrawImage(canvas.Dc(), bitmap, RECT{20, 0, 30, 10}, RECT{}, RECT{0, 0, 2, 1}, false, 255);
    EXPECT_EQ(canvas.At(21, 5), 0xFF00FF00u);
    EXPECT_EQ(canvas.At(28, 5), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.At(31, 5), 0u);
}

TEST(CairoRenderEngine, TextStaysInsideItsRectangle)
{
    CCairoPainter engine;
    test::XmlWindow w(LR"(<Window size="100,40"><Control/></Window>)");
    w.Open();
    Canvas canvas(200, 60);
    engine.DrawText(canvas.Dc(), &w.m_pm, RECT{10, 10, 60, 30}, L"Hello world, long text", 0xFF000000, 0,
                    DT_SINGLELINE | DT_VCENTER, false);
    EXPECT_GT(canvas.Inked(RECT{10, 10, 60, 30}), 20);
    EXPECT_EQ(canvas.Inked(RECT{60, 0, 200, 60}), 0);
    EXPECT_EQ(canvas.Inked(RECT{0, 30, 200, 60}), 0);
    // The markup is not drawn as text: the same plain text gives the same picture.
    Canvas html(200, 60), plain(200, 60);
    engine.DrawText(html.Dc(), &w.m_pm, RECT{0, 0, 200, 30}, L"<b>ab</b>", 0xFF000000, 0, DT_SINGLELINE, true);
    engine.DrawText(plain.Dc(), &w.m_pm, RECT{0, 0, 200, 30}, L"ab", 0xFF000000, 0, DT_SINGLELINE, false);
    EXPECT_EQ(html.Inked(RECT{0, 0, 200, 30}), plain.Inked(RECT{0, 0, 200, 30}));
    // An image the package does not hold draws nothing and says so.
    EXPECT_FALSE(engine.DrawImageString(canvas.Dc(), &w.m_pm, RECT{0, 0, 10, 10}, RECT{}, L"file='none.png'"));
    w.DestroyWindow();
}

TEST(Cursor, EveryMoveStartsFromTheArrowAndAControlMayAskForTheHand)
{
    test::XmlWindow w(LR"(<Window size="100,40"><HorizontalLayout><Control name="link"/><Control name="plain"/>
                         </HorizontalLayout></Window>)");
    w.Open();
    CControlUI* link = w.Find(L"link");
    link->OnEvent += CDelegate([&w](void* param) {
        if (static_cast<TEventUI*>(param)->Type == UIEVENT_MOUSEMOVE) w.m_pm.SetCursor(IDC_HAND);
        return true;
    });
    SendMessage(w, WM_MOUSEMOVE, 0, MakePointLParam(10, 10));
    EXPECT_EQ(w.m_pm.GetCursor(), IDC_HAND);
    SendMessage(w, WM_MOUSEMOVE, 0, MakePointLParam(90, 10));
    EXPECT_EQ(w.m_pm.GetCursor(), IDC_ARROW);
    w.DestroyWindow();
}

}  // namespace
}  // namespace DuiLib
