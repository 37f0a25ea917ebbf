// Windows on screen: skin XML shown through GTK, synthesized input reaching the controls,
// the UI queue served by the GLib loop (workers, timers, modal and nested modal loops),
// and windows rendered to PNG.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/duilib/backend/cairo_handles.h"
#include "platform/duilib/backend/gtk_test_support.h"
#include "platform/duilib/controls/button.h"
#include "platform/duilib/controls/edit.h"
#include "platform/duilib/core/test_support.h"
#include "platform/duilib/core/tooltip_placement.h"
#include "platform/duilib/core/tracking_tooltip.h"
#include "platform/text/utf.h"

namespace DuiLib {
namespace {

using test::CentreOf;
using test::DisplayTest;
using test::XmlWindow;

constexpr const wchar_t* kFormXml = LR"(<Window size="240,120">
  <VerticalLayout bkcolor="#FFFF0000">
    <Button name="btnOk" height="40" text="OK" bkcolor="#FF2F80ED"/>
    <Edit name="edit" height="40" maxchar="8"/>
  </VerticalLayout></Window>)";

TEST_F(DisplayTest, ClicksAndTypingReachTheControls)
{
    XmlWindow window(kFormXml);
    HWND hwnd = window.Open();
    test::RunUntilIdle();
    ASSERT_TRUE(gtk_widget_get_visible(gtk_widget_get_toplevel(GetWindowDrawingArea(hwnd))));

    test::SynthClick(hwnd, CentreOf(window.Find(L"btnOk")));
    test::SynthClick(hwnd, CentreOf(window.Find(L"edit")));
    test::SynthText(hwnd, L"ab\u00e9");
    test::SynthKey(hwnd, GDK_KEY_BackSpace);
    test::SynthText(hwnd, L"\u4e2dz");
    test::SynthKey(hwnd, GDK_KEY_Return);
    test::RunUntilIdle();

    EXPECT_EQ(window.Find<CEditUI>(L"edit")->GetText(), L"ab\u4e2dz");
    std::vector<std::wstring> clicks, returns;
    for (const auto& n : window.notifications) {
        if (n == L"click:btnOk") clicks.push_back(n);
        if (n == L"return:edit") returns.push_back(n);
    }
    EXPECT_EQ(clicks.size(), 1u);
    EXPECT_EQ(returns.size(), 1u);
    window.DestroyWindow();
}

// A control re-texted under a pointer that stays put (a language switch from the menu) shows
// its new tooltip; a pointer that went to another window takes none along when it comes back.
TEST_F(DisplayTest, TheToolTipFollowsTheControlsTextAndThePointer)
{
    XmlWindow window(LR"(<Window size="240,120"><VerticalLayout>
      <Button name="btnOk" height="40" text="OK" tooltip="Menu"/><Control name="plain"/></VerticalLayout></Window>)");
    HWND hwnd = window.Open();
    test::RunUntilIdle();
    GtkWidget* area = GetWindowDrawingArea(hwnd);
    auto tip = [hwnd] {
        const std::string text = GetHoverToolTipText(hwnd);
        return text.empty() ? std::string("(none)") : text;
    };
    auto cross = [area](GdkEventType type, POINT pt) {
        GdkEvent* event = gdk_event_new(type);
        event->crossing.x = pt.x;
        event->crossing.y = pt.y;
        event->crossing.time = GDK_CURRENT_TIME;
        test::SendGdkEvent(area, event);
    };
    const POINT button = CentreOf(window.Find(L"btnOk"));
    GdkEvent* motion = gdk_event_new(GDK_MOTION_NOTIFY);
    motion->motion.x = button.x;
    motion->motion.y = button.y;
    motion->motion.time = GDK_CURRENT_TIME;
    test::SendGdkEvent(area, motion);
    EXPECT_EQ(tip(), "Menu");
    window.Find(L"btnOk")->SetToolTip(L"القائمة");
    window.Find(L"btnOk")->Invalidate();
    test::RunUntilIdle();
    EXPECT_EQ(tip(), "القائمة");
    cross(GDK_LEAVE_NOTIFY, button);
    EXPECT_EQ(tip(), "(none)");
    cross(GDK_ENTER_NOTIFY, CentreOf(window.Find(L"plain")));
    EXPECT_EQ(tip(), "(none)");
    window.DestroyWindow();
}

// The pointer leaving the window for the desktop leaves the hot button, which is drawn
// again; crossings into a child of the area or held by a grab keep it hot.
TEST_F(DisplayTest, APointerLeavingTheWindowLeavesTheHotButton)
{
    struct Crossing {
        GdkNotifyType detail;
        GdkCrossingMode mode;
        bool staysHot;
    };
    for (const Crossing& crossing : {Crossing{GDK_NOTIFY_ANCESTOR, GDK_CROSSING_NORMAL, false},
                                     Crossing{GDK_NOTIFY_NONLINEAR, GDK_CROSSING_NORMAL, false},
                                     Crossing{GDK_NOTIFY_ANCESTOR, GDK_CROSSING_UNGRAB, false},
                                     Crossing{GDK_NOTIFY_INFERIOR, GDK_CROSSING_NORMAL, true},
                                     Crossing{GDK_NOTIFY_ANCESTOR, GDK_CROSSING_GRAB, true},
                                     Crossing{GDK_NOTIFY_ANCESTOR, GDK_CROSSING_GTK_GRAB, true}}) {
        SCOPED_TRACE(testing::Message() << "detail " << crossing.detail << ", mode " << crossing.mode);
        XmlWindow window(kFormXml);
        HWND hwnd = window.Open();
        test::RunUntilIdle();
        GtkWidget* area = GetWindowDrawingArea(hwnd);
        // The area's own handler ends the emission: the window's draw, which draws the
        // area, is counted.
        GtkWidget* toplevel = gtk_widget_get_toplevel(area);
        int draws = 0;
        auto countDraw = +[](int* count) -> gboolean {
            ++*count;
            return FALSE;
        };
        g_signal_connect_swapped(toplevel, "draw", G_CALLBACK(countDraw), &draws);
        auto* button = window.Find<CButtonUI>(L"btnOk");
        const POINT centre = CentreOf(button);
        GdkEvent* motion = gdk_event_new(GDK_MOTION_NOTIFY);
        motion->motion.x = centre.x;
        motion->motion.y = centre.y;
        test::SendGdkEvent(area, motion);
        ASSERT_TRUE(button->IsHot());
        ASSERT_TRUE(test::RunUntil([&] { return draws > 0; }));
        test::RunUntilIdle();
        const int drawsWhileHot = draws;

        GdkEvent* leave = gdk_event_new(GDK_LEAVE_NOTIFY);
        leave->crossing.x = centre.x;
        leave->crossing.y = -5;
        leave->crossing.detail = crossing.detail;
        leave->crossing.mode = crossing.mode;
        test::SendGdkEvent(area, leave);
        EXPECT_EQ(button->IsHot(), crossing.staysHot);
        if (!crossing.staysHot) {
            EXPECT_TRUE(test::RunUntil([&] { return draws > drawsWhileHot; }));
        }
        g_signal_handlers_disconnect_by_data(toplevel, &draws);
        window.DestroyWindow();
    }
}

TEST_F(DisplayTest, ANativeEntryEditsTheFocusedEdit)
{
    XmlWindow window(LR"(<Window size="240,120"><VerticalLayout>
        <Button name="btnOk" height="40"/><Edit name="edit" height="30" maxchar="8"/>
        <Edit name="password" height="30" password="true"/></VerticalLayout></Window>)");
    HWND hwnd = window.Open();
    test::RunUntilIdle();
    auto* edit = window.Find<CEditUI>(L"edit");
    test::SynthClick(hwnd, CentreOf(edit));
    GtkWidget* entry = GetWindowNativeEntry(hwnd);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(gtk_entry_get_visibility(GTK_ENTRY(entry)));
    // What the user types goes to the control, cut to its limit, and back to the entry.
    gtk_entry_set_text(GTK_ENTRY(entry), "hello w\xC3\xB6rld");
    EXPECT_EQ(edit->GetText(), L"hello w\u00f6");
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "hello w\xC3\xB6");
    // GTK drops events for a window that is not on screen yet: the entry's appears with the
    // overlay's next layout.
    ASSERT_TRUE(test::RunUntil([entry] { return gdk_window_is_viewable(gtk_widget_get_window(entry)) != FALSE; }));
    GdkEvent* enter = gdk_event_new(GDK_KEY_PRESS);
    enter->key.keyval = GDK_KEY_Return;
    test::SendGdkEvent(entry, enter);
    EXPECT_EQ(std::count(window.notifications.begin(), window.notifications.end(), std::wstring(L"return:edit")), 1);

