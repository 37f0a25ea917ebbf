// The render engine of self-drawing controls: the seam forwards each call to the installed
// engine (nothing without one), and the Cairo engine puts colours, lines, bitmaps, skin
// images and text where the calls say, on an image surface without a display, and keeps a
// list's rows inside the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/bitmap/bitmap.h"
#include "platform/duilib/backend/cairo_handles.h"
#include "platform/duilib/backend/cairo_painter.h"
#include "platform/duilib/backend/pango_text.h"
#include "platform/duilib/controls/button.h"
#include "platform/duilib/controls/combo.h"
#include "platform/duilib/controls/label.h"
#include "platform/duilib/controls/list.h"
#include "platform/duilib/controls/render_recorder.h"
#include "platform/duilib/core/paint_manager.h"
#include "platform/duilib/core/test_support.h"
#include "platform/text/utf.h"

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

// Installs the painter for the controls and the self-drawing calls while it lives.
class PainterInstalled {
public:
    explicit PainterInstalled(CCairoPainter& painter) : m_painter(GetControlPainter()), m_engine(GetRenderEngine())
    {
        SetControlPainter(&painter);
        SetRenderEngine(&painter);
    }
    ~PainterInstalled()
    {
        SetControlPainter(m_painter);
        SetRenderEngine(m_engine);
    }
    PainterInstalled(const PainterInstalled&) = delete;
    PainterInstalled& operator=(const PainterInstalled&) = delete;

private:
    IControlPainter* m_painter;
    IRenderEngine* m_engine;
};

TEST(CairoRenderEngine, RowsScrolledOutOfAListLeaveThePageAboveUntouched)
{
    CCairoPainter painter;
    PainterInstalled installed(painter);
    test::XmlWindow w(LR"(<Window size="100,100"><VerticalLayout>
                            <Label name="search" height="40" bkcolor="#FF00FF00"/>
                            <List name="list" header="hidden"/></VerticalLayout></Window>)");
    w.Open();
    auto* list = w.Find<CListUI>(L"list");
    for (int i = 0; i < 10; ++i) {
        auto* row = new CListLabelElementUI();
        row->SetFixedHeight(30);
        row->SetBkColor(0xFFFF0000);
        row->SetText(L"a row whose text is drawn too");
        list->Add(row);
    }
    test::PumpPending();
    list->SetScrollPos(SIZE{0, 15});  // the first row half above the list
    Canvas canvas(100, 100);
    PaintWindowTree(canvas.Dc(), w.m_pm);
    EXPECT_EQ(cairo_status(canvas.Dc()), CAIRO_STATUS_SUCCESS);
    for (int y = 0; y < 40; y += 3) EXPECT_EQ(canvas.At(50, y), 0xFF00FF00u) << y;
    EXPECT_EQ(canvas.At(50, 41), 0xFFFF0000u);
    // Every clip was taken off again: drawing after the tree reaches the whole canvas.
    painter.DrawColor(canvas.Dc(), RECT{0, 0, 100, 100}, 0xFF0000FF);
    EXPECT_EQ(canvas.At(0, 0), 0xFF0000FFu);
    w.DestroyWindow();
}

// A closed combo draws its selected item's text as a label of its size draws a text cut
// with an ellipsis, clear of the drop arrow's room (its right text padding), at every scale;
// nothing without a selection.
TEST(CairoRenderEngine, AClosedComboShowsItsSelectedItemsTextCutClearOfTheArrow)
{
    CCairoPainter painter;
    PainterInstalled installed(painter);
    for (const int scale : {100, 150}) {
        SCOPED_TRACE(scale);
        CPaintManagerUI::SetAllDPI(scale);
        test::XmlWindow w(LR"(<Window size="240,32"><HorizontalLayout>
            <Combo name="combo" width="120" textpadding="8,0,24,0" textcolor="#FF1F2933">
              <ListLabelElement text="Konto: Mia"/>
              <ListLabelElement text="Konto: Familie Müller-Lüdenscheidt und die Nachbarn"/></Combo>
            <Label name="label" width="120" textpadding="8,0,24,0" textcolor="#FF1F2933" endellipsis="true"/>
            </HorizontalLayout></Window>)");
        w.Open();
        auto* combo = w.Find<CComboUI>(L"combo");
        auto* label = w.Find<CLabelUI>(L"label");
        const int width = combo->GetPos().right, height = combo->GetPos().bottom;
        const int arrow = w.m_pm.GetDPIObj()->Scale(24);
        for (int item = -1; item < combo->GetCount(); ++item) {
            SCOPED_TRACE(item);
            combo->SelectItem(item);
            label->SetText(combo->GetText());
            Canvas canvas(2 * width, height);
            PaintWindowTree(canvas.Dc(), w.m_pm);
            int inked = 0, differing = 0;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    inked += canvas.At(x, y) != 0 ? 1 : 0;
                    differing += canvas.At(x, y) != canvas.At(width + x, y) ? 1 : 0;
                }
            }
            EXPECT_EQ(inked > 0, item >= 0);
            EXPECT_EQ(differing, 0);
            EXPECT_EQ(canvas.Inked(RECT{width - arrow, 0, width, height}), 0);
        }
        w.DestroyWindow();
    }
    CPaintManagerUI::SetAllDPI(100);
}

