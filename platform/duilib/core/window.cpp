#include "platform/duilib/core/window.h"

#include "platform/duilib/core/display_backend.h"
#include "platform/duilib/core/message_loop.h"

namespace DuiLib {

namespace {
RECT g_workArea{0, 0, 1280, 1024};
}

void CWindowWnd::SetWorkArea(const RECT& rc) { g_workArea = rc; }

CWindowWnd::~CWindowWnd()
{
    if (m_hWnd == nullptr) return;
    CUiMessageLoop::Get().RemoveWindow(m_hWnd);
    if (IDisplayBackend* backend = GetDisplayBackend()) backend->OnWindowDestroyed(m_hWnd);
}

HWND CWindowWnd::Create(HWND parent, const wchar_t* name, DWORD style, DWORD exStyle, int x, int y, int cx, int cy)
{
    if (m_hWnd != nullptr) return nullptr;
    CUiMessageLoop& loop = CUiMessageLoop::Get();
    m_owner = parent;
    m_style = style;
    m_exStyle = exStyle;
    m_title = name != nullptr ? name : L"";
    int left = x == CW_USEDEFAULT ? 0 : x;
    int top = y == CW_USEDEFAULT ? 0 : y;
    m_rect = RECT{left, top, left + (cx == CW_USEDEFAULT ? 0 : cx), top + (cy == CW_USEDEFAULT ? 0 : cy)};
    m_hWnd = loop.AddWindow(this);
    if (IDisplayBackend* backend = GetDisplayBackend()) backend->OnWindowCreated(this);
    if (RouteMessage(WM_CREATE, 0, 0) == -1) {
        DestroyWindow();
        return nullptr;
    }
    if (m_hWnd != nullptr && (style & WS_VISIBLE) != 0) ShowWindow(true);
    return m_hWnd;
}

HWND CWindowWnd::Create(HWND parent, const wchar_t* name, DWORD style, DWORD exStyle, const RECT& rc)
{
    return Create(parent, name, style, exStyle, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
}

void CWindowWnd::ShowWindow(bool show, bool)
{
    if (m_hWnd == nullptr || m_visible == show) return;
    m_visible = show;
    if (IDisplayBackend* backend = GetDisplayBackend()) backend->OnWindowShown(this, show);
    // Like a real window, a shown window gets painted: the paint manager lays out there.
    if (show) PostMessage(WM_PAINT);
}

UINT CWindowWnd::ShowModal()
{
    if (m_hWnd == nullptr) return 0;
    UINT result = 0;
    HWND self = m_hWnd;
    HWND ownerHandle = m_owner;
    m_modalResult = &result;
    CWindowWnd* owner = WindowFromHandle(ownerHandle);
    if (owner != nullptr) owner->EnableWindow(false);
    ShowWindow(true);
    CUiMessageLoop& loop = CUiMessageLoop::Get();
    loop.RunUntil([&loop, self] { return !loop.IsWindow(self); });
    // This object may be gone (deleted in OnFinalMessage), and so may the owner.
    owner = WindowFromHandle(ownerHandle);
    if (owner != nullptr) owner->EnableWindow(true);
    if (loop.IsWindow(self)) m_modalResult = nullptr;
    return result;
}

void CWindowWnd::Close(UINT ret)
{
    if (m_hWnd != nullptr) PostMessage(WM_CLOSE, ret);
}

void CWindowWnd::CenterWindow()
{
    CWindowWnd* owner = WindowFromHandle(m_owner);
    RECT area = owner != nullptr ? owner->GetWindowRect() : g_workArea;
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
    int w = m_rect.right - m_rect.left, h = m_rect.bottom - m_rect.top;
    if ((flags & SWP_NOMOVE) == 0) m_rect.left = x, m_rect.top = y;
    bool resized = (flags & SWP_NOSIZE) == 0 && (cx != w || cy != h);
    if ((flags & SWP_NOSIZE) == 0) w = cx, h = cy;
    m_rect.right = m_rect.left + w;
    m_rect.bottom = m_rect.top + h;
    if (IDisplayBackend* backend = GetDisplayBackend(); backend != nullptr && m_hWnd != nullptr)
        backend->OnWindowGeometry(this);
    if (resized && m_hWnd != nullptr) RouteMessage(WM_SIZE, 0, MakePointLParam(w, h));
}

void CWindowWnd::DestroyWindow()
{
    if (m_hWnd == nullptr) return;
    HWND hwnd = m_hWnd;
    RouteMessage(WM_DESTROY, 0, 0);
    CUiMessageLoop::Get().RemoveWindow(hwnd);
    if (IDisplayBackend* backend = GetDisplayBackend()) backend->OnWindowDestroyed(hwnd);
    m_hWnd = nullptr;
    m_visible = false;
    m_modalResult = nullptr;
    OnFinalMessage(hwnd);
}

LRESULT CWindowWnd::RouteMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_CLOSE && m_modalResult != nullptr) *m_modalResult = static_cast<UINT>(wParam);
    return HandleMessage(msg, wParam, lParam);
}

LRESULT CWindowWnd::HandleMessage(UINT msg, WPARAM, LPARAM)
{
    if (msg == WM_CLOSE) DestroyWindow();
    return 0;
}

void CWindowWnd::OnFinalMessage(HWND) {}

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
    if (window == nullptr || rc == nullptr) return false;
    *rc = window->GetClientRect();
    return true;
}

bool SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, UINT flags)
{
    CWindowWnd* window = WindowFromHandle(hwnd);
    if (window == nullptr) return false;
    window->SetWindowPos(x, y, cx, cy, flags);
    return true;
}

bool SetTimer(HWND hwnd, UINT_PTR id, UINT milliseconds)
{
    CUiMessageLoop& loop = CUiMessageLoop::Get();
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

LRESULT RunOnUiThread(std::function<LRESULT()> fn) { return CUiMessageLoop::Get().RunTask(std::move(fn)); }

void PostToUiThread(std::function<void()> fn) { CUiMessageLoop::Get().PostTask(std::move(fn)); }

bool PumpMessageOnce(unsigned maxWaitMs)
{
    return CUiMessageLoop::Get().PumpOrIterate(std::chrono::milliseconds(maxWaitMs));
}

}  // namespace DuiLib
