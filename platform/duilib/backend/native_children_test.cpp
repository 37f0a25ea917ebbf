// Native GTK widgets in and around windows on screen: a hosted widget on its control's
// rectangle (DPI-scaled), following visibility and outliving the window only in its control;
// the native entry over an edit drawn with the control's font and colour, so that the text
// does not move; the drop shadow window that follows the window and takes no input; and a
// window hidden or closed that leaves the screen at once, with its shadow.
#include <algorithm>
#include <cstdint>

#include "platform/duilib/backend/cairo_handles.h"
#include "platform/duilib/backend/gtk_test_support.h"
#include "platform/duilib/backend/pango_text.h"
#include "platform/duilib/backend/wnd_ui.h"
#include "platform/duilib/controls/edit.h"
#include "platform/duilib/controls/layouts.h"
#include "platform/duilib/core/test_support.h"

// After the test framework: the X headers define macros ("None", "Bool") that clash with it.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

namespace DuiLib {
namespace {

using test::DisplayTest;
using test::XmlWindow;

GdkRectangle AllocationOf(GtkWidget* widget)
{
    GtkAllocation a{};
    gtk_widget_get_allocation(widget, &a);
    return a;
}

// The widget's rectangle in its window's overlay.
RECT PlacementOf(GtkWidget* widget)
{
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(widget, gtk_widget_get_parent(widget), 0, 0, &x, &y);
    GdkRectangle a = AllocationOf(widget);
    return RECT{x, y, x + a.width, y + a.height};
}

// Counts "destroy" signals of a widget.
void CountDestroy(GtkWidget* widget, int* count)
{
    g_signal_connect_swapped(widget, "destroy", G_CALLBACK(+[](int* n) { ++*n; }), count);
}

constexpr const wchar_t* kHostXml = LR"(<Window size="240,160"><VerticalLayout>
    <TabLayout name="tabs" height="100">
      <VerticalLayout name="page0" inset="10,10,10,10"/><VerticalLayout name="page1"/>
    </TabLayout>
    <Button name="btn" height="20"/></VerticalLayout></Window>)";

TEST_F(DisplayTest, AHostedWidgetSitsOnItsControlAndFollowsItsVisibility)
{
    CPaintManagerUI::SetAllDPI(150);
    int destroyed = 0;
    GtkWidget* label = gtk_label_new("native");
    CountDestroy(label, &destroyed);
    {
        XmlWindow window(kHostXml);
        HWND hwnd = window.Open();
        auto* host = new CWndUI();
        host->SetFixedHeight(40);
        window.Find<CContainerUI>(L"page0")->Add(host);
        ASSERT_TRUE(host->Attach(label));
        test::RunUntilIdle();
        EXPECT_EQ(gtk_widget_get_parent(label), GetWindowOverlay(hwnd));
        EXPECT_EQ(host->GetPos(), (RECT{15, 15, 345, 75}));  // the 96-dpi layout at 150 %
        // GTK places it at its next frame.
        EXPECT_TRUE(test::RunUntil([&] { return PlacementOf(label) == host->GetPos(); })) << ::testing::PrintToString(PlacementOf(label));
        EXPECT_TRUE(gtk_widget_get_visible(label));

        auto* tabs = window.Find<CTabLayoutUI>(L"tabs");
        tabs->SelectItem(1);
        test::RunUntilIdle();
        EXPECT_FALSE(gtk_widget_get_visible(label));
        tabs->SelectItem(0);
        test::RunUntilIdle();
        EXPECT_TRUE(gtk_widget_get_visible(label));
        host->SetVisible(false);
        EXPECT_FALSE(gtk_widget_get_visible(label));
        host->SetVisible(true);

        // The window goes first: the widget leaves it but lives on in its control.
        window.DestroyWindow();
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(gtk_widget_get_parent(label), nullptr);
        EXPECT_EQ(host->GetWidget(), label);
    }
    // ... and goes with the control.
    EXPECT_EQ(destroyed, 1);
    CPaintManagerUI::SetAllDPI(100);
}

TEST_F(DisplayTest, DetachHandsTheWidgetBackAndAttachReplaces)
{
    XmlWindow window(kHostXml);
    window.Open();
    auto* host = new CWndUI();
    window.Find<CContainerUI>(L"page1")->Add(host);
    int firstDestroyed = 0;
    GtkWidget* first = gtk_button_new_with_label("first");
    CountDestroy(first, &firstDestroyed);
    host->Attach(first);
    GtkWidget* second = gtk_button_new_with_label("second");
    host->Attach(second);
    EXPECT_EQ(firstDestroyed, 1);

    EXPECT_EQ(host->Detach(), second);
    EXPECT_EQ(host->GetWidget(), nullptr);
    EXPECT_EQ(gtk_widget_get_parent(second), nullptr);
    EXPECT_EQ(host->Detach(), nullptr);
    EXPECT_FALSE(host->Attach(nullptr));
    gtk_widget_destroy(second);
    g_object_unref(second);
    window.DestroyWindow();
}

// Where the text's ink lies inside rc of a picture on a white ground.
RECT InkBounds(cairo_surface_t* s, const RECT& rc)
{
    RECT ink{rc.right, rc.bottom, rc.left, rc.top};
    cairo_surface_flush(s);
    for (int y = rc.top; y < rc.bottom; ++y) {
        for (int x = rc.left; x < rc.right; ++x) {
            std::uint32_t p = *reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                                      y * cairo_image_surface_get_stride(s) + x * 4);
            if (((p >> 16) & 0xFF) > 0xA0) continue;
            ink = RECT{std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x + 1), std::max(ink.bottom, y + 1)};
        }
    }
    return ink;
}

