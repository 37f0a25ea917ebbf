#include "app/end_signals.h"

#include <glib-unix.h>

#include <csignal>

#include "platform/duilib/core/window.h"

namespace {

gboolean EndTheProgram(gpointer)
{
    DuiLib::PostQuitMessage(0);
    return G_SOURCE_CONTINUE;
}

}  // namespace

CEndSignals::CEndSignals()
{
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    for (std::size_t i = 0; i < m_sources.size(); ++i)
        m_sources[i] = g_unix_signal_add(signals[i], EndTheProgram, nullptr);
}

CEndSignals::~CEndSignals()
{
    for (const unsigned source : m_sources)
        if (source != 0) g_source_remove(source);
}