// A row of kind tabs as the skins write them: each option's text above a thin option of a
// second group as its underline. The selected tab draws its text and its underline in the
// selected colours, the others in their own; a hovered tab takes its hot text colour.
TEST(CairoRenderEngine, TheSelectedTabDrawsItsTextAndUnderlineInTheSelectedColours)
{
    CCairoPainter painter;
    PainterInstalled installed(painter);
    test::XmlWindow w(LR"(<Window size="240,40"><HorizontalLayout>
        <VerticalLayout width="120">
          <Option name="all" group="kind" height="36" text="All" textcolor="#FF52606D" selectedtextcolor="#FF2F80ED"
                  hottextcolor="#FF1C6DD0" selected="true"/>
          <Option name="allBar" group="bar" height="3" bkcolor="#FFFFFFFF" selectedbkcolor="#FF2F80ED" selected="true"/>
        </VerticalLayout>
        <VerticalLayout width="120">
          <Option name="friends" group="kind" height="36" text="Friends" textcolor="#FF52606D"
                  selectedtextcolor="#FF2F80ED" hottextcolor="#FF1C6DD0"/>
          <Option name="friendsBar" group="bar" height="3" bkcolor="#FFFFFFFF" selectedbkcolor="#FF2F80ED"/>
        </VerticalLayout></HorizontalLayout></Window>)");
    w.Open();
    constexpr std::uint32_t kBlue = 0xFF2F80ED, kWhite = 0xFFFFFFFF;
    // How far the bluest pixel of the text leans to blue (blue less red, premultiplied): the
    // accent's 190 drawn whole, the grey's 27.
    auto blueness = [](Canvas& canvas, const RECT& rc) {
        int most = 0;
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x) {
                const std::uint32_t px = canvas.At(x, y);
                most = std::max(most, static_cast<int>(px & 0xFF) - static_cast<int>((px >> 16) & 0xFF));
            }
        return most;
    };
    auto expectSelected = [&](const wchar_t* selected, const wchar_t* other) {
        Canvas canvas(240, 40);
        PaintWindowTree(canvas.Dc(), w.m_pm);
        const std::wstring bar = L"Bar";
        EXPECT_EQ(canvas.At(w.Find(selected + bar)->GetPos().left + 60, 37), kBlue);
        EXPECT_EQ(canvas.At(w.Find(other + bar)->GetPos().left + 60, 37), kWhite);
        EXPECT_GT(blueness(canvas, w.Find(selected)->GetPos()), 120);
        EXPECT_LT(blueness(canvas, w.Find(other)->GetPos()), 40);
    };
    expectSelected(L"all", L"friends");
    // The page selects the tab and its underline.
    w.Find<COptionUI>(L"friends")->Selected(true);
    w.Find<COptionUI>(L"friendsBar")->Selected(true);
    test::PumpPending();
    expectSelected(L"friends", L"all");

    auto* all = w.Find<COptionUI>(L"all");
    EXPECT_EQ(all->GetDrawnTextColor(), 0xFF52606Du);
    w.SendMessage(WM_MOUSEMOVE, 0, MakePointLParam(test::CentreOf(all).x, test::CentreOf(all).y));
    EXPECT_EQ(all->GetDrawnTextColor(), 0xFF1C6DD0u);
    w.DestroyWindow();
}

