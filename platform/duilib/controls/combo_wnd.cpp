/*
 * Runs the combo's drop-down as a separate pop-up window built from a small inline skin. Open
 * creates the window under the owner's paint window, copies the owner's scale and font, and adds
 * one button row per item. It then sizes the window and places it below or above the combo, marks
 * the selection, and starts the closer watching for the ways the list is dismissed. A click on a
 * row records its index and closes the list; once the window is gone, OnFinalMessage hands that
 * index back to the combo. Keys sent to the pop-up are passed on to the owner window.
 */
#include "platform/duilib/controls/combo_wnd.h"

#include <algorithm>

#include "platform/duilib/controls/button.h"
#include "platform/duilib/controls/combo.h"

namespace DuiLib {

namespace {

constexpr int kDefaultItemHeight = 32;
// Without a "dropboxsize" height the list shows this many rows of the combo's height.
constexpr int kDefaultVisibleRows = 8;
constexpr const wchar_t* kRowsName = L"comboDropRows";

}  // namespace

// The closer acts through the combo, so m_dropOpen is cleared before this window goes.
CComboWnd::CComboWnd(CComboUI& owner) : m_owner(owner), m_closer([this] { m_owner.CloseDropDown(); }) {}

CDuiString CComboWnd::GetSkinFile()
{
    // The skin's "dropbox" attributes go over this look.
    return LR"(<Window><VerticalLayout name="comboDropRows" vscrollbar="true" inset="1,1,1,1"
        bkcolor="#FFFFFFFF" bordercolor="#FFE4E7EB" bordersize="1"/></Window>)";
}

// Null when the skin has no layout of that name; Open then fails.
CVerticalLayoutUI* CComboWnd::GetRows() { return dynamic_cast<CVerticalLayoutUI*>(m_pm.FindControl(kRowsName)); }

bool CComboWnd::Open()
{
    CPaintManagerUI* ownerPm = m_owner.GetManager();
    if (ownerPm == nullptr || WindowFromHandle(ownerPm->GetPaintWindow()) == nullptr) return false;
    // A topmost tool window that does not take activation, so the owner window keeps the keyboard
    // focus.
    const DWORD exStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
    if (Create(ownerPm->GetPaintWindow(), L"", WS_POPUP, exStyle) == nullptr) return false;
    CVerticalLayoutUI* rows = GetRows();
    if (rows == nullptr) return false;
    // The rows look like the closed combo: its scale, its font.
    m_pm.GetDPIObj()->SetScale(ownerPm->GetDPIObj()->GetScale());
    m_pm.AddFont(0, *ownerPm->GetFont(m_owner.GetFont()), true);
    rows->ApplyAttributeList(m_owner.GetDropBoxAttributes());
    // Rows default to the combo's own fixed height, or to 32 when it has none.
    const int comboHeight = m_owner.GetFixedHeight() > 0 ? m_owner.GetFixedHeight() : kDefaultItemHeight;
    AddRows(comboHeight);
    const CDPI& dpi = *m_pm.GetDPIObj();
    const RECT inset = dpi.Scale(rows->GetInset());
    // The content height is the scaled inset plus each row's scaled height.
    int height = inset.top + inset.bottom;
    for (int i = 0; i < rows->GetCount(); ++i) height += dpi.Scale(rows->GetItemAt(i)->GetFixedHeight());
    const SIZE box = m_owner.GetDropBoxSize();
    // For example, at scale 1 with a 30-pixel combo and no "dropboxsize" height, the cap is 8*30 =
    // 240 plus the inset. Ten rows with a 1-pixel inset need 302, so the window is 242 high.
    const int most = box.cy > 0 ? box.cy : kDefaultVisibleRows * comboHeight;
    const RECT rc = PlaceBelowOrAbove(std::min(height, dpi.Scale(most) + inset.top + inset.bottom));
    SetWindowPos(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, SWP_NOZORDER);
    // Marks the row before showing. Scrolling to it waits until the rows have been laid out (see
    // Notify).
    MarkSelection();
    m_closer.Watch(*this);
    ShowWindow(true, false);
    return true;
}

void CComboWnd::Dismiss()
{
    m_closer.Stop();
    Close();
}

LRESULT CComboWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled)
{
    // Only key and character messages are handled, and only while the owner window still exists.
    // They go to the owner, so keys such as Escape reach it while the list is open.
    bHandled = (uMsg == WM_KEYDOWN || uMsg == WM_CHAR) && IsWindow(GetOwner());
    return bHandled ? ::SendMessage(GetOwner(), uMsg, wParam, lParam) : 0;
}

