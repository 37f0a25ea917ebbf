/*
 * Routes the three message calls to whichever dispatcher is installed, loading the pointer once
 * per call so that each call uses a single value even while SetMessageDispatcher runs on another
 * thread.
 */
#include "platform/winmsg/window_message.h"

#include <atomic>

namespace {
std::atomic<IMessageDispatcher*> g_dispatcher{nullptr};
}

void SetMessageDispatcher(IMessageDispatcher* dispatcher) { g_dispatcher.store(dispatcher); }

IMessageDispatcher* GetMessageDispatcher() { return g_dispatcher.load(); }

bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    IMessageDispatcher* d = g_dispatcher.load();
    // The handle is checked here, so a null handle never reaches a dispatcher.
    return d != nullptr && hwnd != nullptr && d->Post(hwnd, msg, wParam, lParam);
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    IMessageDispatcher* d = g_dispatcher.load();
    return d != nullptr && hwnd != nullptr ? d->Send(hwnd, msg, wParam, lParam) : 0;
}

bool IsWindow(HWND hwnd)
{
    IMessageDispatcher* d = g_dispatcher.load();
    return d != nullptr && hwnd != nullptr && d->IsWindow(hwnd);
}