// Drawn whole: every line the text needs (the layout keeps fewer, or ends one in an
// ellipsis, when the rectangle is too low), none of them below the rectangle.
bool Fits(cairo_t* cr, std::wstring_view text, const TFontInfo& font, const TTextDrawing& how)
{
    TTextDrawing unbounded = how;
    unbounded.rect.bottom = how.rect.top + 1000000;
    const PangoLayoutPtr all = LayOutText(cr, text, font, unbounded);
    const PangoLayoutPtr shown = LayOutText(cr, text, font, how);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(shown.get(), &width, &height);
    return !pango_layout_is_ellipsized(shown.get()) &&
           pango_layout_get_line_count(shown.get()) == pango_layout_get_line_count(all.get()) &&
           height <= how.rect.bottom - how.rect.top;
}

TEST(PangoText, AWrappedTextFitsTheHeightItsMeasureGivesAndNoLess)
{
    // Texts as chat bubbles draw them (DT_WORDBREAK), in the skins' font, at two scales.
    std::wstring prose;
    while (prose.size() < 350) prose += L"We met at the station and walked along the river to the old mill. ";
    const std::wstring cases[] = {
        prose,
        L"https://example.org/a/very/long/address/without/any/blank/in/it/that/must/break/inside/the/word",
        L"one\ntwo\n\nfour\nfive\nsix\nseven\neight\nnine\nten\neleven\ntwelve",
        std::wstring(120, L'\u4F60'),
        L"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 \U0001F600 mixed with English words and more",
        L"short",
        // lines of unlike heights: Japanese, then paths (a message box's notice)
        L"\u5FA9\u5143\u3057\u305F\u30D5\u30A1\u30A4\u30EB\u3092\u7F6E\u304F\u5834\u6240\u306B\u6B21\u306E"
        L"\u30EA\u30F3\u30AF\u304C\u3042\u308A\u307E\u3057\u305F\u3002\n/tmp/Recovered/Photos\n"
        L"\u3059\u3079\u3066\u306E\u30EA\u30F3\u30AF\u306F\u30ED\u30B0\u306B\u8A18\u9332\u3055\u308C"
        L"\u3066\u3044\u307E\u3059\uFF1A\n/home/anna/.local/share/Tessaly/run.dat",
    };
    const TFontInfo font{L"Noto Sans", 12};
    CPangoTextMeasurer measurer;
    const CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
    const CairoPtr cr(cairo_create(surface.get()));
    for (const int scale : {100, 150}) {
        for (const int width : {120, 333}) {
            for (const std::wstring& text : cases) {
                SCOPED_TRACE(std::to_string(scale) + " " + std::to_string(width) + " " + std::to_string(text.size()));
                const SIZE size = measurer.MeasureWrappedText(text, font, width, scale);
                EXPECT_LE(size.cx, width);
                TTextDrawing how;
                how.rect = RECT{0, 0, width, size.cy};
                how.style = DT_WORDBREAK;
                how.scalePercent = scale;
                EXPECT_TRUE(Fits(cr.get(), text, font, how));
                // a line less is cut short
                const int lines = pango_layout_get_line_count(LayOutText(cr.get(), text, font, how).get());
                if (lines < 2) continue;
                how.rect.bottom = size.cy - size.cy / lines;
                EXPECT_FALSE(Fits(cr.get(), text, font, how));
            }
        }
    }
}

// The text a single-line layout shows, and whether Pango ellipsized it.
std::wstring Shown(const PangoLayoutPtr& layout) { return Utf8ToWide(pango_layout_get_text(layout.get())); }

