// The one seam through which workers reach windows: PostMessage, SendMessage, IsWindow.
//
// A window handle is the id of a live window in the UI library's table, never a pointer
// that is dereferenced. Behind the seam sits one process-wide dispatcher: the UI library
// plugs in the real one, tests plug in a double. Without a dispatcher every window counts
// as gone: posts are dropped and sends answer 0.
//
// Heap payloads: a posted payload becomes the receiver's only when PostMessage returns
// true. When the post fails (no such window, no dispatcher) the payload is still the
// caller's to free; PostPayload does exactly that, so callers never leak or double-free.
#pragma once

#include <cstdint>
#include <memory>

typedef struct HWND__* HWND;
using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

constexpr UINT WM_USER = 0x0400;

class IMessageDispatcher {
public:
    virtual ~IMessageDispatcher() = default;
    // Queues the message and returns at once; false when the window does not exist.
    virtual bool Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    // Delivers the message and returns the window's answer once it is handled; from the
    // UI thread a direct call, from a worker a blocking hand-over. 0 when no window.
    virtual LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    virtual bool IsWindow(HWND hwnd) = 0;
};

// Installs the process-wide dispatcher (null removes it). The dispatcher must outlive
// every call that can reach it; install it before workers start.
void SetMessageDispatcher(IMessageDispatcher* dispatcher);
IMessageDispatcher* GetMessageDispatcher();

bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
bool IsWindow(HWND hwnd);

// Posts a message whose wParam is a heap payload: on success the receiver owns it (and
// deletes it with delete); on failure it is freed here. Returns what PostMessage returned.
template <class T>
bool PostPayload(HWND hwnd, UINT msg, std::unique_ptr<T> payload, LPARAM lParam = 0)
{
    if (!PostMessage(hwnd, msg, reinterpret_cast<WPARAM>(payload.get()), lParam)) return false;
    payload.release();
    return true;
}

// Takes over the payload of a received message (the receiver's side of PostPayload).
template <class T>
std::unique_ptr<T> TakePayload(WPARAM wParam)
{
    return std::unique_ptr<T>(reinterpret_cast<T*>(wParam));
}
