/*
 * Implements windows on top of the shared message loop. Create registers the window with
 * CUiMessageLoop, which hands out its handle, then tells the display backend and routes WM_CREATE.
 * Every message then goes through RouteMessage, which offers it to the hooks first and only then
 * to HandleMessage. Geometry and show state live in the object, and changes are mirrored to the
 * backend, with WM_MOVE and WM_SIZE routed at once. ShowModal disables the owner and runs the
 * loop's modal loop, and a WM_CLOSE routed meanwhile stores its wParam as the result. The work
 * areas, beep count and icon resources are file-level state shared by all windows.
 */
#include "platform/duilib/core/window.h"

#include <algorithm>
#include <map>

#include "platform/duilib/core/display_backend.h"
#include "platform/duilib/core/message_loop.h"

namespace DuiLib {

namespace {

// One default area. SetWorkAreas ignores an empty list, so this vector is never empty, which
// front() and the min_element dereference below rely on.
std::vector<RECT> g_workAreas{RECT{0, 0, 1280, 1024}};
// Counted even when there is no display backend, so GetMessageBeepCount works headless.
int g_beepCount = 0;

// Built on first use. It maps a resource id to the skin image that SetIcon looks up.
std::map<UINT, CDuiString>& IconResources()
{
    static std::map<UINT, CDuiString> resources;
    return resources;
}

}  // namespace

void CWindowWnd::SetWorkArea(const RECT& rc) { g_workAreas = {rc}; }

RECT CWindowWnd::GetWorkArea() { return g_workAreas.front(); }

void CWindowWnd::SetWorkAreas(const std::vector<RECT>& areas)
{
    if (!areas.empty()) g_workAreas = areas;
}

// Picks the area with the smallest squared distance, and min_element keeps the first of equal
// ones. With the areas {0,0,1280,984} and {1280,100,2080,700}, the point (1290,990) is 11²+7²=170
// from the first and 0²+291²=84681 from the second, so the first wins.
RECT CWindowWnd::GetWorkAreaAt(POINT pt)
{
    // How far the point lies outside an area (0 inside it), per axis.
    auto distance = [pt](const RECT& rc) {
        // Right and bottom are exclusive, so x == right already counts as 1 outside. The long long
        // keeps the squares from overflowing int.
        const long long dx = pt.x < rc.left ? rc.left - pt.x : pt.x >= rc.right ? pt.x - rc.right + 1 : 0;
        const long long dy = pt.y < rc.top ? rc.top - pt.y : pt.y >= rc.bottom ? pt.y - rc.bottom + 1 : 0;
        return dx * dx + dy * dy;
    };
    return *std::min_element(g_workAreas.begin(), g_workAreas.end(),
                             [&](const RECT& a, const RECT& b) { return distance(a) < distance(b); });
}

// Only removes a live window from the loop and the backend. Unlike DestroyWindow, it routes no
// WM_DESTROY and calls no OnFinalMessage.
CWindowWnd::~CWindowWnd()
{
    if (m_hWnd == nullptr) return;
    CUiMessageLoop::Get().RemoveWindow(m_hWnd);
    if (IDisplayBackend* backend = GetDisplayBackend()) backend->OnWindowDestroyed(m_hWnd);
}

HWND CWindowWnd::Create(HWND parent, const wchar_t* name, DWORD style, DWORD exStyle, int x, int y, int cx, int cy)
{
    // A second Create on a live object fails and leaves the existing window as it is.
    if (m_hWnd != nullptr) return nullptr;
    CUiMessageLoop& loop = CUiMessageLoop::Get();
    m_owner = parent;
    m_style = style;
    m_exStyle = exStyle;
    m_title = name != nullptr ? name : L"";
    // CW_USEDEFAULT gives position 0 and size 0.
    int left = x == CW_USEDEFAULT ? 0 : x;
    int top = y == CW_USEDEFAULT ? 0 : y;
    m_rect = RECT{left, top, left + (cx == CW_USEDEFAULT ? 0 : cx), top + (cy == CW_USEDEFAULT ? 0 : cy)};
    // The handle is registered before the backend and WM_CREATE see the window, so a WM_CREATE
    // handler can already post or send to it.
    m_hWnd = loop.AddWindow(this);
    if (IDisplayBackend* backend = GetDisplayBackend()) backend->OnWindowCreated(this);
    // A WM_CREATE handler returning -1 makes creation fail: the window is destroyed,
    // OnFinalMessage runs, and null is returned.
    if (RouteMessage(WM_CREATE, 0, 0) == -1) {
        DestroyWindow();
        return nullptr;
    }
    // Rechecked because a WM_CREATE handler may have destroyed the window.
    if (m_hWnd != nullptr && (style & WS_VISIBLE) != 0) ShowWindow(true);
    return m_hWnd;
}

HWND CWindowWnd::Create(HWND parent, const wchar_t* name, DWORD style, DWORD exStyle, const RECT& rc)
{
    return Create(parent, name, style, exStyle, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
}

void CWindowWnd::ShowWindow(bool show, bool)
{
    // An unchanged state does nothing, so repeated shows post no extra WM_PAINT.
    if (m_hWnd == nullptr || m_visible == show) return;
    m_visible = show;
    if (IDisplayBackend* backend = GetDisplayBackend()) backend->OnWindowShown(this, show);
    // Like a real window, a shown window gets painted: the paint manager lays out there.
    if (show) PostMessage(WM_PAINT);
}

UINT CWindowWnd::ShowModal()
{
    // Without a window it returns 0. Otherwise it returns the wParam of the WM_CLOSE routed while
    // the loop ran, or 0 if none was.
    if (m_hWnd == nullptr) return 0;
    UINT result = 0;
    // Copied to locals because this object may be deleted before the loop returns.
    HWND self = m_hWnd;
    HWND ownerHandle = m_owner;
    // RouteMessage writes a WM_CLOSE wParam through this pointer into the local result.
    // DestroyWindow resets the pointer.
    m_modalResult = &result;
    CWindowWnd* owner = WindowFromHandle(ownerHandle);
    // An owner under another modal window stays disabled when this one ends.
    const bool ownerWasEnabled = owner == nullptr || owner->IsWindowEnabled();
    if (owner != nullptr) owner->EnableWindow(false);
    ShowWindow(true);
    CUiMessageLoop& loop = CUiMessageLoop::Get();
    loop.RunModalLoop(self);
    // This object may be gone (deleted in OnFinalMessage), and so may the owner.
    owner = WindowFromHandle(ownerHandle);
    if (owner != nullptr) {
        owner->EnableWindow(ownerWasEnabled);
        // The release of the press that opened this window, and the moves away from the
        // control that was under the mouse, went to this window: the owner's control lets go.
        owner->SendMessage(WM_CANCELMODE);
    }
    // Touches the member only while the window still exists; a destroyed window already reset it
    // in DestroyWindow.
    if (loop.IsWindow(self)) m_modalResult = nullptr;
    // The window manager hands the keyboard to the owner, which a box still open under this
    // one keeps disabled: the keyboard goes to that box instead.
    if (CWindowWnd* under = TopModalWindow(); under != nullptr && under->m_hWnd != self) under->BringToFront();
    return result;
}

void CWindowWnd::Close(UINT ret)
{
    if (m_hWnd != nullptr) PostMessage(WM_CLOSE, ret);
}

void CWindowWnd::CenterWindow()
{
    // Centres on the owner's window rectangle, or else on the first work area. For example, a
    // 400-wide window over an area from 0 to 1280 gets x = (1280-400)/2 = 440.
    CWindowWnd* owner = WindowFromHandle(m_owner);
    RECT area = owner != nullptr ? owner->GetWindowRect() : GetWorkArea();
    int w = m_rect.right - m_rect.left, h = m_rect.bottom - m_rect.top;
    int x = area.left + ((area.right - area.left) - w) / 2;
    int y = area.top + ((area.bottom - area.top) - h) / 2;
    SetWindowPos(x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

LRESULT CWindowWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return CUiMessageLoop::Get().Send(m_hWnd, msg, wParam, lParam);
}

bool CWindowWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return m_hWnd != nullptr && CUiMessageLoop::Get().Post(m_hWnd, msg, wParam, lParam);
}

void CWindowWnd::SetWindowPos(int x, int y, int cx, int cy, UINT flags)
{
    // SWP_NOMOVE keeps the current corner and SWP_NOSIZE the current size. A maximized window
    // reports its new size as SIZE_MAXIMIZED.
    int w = m_rect.right - m_rect.left, h = m_rect.bottom - m_rect.top;
    RECT rc = m_rect;
    if ((flags & SWP_NOMOVE) == 0) rc.left = x, rc.top = y;
    if ((flags & SWP_NOSIZE) == 0) w = cx, h = cy;
    rc.right = rc.left + w;
    rc.bottom = rc.top + h;
    PlaceWindow(rc, m_showState == ShowState::Maximized ? SIZE_MAXIMIZED : SIZE_RESTORED);
}

void CWindowWnd::PlaceWindow(const RECT& rc, WPARAM sizeKind)
{
    // Compared before m_rect is overwritten. The backend hears of the new geometry before any
    // WM_MOVE or WM_SIZE handler runs.
    bool resized = rc.right - rc.left != m_rect.right - m_rect.left || rc.bottom - rc.top != m_rect.bottom - m_rect.top;
    bool moved = rc.left != m_rect.left || rc.top != m_rect.top;
    m_rect = rc;
    if (IDisplayBackend* backend = GetDisplayBackend(); backend != nullptr && m_hWnd != nullptr)
        backend->OnWindowGeometry(this);
    // The handle is tested before each message because a WM_MOVE handler may destroy the window.
    if (moved && m_hWnd != nullptr) RouteMessage(WM_MOVE, 0, MakePointLParam(rc.left, rc.top));
    if (resized && m_hWnd != nullptr)
        RouteMessage(WM_SIZE, sizeKind, MakePointLParam(rc.right - rc.left, rc.bottom - rc.top));
}

void CWindowWnd::Minimize()
{
    // The rectangle stays as it is. Whether the window was maximized is remembered so that Restore
    // can return to that state.
    if (m_hWnd == nullptr || IsIconic()) return;
    m_maximizedBeforeMinimize = m_showState == ShowState::Maximized;
    m_showState = ShowState::Minimized;
    if (IDisplayBackend* backend = GetDisplayBackend()) backend->OnWindowIconic(this);
    RouteMessage(WM_SIZE, SIZE_MINIMIZED, 0);
}

void CWindowWnd::Maximize()
{
    if (m_hWnd == nullptr) return;
    bool wasIconic = IsIconic();
    // The normal rectangle is saved only from the Normal state, so maximizing a minimized window
    // keeps the one saved earlier.
    if (m_showState == ShowState::Normal) m_normalRect = m_rect;
    m_showState = ShowState::Maximized;
    if (wasIconic) {
        if (IDisplayBackend* backend = GetDisplayBackend()) backend->OnWindowIconic(this);
    }
    RECT before = m_rect;
    PlaceWindow(GetWorkArea(), SIZE_MAXIMIZED);
    // A window already of the work area's size is told all the same.
    if (m_hWnd != nullptr && before == m_rect)
        RouteMessage(WM_SIZE, SIZE_MAXIMIZED, MakePointLParam(m_rect.right - m_rect.left, m_rect.bottom - m_rect.top));
}

void CWindowWnd::Restore()
{
    if (m_hWnd == nullptr) return;
    // Leaving the minimized state keeps the rectangle and reports its current size with the kind
    // it returns to.
    if (IsIconic()) {
        // Back to what it was before it was minimised.
        m_showState = m_maximizedBeforeMinimize ? ShowState::Maximized : ShowState::Normal;
        if (IDisplayBackend* backend = GetDisplayBackend()) backend->OnWindowIconic(this);
        RouteMessage(WM_SIZE, m_maximizedBeforeMinimize ? SIZE_MAXIMIZED : SIZE_RESTORED,
                     MakePointLParam(m_rect.right - m_rect.left, m_rect.bottom - m_rect.top));
        return;
    }
    // A normal window is left as it is.
    if (m_showState != ShowState::Maximized) return;
    m_showState = ShowState::Normal;
    PlaceWindow(m_normalRect, SIZE_RESTORED);
}

void CWindowWnd::SetIcon(UINT resourceId)
{
    auto it = IconResources().find(resourceId);
    // An unregistered id clears the icon image.
    m_iconImage = it != IconResources().end() ? it->second : CDuiString();
    if (IDisplayBackend* backend = GetDisplayBackend(); backend != nullptr && m_hWnd != nullptr)
        backend->OnWindowIcon(this);
}

void CWindowWnd::SetTitle(const CDuiString& title)
{
    // An unchanged title is not passed to the backend.
    if (title == m_title) return;
    m_title = title;
    if (IDisplayBackend* backend = GetDisplayBackend(); backend != nullptr && m_hWnd != nullptr)
        backend->OnWindowTitle(this);
}

CWindowWnd* CWindowWnd::TopModalWindow()
{
    // The search runs from the end of the loop's list, so the last listed visible window with a
    // modal result wins.
    const std::vector<CWindowWnd*> windows = CUiMessageLoop::Get().Windows();
    const auto top = std::find_if(windows.rbegin(), windows.rend(), [](const CWindowWnd* window) {
        return window->m_modalResult != nullptr && window->m_visible;
    });
    return top != windows.rend() ? *top : nullptr;
}

// Finds the last listed visible, enabled modal window that this window owns, directly or through a
// chain of owners, but never this window itself.
CWindowWnd* CWindowWnd::GetEnabledModalWindow() const
{
    if (m_hWnd == nullptr) return nullptr;
    const std::vector<CWindowWnd*> windows = CUiMessageLoop::Get().Windows();
    auto ownedByThis = [this, &windows](const CWindowWnd* window) {
        // Bounded by the number of windows: a chain of owners never loops back for ever.
        for (std::size_t step = 0; window != nullptr && step < windows.size(); ++step) {
            if (window->m_owner == m_hWnd) return true;
            // A handle that is no longer live yields null and ends the chain.
            window = WindowFromHandle(window->m_owner);
        }
        return false;
    };
    const auto found = std::find_if(windows.rbegin(), windows.rend(), [&](const CWindowWnd* window) {
        return window != this && window->m_modalResult != nullptr && window->m_visible && window->m_enabled &&
               ownedByThis(window);
    });
    return found != windows.rend() ? *found : nullptr;
}

void CWindowWnd::BringToFront()
{
    if (IDisplayBackend* backend = GetDisplayBackend(); backend != nullptr && m_hWnd != nullptr)
        backend->OnWindowRaise(this);
}

void CWindowWnd::DestroyWindow()
{
    // A second call does nothing.
    if (m_hWnd == nullptr) return;
    HWND hwnd = m_hWnd;
    // WM_DESTROY is routed while the handle is still live. OnDroppedMessage and OnFinalMessage
    // come last, after the state is reset, since OnFinalMessage may delete this object.
    RouteMessage(WM_DESTROY, 0, 0);
    std::vector<CUiMessageLoop::DroppedMessage> dropped = CUiMessageLoop::Get().RemoveWindow(hwnd);
    if (IDisplayBackend* backend = GetDisplayBackend()) backend->OnWindowDestroyed(hwnd);
    m_hWnd = nullptr;
    m_visible = false;
    m_modalResult = nullptr;
    m_showState = ShowState::Normal;
    for (const CUiMessageLoop::DroppedMessage& message : dropped)
        OnDroppedMessage(message.msg, message.wParam, message.lParam);
    OnFinalMessage(hwnd);
}

void CWindowWnd::EnableWindow(bool enable)
{
    // No WM_ENABLE is routed for an unchanged state. The flag is kept even without a window.
    if (m_enabled == enable) return;
    m_enabled = enable;
    if (m_hWnd != nullptr) RouteMessage(WM_ENABLE, enable ? 1 : 0, 0);
}

void CWindowWnd::AddMessageHook(IWindowMessageHook* hook)
{
    // Null and duplicate hooks are ignored. New hooks go to the front, so the hook added last sees
    // messages first.
    if (hook != nullptr && std::find(m_hooks.begin(), m_hooks.end(), hook) == m_hooks.end())
        m_hooks.insert(m_hooks.begin(), hook);
}

void CWindowWnd::RemoveMessageHook(IWindowMessageHook* hook) { std::erase(m_hooks, hook); }

void CWindowWnd::GrabInput(bool grab)
{
    if (IDisplayBackend* backend = GetDisplayBackend(); backend != nullptr && m_hWnd != nullptr)
        backend->OnWindowGrab(this, grab);
}

LRESULT CWindowWnd::RouteMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    const HWND hwnd = m_hWnd;
    // Iterates a copy so that hooks can be added or removed while a message is offered. A hook
    // that returns true takes the message: 0 is returned, HandleMessage is skipped, and no modal
    // result is recorded.
    const std::vector<IWindowMessageHook*> hooks = m_hooks;
    for (IWindowMessageHook* hook : hooks) {
        // An earlier hook may have removed it.
        if (std::find(m_hooks.begin(), m_hooks.end(), hook) == m_hooks.end()) continue;
        if (hook->OnHookedMessage(hwnd, msg, wParam, lParam)) return 0;
    }
    // Recorded before HandleMessage destroys the window, which resets m_modalResult.
    if (msg == WM_CLOSE && m_modalResult != nullptr) *m_modalResult = static_cast<UINT>(wParam);
    return HandleMessage(msg, wParam, lParam);
}

LRESULT CWindowWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM)
{
    if (msg == WM_CLOSE) DestroyWindow();
    if (msg != WM_SYSCOMMAND) return 0;
    // The low four bits of a system command are the system's own.
    switch (wParam & 0xFFF0) {
    case SC_MINIMIZE: Minimize(); break;
    case SC_MAXIMIZE: Maximize(); break;
    case SC_RESTORE: Restore(); break;
    // Goes through RouteMessage, so hooks see the close and a modal result of 0 is recorded.
    case SC_CLOSE: SendMessage(WM_CLOSE); break;
    default: break;
    }
    return 0;
}