TEST(PangoText, ANameIsCutBeforeItsCountWhichStaysWhole)
{
    const TFontInfo font{L"Noto Sans", 12};
    const CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
    const CairoPtr cr(cairo_create(surface.get()));
    // Latin, Arabic, Japanese, and letters with combining marks
    const std::wstring names[] = {L"WhatsApp Attachments", L"Nachrichtenanhänge", L"مرفقات واتساب",
                                  L"メッセージの添付ファイル", L"Cafe\u0301 Cre\u0300me Bru\u0302le\u0301e"};
    for (const int scale : {100, 150}) {
        for (const std::wstring& name : names) {
            for (const std::wstring count : {L" (12)", L" (1 Tsd.+)"}) {
                const std::wstring text = name + count;
                TTextDrawing how;
                how.style = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_KEEP_COUNT;
                how.scalePercent = scale;
                for (int width = 20; width < 400; width += 7) {
                    SCOPED_TRACE(WideToUtf8(text) + " " + std::to_string(scale) + " " + std::to_string(width));
                    how.rect = RECT{0, 0, width, 40};
                    const PangoLayoutPtr layout = LayOutText(cr.get(), text, font, how);
                    const std::wstring shown = Shown(layout);
                    int drawn = 0, height = 0;
                    pango_layout_get_pixel_size(layout.get(), &drawn, &height);
                    if (pango_layout_is_ellipsized(layout.get())) {
                        // not even the count fits: Pango's own ellipsis on the whole text
                        EXPECT_EQ(shown, text);
                        const PangoLayoutPtr alone = LayOutText(cr.get(), L"\u2026" + count, font, how);
                        EXPECT_TRUE(pango_layout_is_ellipsized(alone.get()));
                        continue;
                    }
                    if (shown == text) continue;
                    // the count whole after as much of the name as fits, a mark never without
                    // its letter
                    ASSERT_TRUE(shown.ends_with(L"\u2026" + count)) << WideToUtf8(shown);
                    const std::wstring kept = shown.substr(0, shown.size() - count.size() - 1);
                    EXPECT_TRUE(name.starts_with(kept));
                    EXPECT_LE(drawn, width);
                    if (kept.size() < name.size()) {
                        EXPECT_FALSE(g_unichar_ismark(name[kept.size()]));
                    }
                    // the next longer cut (letters with their marks, no blank at its end) does not fit
                    std::size_t more = kept.size() + 1;
                    while (more < name.size() && (name[more - 1] == L' ' || g_unichar_ismark(name[more]))) ++more;
                    if (more < name.size()) {
                        TTextDrawing unbounded = how;
                        unbounded.rect.right = 100000;
                        const PangoLayoutPtr longer =
                            LayOutText(cr.get(), name.substr(0, more) + L"\u2026" + count, font, unbounded);
                        int units = 0;
                        pango_layout_get_size(longer.get(), &units, &height);
                        EXPECT_GT(units, width * PANGO_SCALE) << "a longer name fits";
                    }
                }
            }
        }
    }
    // Without a count, or without the flag, Pango ends the text itself.
    TTextDrawing how;
    how.rect = RECT{0, 0, 60, 40};
    how.style = DT_SINGLELINE | DT_END_ELLIPSIS | DT_KEEP_COUNT;
    for (const std::wstring text : {L"Messages without a count", L"Messages (twelve", L"Messages(12)"})
        EXPECT_TRUE(pango_layout_is_ellipsized(LayOutText(cr.get(), text, font, how).get())) << WideToUtf8(text);
    how.style = DT_SINGLELINE | DT_END_ELLIPSIS;
    EXPECT_TRUE(pango_layout_is_ellipsized(LayOutText(cr.get(), L"Message Attachments (12)", font, how).get()));
}

TEST(PangoText, ALabelSizedToItsTextDrawsItWholeAtEveryScale)
{
    CPangoTextMeasurer measurer;
    const CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
    const CairoPtr cr(cairo_create(surface.get()));
    for (const int scale : {100, 125, 150, 200}) {
        CPaintManagerUI::SetAllDPI(scale);
        test::XmlWindow w(LR"(<Window size="800,60"><Font id="0" name="Noto Sans" size="13"/><HorizontalLayout>
                             <Label name="text" font="0" autocalcwidth="true" textpadding="12,0,12,0"/>
                             <Control/></HorizontalLayout></Window>)");
        w.Open();
        w.m_pm.SetTextMeasurer(&measurer);
        auto* label = w.Find<CLabelUI>(L"text");
        for (const wchar_t* text : {L"Android Data Recovery", L"PC Data Recovery", L"Android-Datenrettung",
                                    L"استعادة بيانات Android", L"Android データ復元"}) {
            SCOPED_TRACE(std::to_string(scale) + " " + WideToUtf8(text));
            label->SetText(text);
            const RECT padding = w.m_pm.GetDPIObj()->Scale(label->GetTextPadding());
            TTextDrawing how;
            how.rect = RECT{0, 0, label->EstimateSize(SIZE{800, 60}).cx - padding.left - padding.right, 60};
            how.style = label->GetTextStyle() | DT_END_ELLIPSIS;
            how.scalePercent = scale;
            EXPECT_EQ(Shown(LayOutText(cr.get(), text, *w.m_pm.GetFont(0), how)), text);
            EXPECT_FALSE(pango_layout_is_ellipsized(LayOutText(cr.get(), text, *w.m_pm.GetFont(0), how).get()));
        }
        w.m_pm.SetTextMeasurer(nullptr);
        w.DestroyWindow();
    }
    CPaintManagerUI::SetAllDPI(100);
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