CairoSurfacePtr Snapshot(HWND hwnd)
{
    test::RunUntilIdle();
    GtkWidget* overlay = GetWindowOverlay(hwnd);
    GdkRectangle a = AllocationOf(overlay);
    CairoSurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, a.width, a.height));
    CairoPtr cr(cairo_create(s.get()));
    gtk_widget_draw(overlay, cr.get());
    return s;
}

TEST_F(DisplayTest, TheNativeEntryShowsTheTextWhereTheControlDrewIt)
{
    XmlWindow window(LR"(<Window size="260,80"><Font id="1" name="Noto Sans" size="16" bold="true"/>
        <VerticalLayout bkcolor="#FFFFFFFF">
          <Edit name="edit" height="40" font="1" textcolor="#FF204080" textpadding="6,4,6,4"/>
          <Button name="other" height="40"/></VerticalLayout></Window>)");
    HWND hwnd = window.Open();
    auto* edit = window.Find<CEditUI>(L"edit");
    edit->SetText(L"Hello, world");
    CairoSurfacePtr drawn = Snapshot(hwnd);
    RECT drawnInk = InkBounds(drawn.get(), edit->GetPos());
    ASSERT_LT(drawnInk.left, drawnInk.right);

    test::SynthClick(hwnd, test::CentreOf(edit));
    GtkWidget* entry = GetWindowNativeEntry(hwnd);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(test::RunUntil([&] { return PlacementOf(entry) == edit->GetTextRect(); })) << ::testing::PrintToString(PlacementOf(entry));
    CairoSurfacePtr native = Snapshot(hwnd);
    RECT nativeInk = InkBounds(native.get(), edit->GetPos());
    // The caret may add a pixel or two at the end.
    EXPECT_NEAR(nativeInk.left, drawnInk.left, 1);
    EXPECT_NEAR(nativeInk.top, drawnInk.top, 1);
    EXPECT_NEAR(nativeInk.bottom, drawnInk.bottom, 1);
    EXPECT_NEAR(nativeInk.right, drawnInk.right, 3);

    GtkStyleContext* style = gtk_widget_get_style_context(entry);
    PangoFontDescription* font = nullptr;
    gtk_style_context_get(style, gtk_style_context_get_state(style), "font", &font, nullptr);
    FontDescriptionPtr skinFont = MakeFontDescription(*window.m_pm.GetFont(1), 100);
    EXPECT_STREQ(pango_font_description_get_family(font), pango_font_description_get_family(skinFont.get()));
    EXPECT_EQ(pango_font_description_get_weight(font), PANGO_WEIGHT_BOLD);
    pango_font_description_free(font);
    GdkRGBA color{};
    gtk_style_context_get_color(style, gtk_style_context_get_state(style), &color);
    EXPECT_NEAR(color.red, 0x20 / 255.0, 0.01);
    EXPECT_NEAR(color.blue, 0x80 / 255.0, 0.01);

    // Right-to-left text turns the entry the way the painter lays it out.
    gtk_entry_set_text(GTK_ENTRY(entry), "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7");
    EXPECT_EQ(gtk_widget_get_direction(entry), GTK_TEXT_DIR_RTL);
    gtk_entry_set_text(GTK_ENTRY(entry), "abc");
    EXPECT_EQ(gtk_widget_get_direction(entry), GTK_TEXT_DIR_LTR);
    window.DestroyWindow();
}

constexpr const wchar_t* kShadowXml = LR"(<Window size="200,100" roundcorner="8,8" shadowsize="10" shadowposition="0,2">
    <VerticalLayout name="root" bkcolor="#FFFFFFFF"/></Window>)";

RECT ScreenRectOf(GtkWidget* toplevel)
{
    gdk_display_sync(gdk_display_get_default());
    test::RunUntilIdle();
    GdkWindow* gdk = gtk_widget_get_window(toplevel);
    int x = 0, y = 0;
    gdk_window_get_origin(gdk, &x, &y);
    return RECT{x, y, x + gdk_window_get_width(gdk), y + gdk_window_get_height(gdk)};
}