    test::SynthClick(hwnd, CentreOf(window.Find(L"password")));
    entry = GetWindowNativeEntry(hwnd);
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(entry)));
    test::SynthClick(hwnd, CentreOf(window.Find(L"btnOk")));
    EXPECT_EQ(GetWindowNativeEntry(hwnd), nullptr);
    window.DestroyWindow();
}

TEST_F(DisplayTest, EscapeClosesAndADisabledWindowTakesNoInput)
{
    XmlWindow window(kFormXml);
    HWND hwnd = window.Open();
    test::RunUntilIdle();
    window.EnableWindow(false);
    test::SynthClick(hwnd, CentreOf(window.Find(L"btnOk")));
    test::SynthKey(hwnd, GDK_KEY_Escape);
    test::RunUntilIdle();
    EXPECT_TRUE(::IsWindow(hwnd));
    EXPECT_EQ(std::count(window.notifications.begin(), window.notifications.end(), std::wstring(L"click:btnOk")), 0);

    window.EnableWindow(true);
    test::SynthKey(hwnd, GDK_KEY_Escape);
    EXPECT_TRUE(test::RunUntil([hwnd] { return !::IsWindow(hwnd); }));
}

TEST_F(DisplayTest, MainLoopServesWorkersAndTimers)
{
    XmlWindow window(kFormXml);
    window.Open();
    std::atomic<bool> workerDone{false};
    LRESULT fromUi = 0;
    int ticks = 0;
    // The timer ends the main loop once it has ticked a few times and the worker is through.
    window.Find(L"btnOk")->OnEvent += CDelegate([&](void* p) {
        if (static_cast<TEventUI*>(p)->Type == UIEVENT_TIMER && ++ticks >= 3 && workerDone) PostQuitMessage(5);
        return true;
    });
    window.m_pm.SetTimer(window.Find(L"btnOk"), 1, 5);
    std::thread worker([&] {
        fromUi = RunOnUiThread([] { return LRESULT{42}; });
        workerDone = true;
    });
    EXPECT_EQ(CPaintManagerUI::MessageLoop(), 5);
    worker.join();
    EXPECT_EQ(fromUi, 42);
    EXPECT_GE(ticks, 3);
    window.DestroyWindow();
}