void CComboWnd::AddRows(int rowHeight)
{
    CVerticalLayoutUI* rows = GetRows();
    const RECT padding = m_owner.GetTextPadding();
    for (int i = 0; i < m_owner.GetCount(); ++i) {
        CControlUI* item = m_owner.GetItemAt(i);
        auto* row = new CButtonUI();
        row->SetText(item->GetText());
        // An item's own fixed height takes precedence over the combo's.
        row->SetFixedHeight(item->GetFixedHeight() > 0 ? item->GetFixedHeight() : rowHeight);
        // Only the horizontal parts of the combo's text padding are used, so the rows' text starts
        // and ends where the closed combo's does.
        row->SetTextPadding(RECT{padding.left, 0, padding.right, 0});
        row->SetTextStyle(DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        row->SetTextColor(m_owner.GetDrawnTextColor());
        row->SetHotBkColor(m_owner.GetItemHotBkColor());
        rows->Add(row);
    }
}

RECT CComboWnd::PlaceBelowOrAbove(int height) const
{
    CWindowWnd* ownerWindow = WindowFromHandle(GetOwner());
    const RECT window = ownerWindow != nullptr ? ownerWindow->GetWindowRect() : RECT{};
    const RECT pos = m_owner.GetPos();
    // The combo's rectangle is its window-relative position offset by the owner window's
    // rectangle.
    const RECT combo{window.left + pos.left, window.top + pos.top, window.left + pos.right, window.top + pos.bottom};
    const int width = m_owner.GetDropBoxSize().cx > 0 ? m_pm.GetDPIObj()->Scale(m_owner.GetDropBoxSize().cx)
                                                      : combo.right - combo.left;
    const RECT area = GetWorkArea();
    // Below when the rows fit there or when there is no more room above; cut to the room.
    const int below = area.bottom - combo.bottom, above = combo.top - area.top;
    // With 100 pixels below and 400 above, a 240-high list goes above. With 300 below it goes
    // below, even though there is more room above.
    const bool down = height <= below || below >= above;
    // Cut to the room: a 240-high list with 150 pixels below and 100 above goes below at 150 high.
    height = std::max(0, std::min(height, down ? below : above));
    const int top = down ? combo.bottom : combo.top - height;
    // Kept inside the work area horizontally. A list wider than the area starts at the area's left
    // edge.
    const int left = std::clamp(combo.left, area.left, std::max(area.left, area.right - width));
    return RECT{left, top, left + width, top + height};
}

void CComboWnd::MarkSelection()
{
    CVerticalLayoutUI* rows = GetRows();
    if (rows == nullptr) return;
    const int selected = m_owner.GetCurSel();
    for (int i = 0; i < rows->GetCount(); ++i)
        rows->GetItemAt(i)->SetBkColor(i == selected ? m_owner.GetItemSelectedBkColor() : 0);
    CControlUI* row = rows->GetItemAt(selected);
    // A row not yet laid out has no height, so scrolling waits for the first layout.
    if (row == nullptr || !row->IsVisible() || row->GetPos().bottom <= row->GetPos().top) return;
    // Just enough scrolling for the marked row to be in view.
    const RECT view = rows->GetPos();
    const RECT rc = row->GetPos();
    SIZE scroll = rows->GetScrollPos();
    if (rc.top < view.top) scroll.cy -= view.top - rc.top;
    else if (rc.bottom > view.bottom) scroll.cy += rc.bottom - view.bottom;
    rows->SetScrollPos(scroll, false);
}

void CComboWnd::Notify(TNotifyUI& msg)
{
    // The first paint laid the rows out: the marked one can be scrolled to.
    if (msg.sType == L"windowinit") MarkSelection();
    if (msg.sType != L"click" || msg.pSender == nullptr) return;
    CVerticalLayoutUI* rows = GetRows();
    // Only clicks on rows count: a click from any other control gives -1 and leaves the list open.
    m_choice = rows != nullptr ? rows->GetItemIndex(msg.pSender) : -1;
    // Closing goes through the combo, which dismisses this window. The choice reaches the combo
    // later, from OnFinalMessage.
    if (m_choice >= 0) m_owner.CloseDropDown();
}

void CComboWnd::OnFinalMessage(HWND)
{
    // The combo's "itemselect" handler may rebuild or delete the combo, and this window
    // with it: nothing here is touched after the call.
    m_owner.OnDropDownGone(m_choice);
}

}  // namespace DuiLib