TEST_F(DisplayTest, TheShadowFollowsTheWindowAndTakesNoInput)
{
    XmlWindow window(kShadowXml);
    window.EnableShadow(true);
    HWND hwnd = window.Create(nullptr, L"", WS_POPUP | WS_VISIBLE, 0, 100, 80, 0, 0);
    test::RunUntilIdle();
    GtkWidget* shadow = GetWindowShadow(hwnd);
    ASSERT_NE(shadow, nullptr);
    // With the window, once the window is on screen.
    EXPECT_TRUE(test::RunUntil([&] { return gtk_widget_get_visible(shadow); }));
    EXPECT_TRUE(test::RunUntil([&] { return ScreenRectOf(shadow) == RECT{90, 72, 310, 192}; })) << ::testing::PrintToString(ScreenRectOf(shadow));
    // The window keeps its own client area.
    EXPECT_EQ(window.GetClientRect(), (RECT{0, 0, 200, 100}));
    EXPECT_EQ(window.Find(L"root")->GetPos(), (RECT{0, 0, 200, 100}));

    Display* x11 = GDK_WINDOW_XDISPLAY(gtk_widget_get_window(shadow));
    int count = -1, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(x11, GDK_WINDOW_XID(gtk_widget_get_window(shadow)), ShapeInput, &count, &ordering);
    EXPECT_EQ(count, 0);
    if (rects != nullptr) XFree(rects);

    window.SetWindowPos(300, 200, 260, 120, SWP_NOZORDER);
    EXPECT_TRUE(test::RunUntil([&] { return ScreenRectOf(shadow) == RECT{290, 192, 570, 332}; })) << ::testing::PrintToString(ScreenRectOf(shadow));
    window.ShowWindow(false);
    EXPECT_FALSE(gtk_widget_get_visible(shadow));
    window.DestroyWindow();
    EXPECT_EQ(GetWindowShadow(hwnd), nullptr);
}

// Whether the window is on screen for the other clients of the X server (the window manager,
// the screen): a child of the root window that is mapped.
bool MappedForOthers(Display* other, Window window)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(other, DefaultRootWindow(other), &root, &parent, &children, &count) == 0) return false;
    const bool listed = std::find(children, children + count, window) != children + count;
    if (children != nullptr) XFree(children);
    XWindowAttributes attributes{};
    return listed && XGetWindowAttributes(other, window, &attributes) != 0 && attributes.map_state != IsUnmapped;
}

bool AllMappedForOthers(Display* other, const std::vector<Window>& windows, bool mapped)
{
    return std::all_of(windows.begin(), windows.end(),
                       [&](Window window) { return MappedForOthers(other, window) == mapped; });
}

// Whether the windows are off the screen for the other clients within a second, while this
// program's main loop does not turn (a turn would send the program's requests anyway).
bool GoneForOthersAtOnce(Display* other, const std::vector<Window>& windows)
{
    const gint64 end = g_get_monotonic_time() + G_USEC_PER_SEC;
    while (!AllMappedForOthers(other, windows, false) && g_get_monotonic_time() < end) g_usleep(1000);
    return AllMappedForOthers(other, windows, false);
}

TEST_F(DisplayTest, AWindowHiddenOrClosedLeavesTheScreenAtOnce)
{
    Display* other = XOpenDisplay(gdk_display_get_name(gdk_display_get_default()));
    ASSERT_NE(other, nullptr);
    XmlWindow window(kShadowXml);
    window.EnableShadow(true);
    HWND hwnd = window.Create(nullptr, L"", WS_POPUP | WS_VISIBLE, 0, 100, 80, 0, 0);
    ASSERT_TRUE(test::RunUntil([&] { return gtk_widget_get_realized(GetWindowShadow(hwnd)); }));
    GtkWidget* toplevel = gtk_widget_get_toplevel(GetWindowOverlay(hwnd));
    const std::vector<Window> windows{GDK_WINDOW_XID(gtk_widget_get_window(toplevel)),
                                      GDK_WINDOW_XID(gtk_widget_get_window(GetWindowShadow(hwnd)))};
    auto shown = [&] {
        return test::RunUntil([&] {
            gdk_display_flush(gdk_display_get_default());
            return AllMappedForOthers(other, windows, true);
        });
    };
    ASSERT_TRUE(shown());
    window.ShowWindow(false);
    EXPECT_TRUE(GoneForOthersAtOnce(other, windows)) << "hidden";
    window.ShowWindow(true);
    ASSERT_TRUE(shown());
    window.DestroyWindow();
    EXPECT_TRUE(GoneForOthersAtOnce(other, windows)) << "closed";
    XCloseDisplay(other);
}

TEST_F(DisplayTest, NoShadowUnlessTheWindowAsks)
{
    XmlWindow window(kShadowXml);
    HWND hwnd = window.Open();
    test::RunUntilIdle();
    EXPECT_EQ(GetWindowShadow(hwnd), nullptr);
    window.DestroyWindow();
}

}  // namespace
}  // namespace DuiLib