// Default no-ops for derived windows.
void CWindowWnd::OnFinalMessage(HWND) {}

void CWindowWnd::OnDroppedMessage(UINT, WPARAM, LPARAM) {}

// A later registration for the same id replaces the earlier one.
void RegisterIconResource(UINT resourceId, const CDuiString& skinImage) { IconResources()[resourceId] = skinImage; }

// Returns the first live window in the loop's list whose class name matches.
HWND FindWindowByClass(const CDuiString& className)
{
    for (CWindowWnd* window : CUiMessageLoop::Get().Windows())
        if (window->GetHWND() != nullptr && className == window->GetWindowClassName()) return window->GetHWND();
    return nullptr;
}

// The sound type is ignored.
void MessageBeep(UINT)
{
    ++g_beepCount;
    if (IDisplayBackend* backend = GetDisplayBackend()) backend->Beep();
}

int GetMessageBeepCount() { return g_beepCount; }

CWindowWnd* WindowFromHandle(HWND hwnd)
{
    return hwnd != nullptr ? CUiMessageLoop::Get().FromHandle(hwnd) : nullptr;
}

bool DestroyWindow(HWND hwnd)
{
    CWindowWnd* window = WindowFromHandle(hwnd);
    if (window == nullptr) return false;
    window->DestroyWindow();
    return true;
}

