#include "platform/duilib/backend/event_source.h"

#include <glib.h>

namespace DuiLib {

namespace {

// Messages handled per dispatch, so that drawing and input keep their turn under a flood.
constexpr int kMessagesPerDispatch = 64;

gboolean Prepare(GSource*, gint* timeout)
{
    *timeout = CUiMessageLoop::Get().MillisecondsToNextWork();
    return *timeout == 0;
}

gboolean Check(GSource*) { return CUiMessageLoop::Get().MillisecondsToNextWork() == 0; }

gboolean Dispatch(GSource*, GSourceFunc, gpointer)
{
    CUiMessageLoop& loop = CUiMessageLoop::Get();
    for (int i = 0; i < kMessagesPerDispatch && loop.PumpOne(std::chrono::milliseconds(0)); ++i) {
    }
    return G_SOURCE_CONTINUE;
}

GSourceFuncs g_queueFuncs = {Prepare, Check, Dispatch, nullptr, nullptr, nullptr};

}  // namespace

CGlibEventPump::CGlibEventPump() : m_source(g_source_new(&g_queueFuncs, sizeof(GSource)))
{
    // A modal loop runs inside a dispatch of this very source.
    g_source_set_can_recurse(m_source, TRUE);
    g_source_attach(m_source, nullptr);
}

CGlibEventPump::~CGlibEventPump()
{
    g_source_destroy(m_source);
    g_source_unref(m_source);
}

void CGlibEventPump::Wake() { g_main_context_wakeup(nullptr); }

void CGlibEventPump::Iterate() { g_main_context_iteration(nullptr, TRUE); }

bool CGlibEventPump::IterateFor(std::chrono::milliseconds maxWait)
{
    if (g_main_context_iteration(nullptr, FALSE)) return true;
    // Nothing ready: wait for something, with a timer that ends the wait.
    bool timedOut = false;
    GSource* timer = g_timeout_source_new(static_cast<guint>(maxWait.count()));
    g_source_set_callback(
        timer, [](gpointer flag) { *static_cast<bool*>(flag) = true; return G_SOURCE_REMOVE; }, &timedOut, nullptr);
    g_source_attach(timer, nullptr);
    g_main_context_iteration(nullptr, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
    return !timedOut;
}

}  // namespace DuiLib