// A dialog that closes itself with a value once shown; with a nested one inside.
class ClosingDialog : public XmlWindow {
public:
    ClosingDialog(UINT result, bool nested) : XmlWindow(kFormXml), m_result(result), m_nested(nested) {}
    void Notify(TNotifyUI& msg) override
    {
        if (msg.sType == L"windowinit") {
            PostToUiThread([this] {
                if (m_nested) {
                    ClosingDialog inner(m_result + 10, false);
                    inner.Create(GetHWND(), L"inner", WS_POPUP, 0);
                    innerResult = inner.ShowModal();
                    ownerEnabledAfterInner = IsWindowEnabled();
                }
                Close(m_result);
            });
        }
        XmlWindow::Notify(msg);
    }
    UINT innerResult = 0;
    bool ownerEnabledAfterInner = false;

private:
    UINT m_result;
    bool m_nested;
};

TEST_F(DisplayTest, NestedModalDialogsReturnTheirResults)
{
    XmlWindow owner(kFormXml);
    owner.Open();
    ClosingDialog outer(3, true);
    outer.Create(owner.GetHWND(), L"outer", WS_POPUP, 0);
    EXPECT_EQ(outer.ShowModal(), 3u);
    EXPECT_EQ(outer.innerResult, 13u);
    EXPECT_TRUE(outer.ownerEnabledAfterInner);
    EXPECT_TRUE(owner.IsWindowEnabled());
    owner.DestroyWindow();
}

