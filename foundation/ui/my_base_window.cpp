/*
 * Implements the shared skinned-window base. The constructor takes the shadow from the settings.
 * Notify acts only on the library's "windowinit" notification: it frames the "DlgFrame" container,
 * runs the overridable InitWindow, and then titles the window from its "caption" control.
 * ResizeClient turns 96-dpi sizes into pixels by the paint manager's DPI percentage and recentres
 * the window. OnClose destroys the window at once. PressOnEnter decides whether Enter belongs to
 * the focused button or to a default button.
 */
#include "foundation/ui/my_base_window.h"

#include "foundation/settings/app_settings.h"
#include "platform/duilib/controls/button.h"
#include "platform/duilib/controls/container.h"

using namespace DuiLib;

MyBaseWindow::MyBaseWindow() { EnableShadow(theSettings.enableShadow != 0); }

CDuiString MyBaseWindow::GetSkinFolder() { return CPaintManagerUI::GetSkinPath(); }

void MyBaseWindow::Notify(TNotifyUI& msg)
{
    if (msg.sType != L"windowinit") return;
    if (auto* frame = dynamic_cast<CContainerUI*>(m_pm.FindControl(L"DlgFrame"))) {
        // One value drives both the inset and the border size, so with the setting off the frame
        // has neither.
        int border = theSettings.showDlgBorder != 0 ? 1 : 0;
        frame->SetInset(RECT{border, border, border, border});
        frame->SetBorderSize(border);
    }
    // The caption is read only after InitWindow, so a derived window that sets the caption text
    // there still gets it as its title.
    InitWindow(msg);
    // A box's name in a taskbar or the window manager's list is its caption.
    if (CControlUI* caption = m_pm.FindControl(L"caption"); caption != nullptr && !caption->GetText().empty())
        SetTitle(caption->GetText());
}

void MyBaseWindow::InitWindow(TNotifyUI&) {}

void MyBaseWindow::ResizeClient(int width, int height, UINT flags)
{
    int scale = m_pm.GetDPIObj()->GetScale();
    RECT client{};
    // If the client rectangle cannot be read, the window keeps its size and position.
    if (!DuiLib::GetClientRect(m_hWnd, &client)) return;
    // A percentage scale applies to given sides. At 150 %, width 200 gives MulDiv(200, 150, 100) =
    // 300, while -1 keeps the current client width.
    int cx = width == -1 ? client.right - client.left : MulDiv(width, scale, 100);
    int cy = height == -1 ? client.bottom - client.top : MulDiv(height, scale, 100);
    // Frameless windows: the window rectangle is the client rectangle.
    SetWindowPos(0, 0, cx, cy, flags);
    // Centring comes after the resize, so it uses the new size.
    CenterWindow();
}

LRESULT MyBaseWindow::OnClose(UINT, WPARAM, LPARAM, bool& bHandled)
{
    DestroyWindow();
    bHandled = true;
    return 0;
}

// Returns 0 only when a visible, enabled, non-Option button has focus; otherwise presses
// defaultButton when given and returns 1.
LRESULT MyBaseWindow::PressOnEnter(CButtonUI* defaultButton)
{
    CControlUI* focus = m_pm.GetFocus();
    const bool buttonFocused = focus != nullptr && focus->GetInterface(L"Button") != nullptr &&
                               focus->GetInterface(L"Option") == nullptr && focus->IsVisible() && focus->IsEnabled();
    if (buttonFocused) return 0;
    if (defaultButton != nullptr) defaultButton->Activate();
    return 1;
}
