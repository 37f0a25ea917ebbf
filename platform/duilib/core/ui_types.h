// Basic value types, window-message numbers and interfaces shared by the whole UI library.
//
// [SECTION] text and geometry
// [SECTION] window messages and styles
// [SECTION] notifications and events
// [SECTION] interfaces the program implements
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/winmsg/window_message.h"

typedef struct _cairo cairo_t;

namespace DuiLib {

// [SECTION] text and geometry
using CDuiString = std::wstring;
using CStdString = std::wstring;
using UINT_PTR = std::uintptr_t;
using DWORD = std::uint32_t;
using HDC = cairo_t*;

struct POINT {
    int x = 0;
    int y = 0;
    bool operator==(const POINT&) const = default;
};

struct SIZE {
    int cx = 0;
    int cy = 0;
    bool operator==(const SIZE&) const = default;
};

struct RECT {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const RECT&) const = default;
};

class CDuiRect : public RECT {
public:
    CDuiRect() = default;
    CDuiRect(const RECT& rc) : RECT(rc) {}
    CDuiRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    int GetWidth() const { return right - left; }
    int GetHeight() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(POINT pt) const { return pt.x >= left && pt.x < right && pt.y >= top && pt.y < bottom; }
    void Offset(int dx, int dy) { left += dx; right += dx; top += dy; bottom += dy; }
    // The part both rectangles cover; empty when they do not meet.
    CDuiRect Intersect(const RECT& other) const
    {
        return CDuiRect(std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                        std::min(bottom, other.bottom));
    }
};

// [SECTION] window messages and styles (the numbers the program's code uses)
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_CANCELMODE = 0x001F;
constexpr UINT WM_NCACTIVATE = 0x0086;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_MOUSELEAVE = 0x02A3;

constexpr WPARAM VK_BACK = 0x08;
constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_ESCAPE = 0x1B;
constexpr WPARAM VK_UP = 0x26;
constexpr WPARAM VK_DOWN = 0x28;

constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_CHILD = 0x40000000u;
constexpr DWORD WS_CAPTION = 0x00C00000u;
constexpr DWORD WS_THICKFRAME = 0x00040000u;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080u;
constexpr DWORD WS_EX_TOPMOST = 0x00000008u;
// A popup that never takes the input focus from its owner (a combo box's list).
constexpr DWORD WS_EX_NOACTIVATE = 0x08000000u;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

constexpr UINT IDOK = 1;

// WM_SYSCOMMAND commands and the WM_SIZE kinds they lead to.
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_RESTORE = 0xF120;
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// MessageBeep sounds.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_ICONINFORMATION = 0x00000040;

// System cursors a control can ask for while the mouse moves over it.
constexpr int IDC_ARROW = 32512;
constexpr int IDC_HAND = 32649;

constexpr int SB_LINEUP = 0;
constexpr int SB_LINEDOWN = 1;

// Packs a client point into an lParam the way mouse messages carry it.
constexpr LPARAM MakePointLParam(int x, int y)
{
    return static_cast<LPARAM>((static_cast<std::uint32_t>(y & 0xFFFF) << 16) | static_cast<std::uint32_t>(x & 0xFFFF));
}
constexpr POINT PointFromLParam(LPARAM l)
{
    return POINT{static_cast<std::int16_t>(l & 0xFFFF), static_cast<std::int16_t>((l >> 16) & 0xFFFF)};
}

// [SECTION] notifications and events
class CControlUI;

struct TNotifyUI {
    CDuiString sType;
    CControlUI* pSender = nullptr;
    DWORD dwTimestamp = 0;
    POINT ptMouse;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

enum EVENTTYPE_UI {
    UIEVENT_MOUSEMOVE,
    UIEVENT_MOUSELEAVE,
    UIEVENT_MOUSEENTER,
    UIEVENT_BUTTONDOWN,
    UIEVENT_BUTTONUP,
    UIEVENT_RBUTTONDOWN,
    UIEVENT_SCROLLWHEEL,
    UIEVENT_KEYDOWN,
    UIEVENT_CHAR,
    UIEVENT_SETFOCUS,
    UIEVENT_KILLFOCUS,
    UIEVENT_TIMER,
    // The press ended without a release here (the window lost the mouse to a modal
    // dialog): a pushed or dragging control lets go, without a click.
    UIEVENT_CANCELMODE,
};

struct TEventUI {
    EVENTTYPE_UI Type = UIEVENT_MOUSEMOVE;
    CControlUI* pSender = nullptr;
    DWORD dwTimestamp = 0;
    POINT ptMouse;
    wchar_t chKey = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// [SECTION] interfaces the program implements
class INotifyUI {
public:
    virtual ~INotifyUI() = default;
    virtual void Notify(TNotifyUI& msg) = 0;
};

class IMessageFilterUI {
public:
    virtual ~IMessageFilterUI() = default;
    virtual LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) = 0;
};

class IDialogBuilderCallback {
public:
    virtual ~IDialogBuilderCallback() = default;
    // A control for a class name the library does not know, or null to skip the element.
    virtual CControlUI* CreateControl(const wchar_t* pstrClass) = 0;
};

// Receives every text the skin manager re-applies when the language changes; kind tells
// which property of the named control the text belongs to.
class IReloadControlText {
public:
    virtual ~IReloadControlText() = default;
    virtual void ReloadControlText(const CDuiString& name, const CDuiString& text, int kind) = 0;
};

}  // namespace DuiLib
