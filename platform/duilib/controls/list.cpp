#include "platform/duilib/controls/list.h"

#include <algorithm>

#include "platform/duilib/controls/attribute_values.h"
#include "platform/duilib/core/paint_manager.h"

namespace DuiLib {

// [row behaviour]

bool CListItemCore::Select(bool select)
{
    if (m_owner == nullptr) return false;
    if (select) return m_owner->SelectItem(m_index, true);
    if (m_selected && m_owner->GetCurSel() == m_index) m_owner->SelectItem(-1);
    return true;
}

bool CListItemCore::HandleEvent(CControlUI& row, TEventUI& event)
{
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_RBUTTONDOWN:
        if (row.IsEnabled()) {
            if (CPaintManagerUI* pm = row.GetManager()) pm->SendNotify(&row, L"itemclick");
            // The handler may have taken the row out of its list: Select then does nothing.
            Select(true);
        }
        return true;
    case UIEVENT_BUTTONUP:
        return true;
    case UIEVENT_MOUSEENTER:
        m_hot = row.IsEnabled();
        row.Invalidate();
        return true;
    case UIEVENT_MOUSELEAVE:
        m_hot = false;
        row.Invalidate();
        return true;
    case UIEVENT_KEYDOWN:
        if (m_owner != nullptr && (event.wParam == VK_UP || event.wParam == VK_DOWN)) {
            int next = m_owner->GetCurSel() + (event.wParam == VK_UP ? -1 : 1);
            if (next >= 0) m_owner->SelectItem(next, true);
            return true;
        }
        return false;
    default:
        return false;
    }
}

CListItemCore* ListItemOf(CControlUI* control)
{
    if (auto* element = dynamic_cast<CListElementUI*>(control)) return &element->Item();
    if (auto* element = dynamic_cast<CListContainerElementUI*>(control)) return &element->Item();
    return nullptr;
}

// [rows]

const wchar_t* CListElementUI::GetClass() const { return L"ListElementUI"; }

void* CListElementUI::GetInterface(const CDuiString& name)
{
    return name == L"ListItem" ? this : CControlUI::GetInterface(name);
}

void CListElementUI::DrawItemText(HDC, const RECT&) {}

void CListElementUI::DoEvent(TEventUI& event)
{
    if (!m_item.HandleEvent(*this, event)) CControlUI::DoEvent(event);
}

const wchar_t* CListLabelElementUI::GetClass() const { return L"ListLabelElementUI"; }

void* CListLabelElementUI::GetInterface(const CDuiString& name)
{
    return name == L"ListLabelElement" ? this : CListElementUI::GetInterface(name);
}

const wchar_t* CListContainerElementUI::GetClass() const { return L"ListContainerElementUI"; }

void* CListContainerElementUI::GetInterface(const CDuiString& name)
{
    if (name == L"ListItem" || name == L"ListContainerElement") return this;
    return CHorizontalLayoutUI::GetInterface(name);
}

void CListContainerElementUI::DoEvent(TEventUI& event)
{
    if (!m_item.HandleEvent(*this, event)) CHorizontalLayoutUI::DoEvent(event);
}

// [header]

const wchar_t* CListHeaderItemUI::GetClass() const { return L"ListHeaderItemUI"; }

void* CListHeaderItemUI::GetInterface(const CDuiString& name)
{
    return name == L"ListHeaderItem" ? this : CLabelUI::GetInterface(name);
}

void CListHeaderItemUI::SetAttribute(const CDuiString& name, const CDuiString& value)
{
    if (name == L"hotimage") SetHotImage(value);
    else if (name == L"normalimage") m_normalImage = value;
    else if (name == L"pushedimage") m_pushedImage = value;
    else CLabelUI::SetAttribute(name, value);
}

const wchar_t* CListHeaderUI::GetClass() const { return L"ListHeaderUI"; }

void* CListHeaderUI::GetInterface(const CDuiString& name)
{
    return name == L"ListHeader" ? this : CHorizontalLayoutUI::GetInterface(name);
}

// [body]

CListBodyUI::CListBodyUI(CListUI& owner) : m_owner(owner)
{
    m_vScroll = true;
    m_fillCross = true;
}

const wchar_t* CListBodyUI::GetClass() const { return L"ListBodyUI"; }

void CListBodyUI::SetScrollPos(SIZE pos, bool notify)
{
    SIZE before = GetScrollPos();
    CVerticalLayoutUI::SetScrollPos(pos, false);
    SIZE now = GetScrollPos();
    if (notify && !(now == before) && m_owner.GetManager() != nullptr)
        m_owner.GetManager()->SendNotify(&m_owner, L"scroll", static_cast<WPARAM>(now.cy), GetScrollRange().cy);
}

// [list]

CListUI::CListUI() : m_header(new CListHeaderUI()), m_body(new CListBodyUI(*this))
{
    CVerticalLayoutUI::AddAt(m_header, 0);
    CVerticalLayoutUI::AddAt(m_body, 1);
}

const wchar_t* CListUI::GetClass() const { return L"ListUI"; }

