/*
 * Keeps the combo's items, its selected index and its drop-down window in step. Items go in and
 * out through CContainerUI. Each list item is told its owner and its index, and m_curSel is
 * shifted so it keeps pointing at the same item. A button press opens a CComboWnd, which reports
 * back through OnDropDownGone; that call closes the list and then selects the clicked item. Any
 * change to the items or to the manager closes an open list first.
 */
#include "platform/duilib/controls/combo.h"

#include "platform/duilib/controls/attribute_values.h"
#include "platform/duilib/controls/combo_wnd.h"
#include "platform/duilib/core/paint_manager.h"

namespace DuiLib {

// Out of line: the list's window class is complete here only.
CComboUI::CComboUI() = default;

// An open list is dismissed before the combo goes.
CComboUI::~CComboUI() { CloseDropDown(); }

const wchar_t* CComboUI::GetClass() const { return L"ComboUI"; }

void* CComboUI::GetInterface(const CDuiString& name)
{
    if (name == L"Combo") return this;
    if (name == L"IListOwner") return static_cast<IListOwnerUI*>(this);
    return CContainerUI::GetInterface(name);
}

bool CComboUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CComboUI::AddAt(CControlUI* control, int index)
{
    // An open list's rows would no longer match the items.
    CloseDropDown();
    if (!CContainerUI::AddAt(control, index)) return false;
    if (CListItemCore* item = ListItemOf(control)) item->SetOwner(this);
    // Inserting at or before the selection moves the selection down by one. For example, with the
    // selection at 2, an item added at 1 leaves it at 3. With no selection (-1) nothing changes.
    if (m_curSel >= index) ++m_curSel;
    Reindex();
    return true;
}

bool CComboUI::Remove(CControlUI* control, bool doNotDestroy)
{
    int index = GetItemIndex(control);
    if (index < 0) return false;
    CloseDropDown();
    if (CListItemCore* item = ListItemOf(control)) item->SetOwner(nullptr);
    CContainerUI::Remove(control, doNotDestroy);
    // Removing the selected item leaves nothing selected, without an "itemselect" notification.
    // Removing an item before the selection shifts the selection up by one.
    if (index == m_curSel) m_curSel = -1;
    else if (index < m_curSel) --m_curSel;
    Reindex();
    return true;
}

void CComboUI::RemoveAll(bool doNotDestroy)
{
    CloseDropDown();
    // Owners are cleared before the container removes the items, and possibly destroys them.
    for (CControlUI* control : m_items)
        if (CListItemCore* item = ListItemOf(control)) item->SetOwner(nullptr);
    // The selection is reset without an "itemselect" notification.
    m_curSel = -1;
    CContainerUI::RemoveAll(doNotDestroy);
}

void CComboUI::Reindex()
{
    for (int i = 0; i < GetCount(); ++i)
        if (CListItemCore* item = ListItemOf(GetItemAt(i))) item->SetIndex(i);
}

bool CComboUI::SelectItem(int index, bool)
{
    // Reselecting the current index counts as success and sends nothing.
    if (index == m_curSel) return true;
    // Indexes past the end fail; any negative index clears the selection.
    if (index >= GetCount()) return false;
    int old = m_curSel;
    if (CListItemCore* previous = ListItemOf(GetItemAt(old))) previous->SetSelected(false);
    m_curSel = index < 0 ? -1 : index;
    if (CListItemCore* item = ListItemOf(GetItemAt(m_curSel))) item->SetSelected(true);
    Invalidate();
    // An open list repaints its marked row and scrolls that row into view.
    if (m_dropOpen) m_dropDown->MarkSelection();
    // Clearing the selection sends no "itemselect". The notification carries the new index and the
    // old one, which is -1 when nothing was selected.
    if (m_curSel >= 0 && m_pManager != nullptr)
        m_pManager->SendNotify(this, L"itemselect", static_cast<WPARAM>(m_curSel), old);
    return true;
}

CDuiString CComboUI::GetText() const
{
    CControlUI* item = GetItemAt(m_curSel);
    return item != nullptr ? item->GetText() : CDuiString();
}

// A colour with alpha 0 counts as unset, so black is used.
std::uint32_t CComboUI::GetDrawnTextColor() const { return (m_textColor >> 24) != 0 ? m_textColor : 0xFF000000u; }

RECT CComboUI::GetTextRect() const
{
    return RECT{m_rcItem.left + Scale(m_textPadding.left), m_rcItem.top + Scale(m_textPadding.top),
                m_rcItem.right - Scale(m_textPadding.right), m_rcItem.bottom - Scale(m_textPadding.bottom)};
}

void CComboUI::SetPos(RECT rc, bool needInvalidate) { CControlUI::SetPos(rc, needInvalidate); }

void CComboUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init)
{
    if (manager != m_pManager) CloseDropDown();
    CContainerUI::SetManager(manager, parent, init);
}