// Cairo's colour arithmetic may be off by a unit or two per channel.
bool NearColor(std::uint32_t a, std::uint32_t b)
{
    for (int shift = 0; shift < 32; shift += 8) {
        int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(ca - cb) > 3) return false;
    }
    return true;
}

TEST_F(DisplayTest, RendersTheWindowToPng)
{
    XmlWindow window(kFormXml);
    HWND hwnd = window.Open();
    test::RunUntilIdle();
    std::string path = std::string(TESSALY_PROGRAM_DIR) + "/../render_test.png";
    ASSERT_TRUE(RenderWindowToPng(hwnd, path));
    CairoSurfacePtr png(cairo_image_surface_create_from_png(path.c_str()));
    ASSERT_EQ(cairo_surface_status(png.get()), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png.get()), 240);
    auto pixel = [&png](int x, int y) {
        const unsigned char* data = cairo_image_surface_get_data(png.get());
        return *reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(png.get()) + x * 4);
    };
    EXPECT_TRUE(NearColor(pixel(2, 20), 0xFF2F80ED));   // the button
    EXPECT_TRUE(NearColor(pixel(2, 110), 0xFFFF0000));  // the layout's background below the edit
    EXPECT_FALSE(RenderWindowToPng(nullptr, path));
    window.DestroyWindow();
}

TEST_F(DisplayTest, ATrackingToolTipShowsWhereAndWhatItIsTold)
{
    XmlWindow w(LR"(<Window size="100,60"><Control/></Window>)");
    w.Open();
    std::unique_ptr<CTrackingToolTip> tip = CTrackingToolTip::Create(w, L"Enter a page from 1 to 5");
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(GetToolTipWindow(tip.get()), nullptr);  // no window before it is first shown
    tip->SetTitle(L"Notice", CTrackingToolTip::kIconInfo);
    tip->TrackPosition(40, 30);
    tip->TrackActivate(true);
    GtkWidget* popup = GetToolTipWindow(tip.get());
    ASSERT_NE(popup, nullptr);
    test::RunUntilIdle();
    EXPECT_TRUE(gtk_widget_get_visible(popup));
    EXPECT_FALSE(gtk_window_get_accept_focus(GTK_WINDOW(popup)));
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(popup), &x, &y);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 30);
    tip->TrackActivate(false);
    EXPECT_FALSE(gtk_widget_get_visible(popup));
    const CTrackingToolTip* gone = tip.get();
    tip.reset();
    EXPECT_EQ(GetToolTipWindow(gone), nullptr);
    w.DestroyWindow();
}

// Draws the window again and waits until it has been drawn (false: never).
bool DrawnAgain(GtkWidget* window)
{
    bool drawn = false;
    const gulong handler = g_signal_connect_after(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return FALSE;
    }), &drawn);
    gtk_widget_queue_draw(window);
    const bool done = test::RunUntil([&drawn] { return drawn; }, 20000);
    g_signal_handler_disconnect(window, handler);
    gdk_display_sync(gdk_display_get_default());
    return done;
}

// Waits until the tooltip window shows where place puts a tip of the size it really shows at,
// as large as its content asks (once the X server has taken its last move and size), and
// checks that it is inside the area; shown: its rectangle on screen.
void ExpectPlacedForItsSize(GtkWidget* popup, const RECT& area, const std::function<RECT(SIZE)>& place, RECT& shown)
{
    int x = 0, y = 0, width = 0, height = 0;
    GtkRequisition least{};
    RECT placed{};
    const bool placedForItsSize = test::RunUntil([&] {
        gdk_display_sync(gdk_display_get_default());
        GdkWindow* window = gtk_widget_get_window(popup);
        if (!gtk_widget_get_visible(popup) || window == nullptr) return false;
        gdk_window_get_origin(window, &x, &y);
        width = gdk_window_get_width(window);
        height = gdk_window_get_height(window);
        gtk_widget_get_preferred_size(popup, &least, nullptr);
        placed = place(SIZE{width, height});
        return width >= least.width && height >= least.height && x == placed.left && y == placed.top;
    }, 20000);
    shown = RECT{x, y, x + width, y + height};
    EXPECT_GE(x, area.left);
    EXPECT_GE(y, area.top);
    EXPECT_LE(x + width, area.right);
    EXPECT_LE(y + height, area.bottom);
    EXPECT_GE(width, least.width) << "the whole text has room";
    EXPECT_GE(height, least.height) << "the whole text has room";
    EXPECT_EQ(x, placed.left);
    EXPECT_EQ(y, placed.top);
    ASSERT_TRUE(placedForItsSize) << "placed for the size it shows at";
}

