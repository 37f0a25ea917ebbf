// Helpers of the display tests: the backend opened once per test binary, the GLib loop
// run until idle, and input synthesized as GDK events on a window's drawing area.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "platform/duilib/backend/gtk_backend.h"
#include "platform/duilib/message_loop.h"

namespace DuiLib::test {

// Every display test starts with the backend installed (skips without a display).
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!InitDisplayBackend()) GTEST_SKIP() << "no display";
    }
};

// Runs the main context until nothing is pending (queued messages, draws, input).
inline void RunUntilIdle()
{
    for (int i = 0; i < 10000 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
}

// Runs the main context until done() holds or the time (ms) is up; false on time-out.
inline bool RunUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    gint64 end = g_get_monotonic_time() + gint64{timeoutMs} * 1000;
    while (!done()) {
        if (g_get_monotonic_time() > end) return false;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return true;
}

inline void SendGdkEvent(HWND hwnd, GdkEvent* event)
{
    GtkWidget* area = GetWindowDrawingArea(hwnd);
    ASSERT_NE(area, nullptr);
    GdkWindow* window = gtk_widget_get_window(area);
    ASSERT_NE(window, nullptr) << "window not realized";
    event->any.window = GDK_WINDOW(g_object_ref(window));
    event->any.send_event = TRUE;
    gtk_widget_event(area, event);
    gdk_event_free(event);
}

inline void SynthButton(HWND hwnd, GdkEventType type, guint button, int x, int y)
{
    GdkEvent* event = gdk_event_new(type);
    event->button.button = button;
    event->button.x = x;
    event->button.y = y;
    event->button.time = GDK_CURRENT_TIME;
    SendGdkEvent(hwnd, event);
}

inline void SynthClick(HWND hwnd, POINT pt)
{
    SynthButton(hwnd, GDK_BUTTON_PRESS, 1, pt.x, pt.y);
    SynthButton(hwnd, GDK_BUTTON_RELEASE, 1, pt.x, pt.y);
}

inline void SynthKey(HWND hwnd, guint keyval)
{
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.keyval = keyval;
    event->key.time = GDK_CURRENT_TIME;
    SendGdkEvent(hwnd, event);
}

inline void SynthText(HWND hwnd, const std::wstring& text)
{
    for (wchar_t c : text) SynthKey(hwnd, gdk_unicode_to_keyval(static_cast<guint32>(c)));
}

}  // namespace DuiLib::test
