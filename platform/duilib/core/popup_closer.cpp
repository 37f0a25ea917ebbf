/*
 * Closes a pop-up by hooking both the pop-up and its owner, so one OnHookedMessage sees the
 * messages of both windows. Watch records both handles, hooks both windows and grabs input for the
 * pop-up. Stop undoes all of that. Close runs Stop and then the callback. Windows are reached
 * again through WindowFromHandle, so a window that is already gone is skipped rather than touched.
 */
#include "platform/duilib/core/popup_closer.h"

namespace DuiLib {

void CPopupCloser::Watch(CWindowWnd& popup)
{
    // Stop comes first, so watching a second pop-up unhooks the earlier pop-up and owner before
    // their handles are overwritten.
    Stop();
    m_popup = popup.GetHWND();
    m_owner = popup.GetOwner();
    popup.AddMessageHook(this);
    if (CWindowWnd* owner = WindowFromHandle(m_owner)) owner->AddMessageHook(this);
    popup.GrabInput(true);
}

void CPopupCloser::Stop()
{
    if (CWindowWnd* popup = WindowFromHandle(m_popup)) {
        popup->GrabInput(false);
        popup->RemoveMessageHook(this);
    }
    if (CWindowWnd* owner = WindowFromHandle(m_owner)) owner->RemoveMessageHook(this);
    m_popup = m_owner = nullptr;
}

void CPopupCloser::Close()
{
    if (m_popup == nullptr) return;
    // Stop clears m_popup before the callback runs, so a repeat Close, even one raised while the
    // callback takes the pop-up down, returns at once; the callback runs once per Watch.
    Stop();
    m_close();
}

bool CPopupCloser::OnPopup(LPARAM lParam) const
{
    RECT client{};
    const POINT pt = PointFromLParam(lParam);
    // The client rectangle is half-open: with a right edge of 160, x = 159 lies on the pop-up and
    // x = 160 does not.
    return GetClientRect(m_popup, &client) && pt.x >= client.left && pt.x < client.right && pt.y >= client.top &&
           pt.y < client.bottom;
}

bool CPopupCloser::OnHookedMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const bool owner = hwnd == m_owner;
    switch (msg) {
    case WM_KEYDOWN:
        if (wParam != VK_ESCAPE) return false;
        Close();
        return true;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MOUSEWHEEL:
        // Only a press that reaches the pop-up and lies inside its client area passes on; any
        // press in the owner or outside the pop-up closes it and returns true, so the press is
        // taken.
        if (!owner && OnPopup(lParam)) return false;
        Close();
        return true;
    case WM_CANCELMODE:
        Close();
        return false;
    case WM_DESTROY:
        // The pop-up going by itself (an item chosen) is closed already.
        if (owner) Close();
        else Stop();
        return false;
    case WM_MOVE:
    case WM_SIZE:
    case WM_SYSCOMMAND:
    case WM_KILLFOCUS:
        if (owner) Close();
        return false;
    case WM_ENABLE:
        if (owner && wParam == 0) Close();
        return false;
    default:
        return false;
    }
}

}  // namespace DuiLib