bool GetClientRect(HWND hwnd, RECT* rc)
{
    CWindowWnd* window = WindowFromHandle(hwnd);
    // Fails for a null output pointer as well as for an unknown handle.
    if (window == nullptr || rc == nullptr) return false;
    *rc = window->GetClientRect();
    return true;
}

bool SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, UINT flags)
{
    CWindowWnd* window = WindowFromHandle(hwnd);
    if (window == nullptr) return false;
    // The second handle is ignored.
    window->SetWindowPos(x, y, cx, cy, flags);
    return true;
}

bool SetTimer(HWND hwnd, UINT_PTR id, UINT milliseconds)
{
    CUiMessageLoop& loop = CUiMessageLoop::Get();
    // Fails for a handle the loop does not know. KillTimer below always reports success.
    if (!loop.IsWindow(hwnd)) return false;
    loop.SetTimer(hwnd, id, milliseconds);
    return true;
}

bool KillTimer(HWND hwnd, UINT_PTR id)
{
    CUiMessageLoop::Get().KillTimer(hwnd, id);
    return true;
}

void PostQuitMessage(int code) { CUiMessageLoop::Get().PostQuit(code); }

// Returns the function's result. A worker that calls it gets its answer while the function runs on
// the UI thread.
LRESULT RunOnUiThread(std::function<LRESULT()> fn) { return CUiMessageLoop::Get().RunTask(std::move(fn)); }

void PostToUiThread(std::function<void()> fn) { CUiMessageLoop::Get().PostTask(std::move(fn)); }

bool PumpMessageOnce(unsigned maxWaitMs)
{
    // The wait is handed to the loop in milliseconds.
    return CUiMessageLoop::Get().PumpOrIterate(std::chrono::milliseconds(maxWaitMs));
}

}  // namespace DuiLib
