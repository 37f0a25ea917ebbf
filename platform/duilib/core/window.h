// CWindowWnd: a top-level window object. In the core a window is its handle, its geometry,
// its flags and its message routing; the display backend mirrors it on screen.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/duilib/core/ui_types.h"

namespace DuiLib {

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_FRAMECHANGED = 0x0020;

// Sees a window's messages before the window does: a pop-up watches its owner this way.
class IWindowMessageHook {
public:
    virtual ~IWindowMessageHook() = default;
    // True takes the message: the window does not get it.
    virtual bool OnHookedMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
};

class CWindowWnd {
public:
    CWindowWnd() = default;
    // Destroying the object of a live window takes the window down quietly (no final message).
    virtual ~CWindowWnd();
    CWindowWnd(const CWindowWnd&) = delete;
    CWindowWnd& operator=(const CWindowWnd&) = delete;

    HWND GetHWND() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    virtual const wchar_t* GetWindowClassName() const = 0;
    virtual UINT GetClassStyle() const { return 0; }

    // x/y/cx/cy of CW_USEDEFAULT or a zero size: the window's content sizes it.
    HWND Create(HWND parent, const wchar_t* name, DWORD style, DWORD exStyle, int x = CW_USEDEFAULT,
                int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT, int cy = CW_USEDEFAULT);
    HWND Create(HWND parent, const wchar_t* name, DWORD style, DWORD exStyle, const RECT& rc);
    void ShowWindow(bool show = true, bool takeFocus = true);
    // Disables the owner, runs a nested loop until this window is destroyed, gives the owner
    // back the enabled state it had (sending it WM_CANCELMODE), brings the modal window that
    // is still open under this one to the front, and returns the value given to Close.
    UINT ShowModal();
    // Posts WM_CLOSE carrying the value that ShowModal returns.
    void Close(UINT ret = IDOK);
    void CenterWindow();
    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    bool PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

    // Headless window state (window pixels).
    RECT GetWindowRect() const { return m_rect; }
    RECT GetClientRect() const { return RECT{0, 0, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top}; }
    void SetWindowPos(int x, int y, int cx, int cy, UINT flags);
    bool IsWindowVisible() const { return m_visible; }
    bool IsWindowEnabled() const { return m_enabled; }
    // A change is told to the window as WM_ENABLE (wParam: enabled).
    void EnableWindow(bool enable);
    HWND GetOwner() const { return m_owner; }
    // Minimised / maximised (SC_MINIMIZE, SC_MAXIMIZE and SC_RESTORE of WM_SYSCOMMAND).
    bool IsIconic() const { return m_showState == ShowState::Minimized; }
    bool IsZoomed() const { return m_showState == ShowState::Maximized; }
    // The icon of a resource id (see RegisterIconResource); the backend shows it.
    void SetIcon(UINT resourceId);
    CDuiString GetIconImage() const { return m_iconImage; }
    // Brings the window to the front with the input focus (SetForegroundWindow).
    void BringToFront();
    // Whether the window runs its modal loop (ShowModal) now.
    bool IsInModalLoop() const { return m_modalResult != nullptr; }
    // The latest window in its modal loop, shown and enabled, that this window owns directly
    // or through its owners; null when there is none. A disabled owner hands the keyboard
    // and the front of the screen to it.
    CWindowWnd* GetEnabledModalWindow() const;
    DWORD GetStyle() const { return m_style; }
    DWORD GetExStyle() const { return m_exStyle; }
    CDuiString GetTitle() const { return m_title; }
    // The window's name, as a taskbar or the window manager's list shows it.
    void SetTitle(const CDuiString& title);
    void DestroyWindow();

    // The loop's entry: every message for this window passes here, through the hooks first.
    LRESULT RouteMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    // The latest hook added sees the messages first. A hook may remove itself (or another)
    // while it is called.
    void AddMessageHook(IWindowMessageHook* hook);
    void RemoveMessageHook(IWindowMessageHook* hook);
    // While grab holds, the display gives the window every press and key, wherever they
    // happen (presses outside it come with points outside its client rectangle); the display
    // ends the grab early with WM_CANCELMODE. Headless it changes nothing.
    void GrabInput(bool grab);

    // The area windows are centred in when they have no owner (the backend sets the monitor's).
    static void SetWorkArea(const RECT& rc);
    static RECT GetWorkArea();
    // The work areas of all monitors, the main one first (the backend sets them; SetWorkArea
    // leaves the one given), and the one of the monitor a point lies on: the nearest when it
    // lies on none.
    static void SetWorkAreas(const std::vector<RECT>& areas);
    static RECT GetWorkAreaAt(POINT pt);

protected:
    // The default handling: WM_CLOSE destroys the window, WM_SYSCOMMAND minimises,
    // maximises (to the work area), restores or closes it.
    virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    // The window is gone; the object may delete itself here.
    virtual void OnFinalMessage(HWND hWnd);
    // A posted message that was still queued when the window was destroyed, handed over
    // once before OnFinalMessage so that the window can free its payload.
    virtual void OnDroppedMessage(UINT msg, WPARAM wParam, LPARAM lParam);

    HWND m_hWnd = nullptr;

private:
    enum class ShowState { Normal, Minimized, Maximized };
    void Minimize();
    void Maximize();
    void Restore();
    // The latest-made window still in its modal loop and shown, or null.
    static CWindowWnd* TopModalWindow();
    // Moves and sizes the window, telling it the size and its kind (SIZE_*).
    void PlaceWindow(const RECT& rc, WPARAM sizeKind);

    HWND m_owner = nullptr;
    DWORD m_style = 0;
    DWORD m_exStyle = 0;
    CDuiString m_title;
    RECT m_rect;
    bool m_visible = false;
    bool m_enabled = true;
    UINT* m_modalResult = nullptr;
    ShowState m_showState = ShowState::Normal;
    bool m_maximizedBeforeMinimize = false;
    RECT m_normalRect;  // the rectangle a maximised window is restored to
    CDuiString m_iconImage;
    std::vector<IWindowMessageHook*> m_hooks;
};

// The skin image (a file of the window's skin folder) that an icon resource id stands for.
void RegisterIconResource(UINT resourceId, const CDuiString& skinImage);
// The window of a class (GetWindowClassName), or null (FindWindow by class).
HWND FindWindowByClass(const CDuiString& className);
// The display's alert sound (MB_OK, MB_ICONINFORMATION...); headless it is only counted.
void MessageBeep(UINT type);
int GetMessageBeepCount();

CWindowWnd* WindowFromHandle(HWND hwnd);
bool DestroyWindow(HWND hwnd);
bool GetClientRect(HWND hwnd, RECT* rc);
bool SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
bool SetTimer(HWND hwnd, UINT_PTR id, UINT milliseconds);
bool KillTimer(HWND hwnd, UINT_PTR id);
void PostQuitMessage(int code);
// Runs fn on the UI thread and waits for its result (a worker's modal box); on the UI thread
// a direct call.
LRESULT RunOnUiThread(std::function<LRESULT()> fn);
// Runs fn on the UI thread later; returns at once.
void PostToUiThread(std::function<void()> fn);
// One turn of the loop for a waiting UI thread: handles one message or returns after
// maxWaitMs (or a wake-up); true when something was handled.
bool PumpMessageOnce(unsigned maxWaitMs);

}  // namespace DuiLib