// A tip wanted near an edge of its monitor's work area moves inside it (left and up, never
// past the left or top edge), and one wider than the area wraps to its width: on a small
// screen and on a second monitor beside it, for short texts, long sentences and a long
// name without spaces.
TEST_F(DisplayTest, ATrackingToolTipStaysInsideTheWorkAreaOfItsMonitor)
{
    const RECT saved = CWindowWnd::GetWorkArea();
    const RECT small{0, 0, 640, 480}, second{640, 40, 1040, 520};
    CWindowWnd::SetWorkAreas({small, second});
    XmlWindow w(LR"(<Window size="100,60"><Control/></Window>)");
    w.Open();
    std::unique_ptr<CTrackingToolTip> tip = CTrackingToolTip::Create(w, L"");
    ASSERT_NE(tip, nullptr);
    tip->SetTitle(L"Hinweis", CTrackingToolTip::kIconInfo);
    std::wstring sentence, name = L"WhatsApp_Attachment_";
    for (int i = 0; i < 12; ++i) sentence += L"Bitte geben Sie eine Seitenzahl ein. ";
    for (int i = 0; i < 6; ++i) name += L"2026-12-15_19-22-59_IMG_0042_";
    struct Case {
        POINT wanted;
        RECT area;
    };
    const Case cases[] = {
        {{20, 20}, small},     {{630, 100}, small},   {{300, 470}, small},  {{635, 475}, small},
        {{-40, -30}, small},   {{650, 30}, second},   {{1030, 300}, second}, {{1000, 515}, second},
    };
    for (const std::wstring& text : {std::wstring(L"Seite 1 bis 4"), sentence, name}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.wanted.x) + "," + std::to_string(c.wanted.y) + " " + std::to_string(text.size()));
            tip->SetText(text);
            tip->TrackPosition(c.wanted.x, c.wanted.y);
            tip->TrackActivate(true);
            GtkWidget* popup = GetToolTipWindow(tip.get());
            ASSERT_NE(popup, nullptr);
            // Where it has room it stays where it was wanted.
            RECT shown{};
            ASSERT_NO_FATAL_FAILURE(ExpectPlacedForItsSize(
                popup, c.area, [&](SIZE size) { return PlaceToolTip(c.wanted, size, c.area); }, shown));
            if (text != L"Seite 1 bis 4") {
                EXPECT_GT(shown.bottom - shown.top, 3 * 20) << "wrapped onto lines of its own";
            }
            tip->TrackActivate(false);
        }
    }
    tip.reset();
    w.DestroyWindow();
    CWindowWnd::SetWorkArea(saved);
}