CControlUI* CComboUI::FindControlAt(POINT pt) { return CControlUI::FindControlAt(pt); }

void CComboUI::DoEvent(TEventUI& event)
{
    if (!IsEnabled()) return;
    if (event.Type == UIEVENT_SCROLLWHEEL) {
        // Wheel up moves to the previous item and any other wheel direction to the next. Moves
        // past either end are ignored rather than wrapped. For example, with no selection (-1),
        // wheel down selects item 0.
        int next = m_curSel + (static_cast<int>(event.wParam) == SB_LINEUP ? -1 : 1);
        if (next >= 0 && next < GetCount()) SelectItem(next);
        return;
    }
    if (event.Type == UIEVENT_KEYDOWN && (event.wParam == VK_UP || event.wParam == VK_DOWN)) {
        int next = m_curSel + (event.wParam == VK_UP ? -1 : 1);
        if (next >= 0 && next < GetCount()) SelectItem(next);
        return;
    }
    // While the list is open the owner's presses close it before they reach the combo.
    if (event.Type == UIEVENT_BUTTONDOWN) {
        OpenDropDown();
        return;
    }
    CContainerUI::DoEvent(event);
}

void CComboUI::OpenDropDown()
{
    // An empty combo, or one outside a window, does not open.
    if (m_dropOpen || GetCount() == 0 || m_pManager == nullptr) return;
    // The window of a list closed before goes now.
    m_dropDown = std::make_unique<CComboWnd>(*this);
    // A window that fails to open is dropped, and the combo stays closed.
    if (!m_dropDown->Open()) {
        m_dropDown.reset();
        return;
    }
    m_dropOpen = true;
}

void CComboUI::CloseDropDown()
{
    if (!m_dropOpen) return;
    // Cleared before Dismiss, so a nested CloseDropDown, such as the one OnDropDownGone makes,
    // returns at once.
    m_dropOpen = false;
    m_dropDown->Dismiss();
}

void CComboUI::OnDropDownGone(int choice)
{
    CloseDropDown();
    // Selects only after closing, so "itemselect" handlers find the list already shut. A choice of
    // -1 (closed without a click) changes nothing.
    if (choice >= 0) SelectItem(choice);
}

void CComboUI::SetAttribute(const CDuiString& name, const CDuiString& value)
{
    if (name == L"textcolor") m_textColor = ParseColor(value);
    else if (name == L"font") m_font = ParseInt(value, -1);
    else if (name == L"textpadding") m_textPadding = ParseRect(value);
    else if (name == L"dropboxsize") m_dropBoxSize = ParseSize(value);
    else if (name == L"dropbox") m_dropBoxAttributes = value;
    else if (name == L"itemselectedbkcolor") m_itemSelectedBkColor = ParseColor(value);
    else if (name == L"itemhotbkcolor") m_itemHotBkColor = ParseColor(value);
    else CContainerUI::SetAttribute(name, value);
}

}  // namespace DuiLib