void* CListUI::GetInterface(const CDuiString& name)
{
    if (name == L"List") return this;
    if (name == L"IListOwner") return static_cast<IListOwnerUI*>(this);
    return CVerticalLayoutUI::GetInterface(name);
}

CControlUI* CListUI::GetItemAt(int index) const { return m_body->GetItemAt(index); }

int CListUI::GetItemIndex(CControlUI* control) const { return m_body->GetItemIndex(control); }

int CListUI::GetCount() const { return m_body->GetCount(); }

bool CListUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CListUI::AddAt(CControlUI* control, int index)
{
    if (control == nullptr) return false;
    if (auto* header = static_cast<CListHeaderUI*>(control->GetInterface(L"ListHeader"))) {
        // A header of the markup takes the place of the empty one.
        if (header == m_header) return false;
        CVerticalLayoutUI::Remove(m_header);
        m_header = header;
        return CVerticalLayoutUI::AddAt(header, 0);
    }
    if (control->GetInterface(L"ListHeaderItem") != nullptr) return m_header->Add(control);
    if (!m_body->AddAt(control, index)) return false;
    if (CListItemCore* item = ListItemOf(control)) item->SetOwner(this);
    if (m_curSel >= index) ++m_curSel;
    Reindex();
    return true;
}

bool CListUI::Remove(CControlUI* control, bool doNotDestroy)
{
    int index = m_body->GetItemIndex(control);
    if (index < 0) return false;
    if (CListItemCore* item = ListItemOf(control)) {
        item->SetOwner(nullptr);
        item->SetSelected(false);
    }
    m_body->Remove(control, doNotDestroy);
    if (index == m_curSel) m_curSel = -1;
    else if (index < m_curSel) --m_curSel;
    Reindex();
    return true;
}

bool CListUI::RemoveAt(int index, bool doNotDestroy) { return Remove(GetItemAt(index), doNotDestroy); }

void CListUI::RemoveAll(bool doNotDestroy)
{
    for (int i = 0; i < GetCount(); ++i)
        if (CListItemCore* item = ListItemOf(GetItemAt(i))) item->SetOwner(nullptr);
    m_curSel = -1;
    m_body->RemoveAll(doNotDestroy);
}

void CListUI::Reindex()
{
    for (int i = 0; i < GetCount(); ++i)
        if (CListItemCore* item = ListItemOf(GetItemAt(i))) item->SetIndex(i);
}

bool CListUI::SelectItem(int index, bool takeFocus)
{
    if (index == m_curSel) return true;
    if (index >= GetCount()) return false;
    int old = m_curSel;
    if (CListItemCore* previous = ListItemOf(GetItemAt(old))) previous->SetSelected(false);
    if (index < 0) {
        m_curSel = -1;
        Invalidate();
        return true;
    }
    CControlUI* row = GetItemAt(index);
    CListItemCore* item = ListItemOf(row);
    if (item == nullptr) return false;
    item->SetSelected(true);
    m_curSel = index;
    if (takeFocus) row->SetFocus();
    EnsureVisible(index);
    Invalidate();
    if (m_pManager != nullptr) m_pManager->SendNotify(this, L"itemselect", static_cast<WPARAM>(index), old);
    return true;
}

SIZE CListUI::GetScrollPos() const { return m_body->GetScrollPos(); }

SIZE CListUI::GetScrollRange() const { return m_body->GetScrollRange(); }

void CListUI::SetScrollPos(SIZE pos, bool notify) { m_body->SetScrollPos(pos, notify); }

void CListUI::EnsureVisible(int index)
{
    CControlUI* row = GetItemAt(index);
    if (row == nullptr) return;
    RECT rc = row->GetPos();
    RECT view = m_body->GetPos();
    SIZE pos = m_body->GetScrollPos();
    if (rc.top < view.top) pos.cy -= view.top - rc.top;
    else if (rc.bottom > view.bottom) pos.cy += rc.bottom - view.bottom;
    else return;
    m_body->SetScrollPos(pos, false);
}

void CListUI::SetPos(RECT rc, bool needInvalidate)
{
    CControlUI::SetPos(rc, needInvalidate);
    RECT inner = InnerRect(m_rcItem);
    int headerHeight = 0;
    if (m_header->IsVisible()) {
        headerHeight = m_header->GetFixedHeight();
        if (headerHeight == 0)
            for (int i = 0; i < m_header->GetCount(); ++i)
                headerHeight = std::max(headerHeight, m_header->GetItemAt(i)->GetFixedHeight());
        headerHeight = std::min(Scale(headerHeight), inner.bottom - inner.top);
        m_header->SetPos(RECT{inner.left, inner.top, inner.right, inner.top + headerHeight}, false);
    }
    m_body->SetPos(RECT{inner.left, inner.top + headerHeight, inner.right, inner.bottom}, false);
}

void CListUI::SetAttribute(const CDuiString& name, const CDuiString& value)
{
    if (name == L"header") m_header->SetVisible(value != L"hidden");
    else if (name == L"itemshowhtml") SetItemShowHtml(ParseBool(value));
    else if (name == L"vscrollbar") m_body->EnableScrollBar(ParseBool(value));
    else CVerticalLayoutUI::SetAttribute(name, value);
}

}  // namespace DuiLib