// Pictures for people to look at (build/screens/tooltip_edge[150]_<code>.png): a long German
// and Arabic tip wanted at the bottom right corner of a small work area at the screen's
// edge, at the display's usual and at one and a half times its resolution.
TEST_F(DisplayTest, PicturesOfATrackingToolTipAtTheScreensEdge)
{
    const RECT saved = CWindowWnd::GetWorkArea();
    GtkSettings* settings = gtk_settings_get_default();
    gint dpi = 0;
    g_object_get(settings, "gtk-xft-dpi", &dpi, nullptr);
    const RECT area{880, 624, 1280, 1024};
    CWindowWnd::SetWorkArea(area);
    XmlWindow w(LR"(<Window size="100,60"><Control/></Window>)");
    w.Open();
    const std::filesystem::path folder = std::filesystem::path(TESSALY_PROGRAM_DIR).parent_path() / "screens";
    std::filesystem::create_directories(folder);
    struct Text {
        const char* code;
        const wchar_t* title;
        const wchar_t* text;
    };
    const Text texts[] = {
        {"de", L"Hinweis", L"Bitte geben Sie eine Seitenzahl von 1 bis 4 ein. Die Seite 12 gibt es in diesem Chat nicht."},
        {"ar", L"تنبيه", L"يرجى إدخال رقم صفحة من 1 إلى 4. الصفحة 12 غير موجودة في هذه المحادثة، جرّب رقمًا آخر."},
    };
    for (const int percent : {100, 150}) {
        g_object_set(settings, "gtk-xft-dpi", 96 * 1024 * percent / 100, nullptr);
        for (const Text& t : texts) {
            std::unique_ptr<CTrackingToolTip> tip = CTrackingToolTip::Create(w, t.text);
            tip->SetTitle(t.title, CTrackingToolTip::kIconInfo);
            const POINT wanted{area.right - 10, area.bottom - 10};
            tip->TrackPosition(wanted.x, wanted.y);
            tip->TrackActivate(true);
            RECT shown{};
            ASSERT_NO_FATAL_FAILURE(ExpectPlacedForItsSize(
                GetToolTipWindow(tip.get()), area, [&](SIZE size) { return PlaceToolTip(wanted, size, area); }, shown));
            EXPECT_TRUE(DrawnAgain(GetToolTipWindow(tip.get())));
            GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), area.left, area.top,
                                                         area.right - area.left, area.bottom - area.top);
            ASSERT_NE(shot, nullptr);
            const std::string name = std::string("tooltip_edge") + (percent == 100 ? "" : "150") + "_" + t.code + ".png";
            EXPECT_TRUE(gdk_pixbuf_save(shot, (folder / name).string().c_str(), "png", nullptr, nullptr));
            g_object_unref(shot);
        }
    }
    g_object_set(settings, "gtk-xft-dpi", dpi, nullptr);
    w.DestroyWindow();
    CWindowWnd::SetWorkArea(saved);
}

