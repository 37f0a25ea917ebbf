// Helpers of the display tests: the backend opened once per test binary, the GLib loop
// run until idle, and input synthesized as GDK events on a window's drawing area.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "platform/duilib/backend/gtk_backend.h"
#include "platform/duilib/core/message_loop.h"
#include "platform/testing/ui_waits.h"

namespace DuiLib::test {

// Set by a run that provides an X server for its display tests (scripts/test, under its
// xvfb-run): there a display that cannot be opened is a failure, not a machine without one.
constexpr char kDisplayPromisedVariable[] = "TESSALY_DISPLAY_PROMISED";

// Why the display named by DISPLAY could not be opened, as far as a look at its socket tells.
inline std::string WhyNoDisplay()
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return "DISPLAY is not set";
    std::string why = std::string("DISPLAY=") + display;
    if (const char* authority = std::getenv("XAUTHORITY")) why += ", XAUTHORITY=" + std::string(authority);
    const char* colon = std::strrchr(display, ':');
    if (colon == nullptr || colon != display) return why + ": not a local display";
    const std::string socketPath = "/tmp/.X11-unix/X" + std::string(colon + 1).substr(0, std::strcspn(colon + 1, "."));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const int error = errno;
    if (fd >= 0) ::close(fd);
    if (!connected) return why + ": no X server takes connections at " + socketPath + " (" + std::strerror(error) + ")";
    return why + ": the X server took the connection and refused the client; its reason (as \"Maximum number of "
                 "clients reached\" or an authorization) is on the standard error above";
}

// In a display test's SetUp when the display backend could not be installed: fails with the
// reason where a display was promised, else skips. SetUp returns right after it.
inline void FailOrSkipWithoutDisplay()
{
    const char* promised = std::getenv(kDisplayPromisedVariable);
    if (promised != nullptr && *promised != '\0') FAIL() << "the display this run provides could not be opened: " << WhyNoDisplay();
    GTEST_SKIP() << "no display";
}

// Every display test starts with the backend installed (see FailOrSkipWithoutDisplay), and
// a box that nothing answers fails it instead of holding it.
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!InitDisplayBackend()) return FailOrSkipWithoutDisplay();
    }

private:
    const ModalLoopDeadline m_modalLoopDeadline;
};

// Runs the main context until nothing is pending (queued messages, draws, input).
inline void RunUntilIdle()
{
    for (int i = 0; i < 10000 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
}

// Runs the main context until done() holds or the time (ms) is up; false on time-out, naming
// the windows open then.
inline WaitResult RunUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    gint64 end = g_get_monotonic_time() + gint64{timeoutMs} * 1000;
    while (!done()) {
        if (g_get_monotonic_time() > end) return WaitResult::TimedOut();
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return WaitResult::Held();
}

inline void SendGdkEvent(GtkWidget* area, GdkEvent* event)
{
    ASSERT_NE(area, nullptr);
    GdkWindow* window = gtk_widget_get_window(area);
    ASSERT_NE(window, nullptr) << "window not realized";
    event->any.window = GDK_WINDOW(g_object_ref(window));
    event->any.send_event = TRUE;
    gtk_widget_event(area, event);
    gdk_event_free(event);
}

// The drawing area of a shown window other than except (a box another thread or a modal
// loop opened), or null.
inline GtkWidget* FindShownDrawingArea(GtkWidget* except = nullptr)
{
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* it = windows; it != nullptr; it = it->next) {
        GtkWidget* window = GTK_WIDGET(it->data);
        GtkWidget* overlay = GTK_IS_BIN(window) ? gtk_bin_get_child(GTK_BIN(window)) : nullptr;
        if (!gtk_widget_get_visible(window) || overlay == nullptr || !GTK_IS_OVERLAY(overlay)) continue;
        GtkWidget* area = gtk_bin_get_child(GTK_BIN(overlay));
        if (area != except) found = area;
    }
    g_list_free(windows);
    return found;
}

inline void SynthButton(GtkWidget* area, GdkEventType type, guint button, int x, int y)
{
    GdkEvent* event = gdk_event_new(type);
    event->button.button = button;
    event->button.x = x;
    event->button.y = y;
    event->button.time = GDK_CURRENT_TIME;
    SendGdkEvent(area, event);
}

inline void SynthMotion(GtkWidget* area, POINT pt)
{
    GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
    event->motion.x = pt.x;
    event->motion.y = pt.y;
    event->motion.time = GDK_CURRENT_TIME;
    SendGdkEvent(area, event);
}

inline void SynthClick(GtkWidget* area, POINT pt)
{
    SynthButton(area, GDK_BUTTON_PRESS, 1, pt.x, pt.y);
    SynthButton(area, GDK_BUTTON_RELEASE, 1, pt.x, pt.y);
}

inline void SynthClick(HWND hwnd, POINT pt) { SynthClick(GetWindowDrawingArea(hwnd), pt); }

inline void SynthKey(GtkWidget* widget, guint keyval)
{
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.keyval = keyval;
    event->key.time = GDK_CURRENT_TIME;
    SendGdkEvent(widget, event);
}

inline void SynthKey(HWND hwnd, guint keyval) { SynthKey(GetWindowDrawingArea(hwnd), keyval); }

// A key pressed while the window's native entry (there while an edit has the focus) holds
// the keyboard focus: GTK hands it to the entry as it does a typed key.
inline void SynthEntryKey(HWND hwnd, guint keyval)
{
    GtkWidget* entry = GetWindowNativeEntry(hwnd);
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(gtk_widget_is_focus(entry));
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.keyval = keyval;
    event->key.time = GDK_CURRENT_TIME;
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(gtk_widget_get_toplevel(entry))));
    event->any.send_event = TRUE;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(event);
    gdk_event_free(event);
}

inline void SynthText(HWND hwnd, const std::wstring& text)
{
    for (wchar_t c : text) SynthKey(hwnd, gdk_unicode_to_keyval(static_cast<guint32>(c)));
}

}  // namespace DuiLib::test