// A control's tooltip near an edge of its monitor's work area (given here) stays inside it,
// below the pointer where there is room: long sentences and a long file name without spaces
// wrap to the area's width, a short text keeps its line; on a second monitor too, at the
// display's usual resolution and at one and a half times it. Pictures of the German and
// Arabic ones at the real screen's edge: build/screens/tooltip_hover[150]_<code>.png.
TEST_F(DisplayTest, AHoverToolTipStaysInsideTheWorkAreaOfThePointersMonitor)
{
    GdkScreen* screen = gdk_screen_get_default();
    const RECT saved = CWindowWnd::GetWorkArea();
    const RECT screenArea = saved;  // the real monitor's, which the backend set
    XmlWindow window(LR"(<Window size="240,120"><VerticalLayout>
      <Button name="btnFile" height="40" text="F"/><Control/></VerticalLayout></Window>)");
    const HWND hwnd = window.Open();
    test::RunUntilIdle();
    GtkWidget* area = GetWindowDrawingArea(hwnd);
    GtkWidget* popup = GetHoverToolTipWindow(hwnd);
    const std::filesystem::path folder = std::filesystem::path(TESSALY_PROGRAM_DIR).parent_path() / "screens";
    std::filesystem::create_directories(folder);
    std::string name = "WhatsApp_Attachment_";
    for (int i = 0; i < 8; ++i) name += "2026-12-15_19-22-59_IMG_0042_";
    struct Text {
        const char* code;  // of the picture taken, or null
        std::string text;
        bool wraps;
    };
    const Text texts[] = {
        {nullptr, "Menü", false},
        {"de", "Bitte geben Sie eine Seitenzahl von 1 bis 4 ein. Die Seite 12 gibt es in diesem Chat nicht, "
               "versuchen Sie es mit einer anderen Seitenzahl oder blättern Sie mit den Pfeilen weiter.", true},
        {"ar", "يرجى إدخال رقم صفحة من 1 إلى 4. الصفحة 12 غير موجودة في هذه المحادثة، جرّب رقمًا آخر أو "
               "انتقل بين الصفحات بالأسهم الموجودة أسفل قائمة الرسائل.", true},
        {nullptr, name + ".jpg", true},
    };
    // The window's top-left corner on screen, and the work areas: a small screen with a second
    // monitor right of it, and the real screen.
    const RECT small{0, 0, 640, 480}, second{640, 40, 1040, 520};
    struct Place {
        POINT window;
        RECT area;
    };
    const Place places[] = {
        {{400, 10}, small},
        {{380, 420}, small},
        {{800, 470}, second},
        {{screenArea.right - 240, screenArea.bottom - 120}, screenArea},
    };
    // The real pointer stays clear of the window but where it is shown at the real screen's
    // edge, so that its crossings tell the window nothing else.
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    const POINT clear{screenArea.left, screenArea.bottom - 1};
    gdk_device_warp(pointer, screen, clear.x, clear.y);
    GtkSettings* settings = gtk_settings_get_default();
    gint dpi = 0;
    g_object_get(settings, "gtk-xft-dpi", &dpi, nullptr);
    for (const int percent : {100, 150}) {
        g_object_set(settings, "gtk-xft-dpi", 96 * 1024 * percent / 100, nullptr);
        gtk_widget_reset_style(popup);
        test::RunUntilIdle();
        int oneLine = 0;
        for (const Place& place : places) {
            const bool real = place.area == screenArea;
            if (real) CWindowWnd::SetWorkArea(screenArea);
            else CWindowWnd::SetWorkAreas({small, second});
            window.SetWindowPos(place.window.x, place.window.y, 240, 120, SWP_NOZORDER);
            test::RunUntilIdle();
            for (const Text& t : texts) {
                SCOPED_TRACE(std::to_string(percent) + " " + std::to_string(place.window.x) + "," +
                             std::to_string(place.window.y) + " " + t.text.substr(0, 12));
                window.Find(L"btnFile")->SetToolTip(Utf8ToWide(t.text));
                // The pointer comes onto the button's right end from the window's empty part.
                const RECT button = window.Find(L"btnFile")->GetPos();
                const POINT at{button.right - 4, button.bottom - 4};
                test::SynthMotion(area, POINT{at.x, 100});
                EXPECT_FALSE(gtk_widget_get_visible(popup));
                if (real) gdk_device_warp(pointer, screen, place.window.x + at.x, place.window.y + at.y);
                test::SynthMotion(area, at);
                ASSERT_TRUE(test::RunUntil([popup] { return gtk_widget_get_visible(popup); }, 20000)) << "shows";
                // Below the pointer's hot spot or above it, moved only as far as the area asks.
                const RECT& rc = place.area;
                const POINT hotSpot{place.window.x + at.x, place.window.y + at.y};
                RECT shown{};
                ASSERT_NO_FATAL_FAILURE(ExpectPlacedForItsSize(
                    popup, rc, [&](SIZE size) { return PlaceHoverToolTip(hotSpot, size, rc); }, shown));
                const int height = shown.bottom - shown.top;
                // The short text shows on one line; the others are wider than the small areas.
                if (!t.wraps) {
                    oneLine = height;
                } else if (!real) {
                    EXPECT_GT(height, oneLine) << "wrapped";
                }
                if (!real || t.code == nullptr) continue;
                // The picture once the tip has been drawn.
                EXPECT_TRUE(DrawnAgain(popup));
                const int shotWidth = rc.right - rc.left;
                const int shotHeight = std::min(240, rc.bottom - rc.top);
                GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), rc.right - shotWidth,
                                                             rc.bottom - shotHeight, shotWidth, shotHeight);
                ASSERT_NE(shot, nullptr);
                const std::string picture =
                    std::string("tooltip_hover") + (percent == 100 ? "" : "150") + "_" + t.code + ".png";
                EXPECT_TRUE(gdk_pixbuf_save(shot, (folder / picture).string().c_str(), "png", nullptr, nullptr));
                g_object_unref(shot);
            }
            gdk_device_warp(pointer, screen, clear.x, clear.y);
        }
    }
    g_object_set(settings, "gtk-xft-dpi", dpi, nullptr);
    window.DestroyWindow();
    test::RunUntilIdle();
    CWindowWnd::SetWorkArea(saved);
}

// A tooltip at the right edge of its work area whose font grows or shrinks with the display's
// scale while it shows, or just before it shows (before the new font has reached its labels),
// is placed again for the size it really shows at: a hover tip and a titled balloon, a short
// text and one that wraps.
TEST_F(DisplayTest, AToolTipWhoseFontChangesIsPlacedForTheSizeItShowsAt)
{
    const RECT saved = CWindowWnd::GetWorkArea();
    const RECT small{0, 0, 640, 480};
    CWindowWnd::SetWorkArea(small);
    XmlWindow window(LR"(<Window size="240,120"><VerticalLayout>
      <Button name="btnFile" height="40" text="F"/><Control/></VerticalLayout></Window>)");
    const HWND hwnd = window.Open();
    window.SetWindowPos(400, 10, 240, 120, SWP_NOZORDER);
    // The real pointer stays clear of the window: its crossings tell the window nothing else.
    gdk_device_warp(gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())),
                    gdk_screen_get_default(), saved.left, saved.bottom - 1);
    test::RunUntilIdle();
    GtkWidget* area = GetWindowDrawingArea(hwnd);
    GtkWidget* hover = GetHoverToolTipWindow(hwnd);
    std::unique_ptr<CTrackingToolTip> tip = CTrackingToolTip::Create(window, L"");
    ASSERT_NE(tip, nullptr);
    tip->SetTitle(L"Hinweis", CTrackingToolTip::kIconInfo);
    GtkSettings* settings = gtk_settings_get_default();
    gint dpi = 0;
    g_object_get(settings, "gtk-xft-dpi", &dpi, nullptr);
    auto setScale = [settings](int percent) { g_object_set(settings, "gtk-xft-dpi", 96 * 1024 * percent / 100, nullptr); };
    const RECT button = window.Find(L"btnFile")->GetPos();
    const POINT at{button.right - 4, button.bottom - 4};
    const POINT hotSpot{400 + at.x, 10 + at.y};
    const POINT wanted{630, 100};
    auto placeHover = [&](SIZE size) { return PlaceHoverToolTip(hotSpot, size, small); };
    auto placeTracking = [&](SIZE size) { return PlaceToolTip(wanted, size, small); };
    auto showHover = [&](const std::string& text) {
        window.Find(L"btnFile")->SetToolTip(Utf8ToWide(text));
        test::SynthMotion(area, POINT{at.x, 100});
        test::SynthMotion(area, at);
        ASSERT_TRUE(test::RunUntil([hover] { return gtk_widget_get_visible(hover); }, 20000)) << "shows";
    };
    auto showTracking = [&](const std::string& text) {
        tip->SetText(Utf8ToWide(text));
        tip->TrackPosition(wanted.x, wanted.y);
        tip->TrackActivate(true);
    };
    const std::string texts[] = {
        "Menü",
        "Bitte geben Sie eine Seitenzahl von 1 bis 4 ein. Die Seite 12 gibt es in diesem Chat nicht, "
        "versuchen Sie es mit einer anderen Seitenzahl oder blättern Sie mit den Pfeilen weiter.",
    };
    for (const bool whileShown : {false, true}) {
        for (const std::string& text : texts) {
            for (const int percent : {150, 100}) {
                SCOPED_TRACE(std::string(whileShown ? "while shown " : "before shown ") + std::to_string(percent) + " " +
                             text.substr(0, 12));
                // The balloon shows at once, before the loop has given the new font to its labels.
                if (!whileShown) setScale(percent);
                showTracking(text);
                ASSERT_NO_FATAL_FAILURE(showHover(text));
                if (whileShown) setScale(percent);
                RECT shown{};
                ASSERT_NO_FATAL_FAILURE(ExpectPlacedForItsSize(hover, small, placeHover, shown)) << "hover tip";
                GtkWidget* balloon = GetToolTipWindow(tip.get());
                ASSERT_NE(balloon, nullptr);
                ASSERT_NO_FATAL_FAILURE(ExpectPlacedForItsSize(balloon, small, placeTracking, shown)) << "balloon";
                test::SynthMotion(area, POINT{at.x, 100});
                tip->TrackActivate(false);
            }
        }
    }
    g_object_set(settings, "gtk-xft-dpi", dpi, nullptr);
    tip.reset();
    window.DestroyWindow();
    test::RunUntilIdle();
    CWindowWnd::SetWorkArea(saved);
}

}  // namespace
}  // namespace DuiLib
