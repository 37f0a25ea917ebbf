/*
 * Builds a list from a header and a scrolling body of rows, where each row shares a CListItemCore
 * for owner, index, selection and hover. Key and mouse handling in that core call back into the
 * owning list's SelectItem. The body can run virtually: it measures every row's top once, then
 * places, paints and hit-tests only the rows in view. In the order of a layout pass,
 * CListBodyUI::SetPos measures rows when dirty or when the DPI scale changed, picks the rows in
 * view, and has the list lend them content before placing them. Container rows can borrow their
 * content from a content source. The list records lent rows in m_contentRows in the order they
 * were lent, and takes content back from out-of-view rows beyond kSpareContent.
 */
#include "platform/duilib/controls/list.h"

#include <algorithm>

#include "platform/duilib/controls/attribute_values.h"
#include "platform/duilib/core/paint_manager.h"

namespace DuiLib {

// [row behaviour]

bool CListItemCore::Select(bool select)
{
    // A row outside any list can neither select nor deselect itself.
    if (m_owner == nullptr) return false;
    if (select) return m_owner->SelectItem(m_index, true);
    // Deselecting clears the list's selection only when this row is the current one; otherwise
    // nothing changes but the call still succeeds.
    if (m_selected && m_owner->GetCurSel() == m_index) m_owner->SelectItem(-1);
    return true;
}

bool CListItemCore::HandleKey(TEventUI& event)
{
    if (event.Type != UIEVENT_KEYDOWN || m_owner == nullptr) return false;
    if (event.wParam != VK_UP && event.wParam != VK_DOWN) return false;
    // From no selection (-1), up gives -2 and is ignored, while down gives 0. Past the end,
    // SelectItem refuses the index, yet the key still counts as handled.
    int next = m_owner->GetCurSel() + (event.wParam == VK_UP ? -1 : 1);
    if (next >= 0) m_owner->SelectItem(next, true);
    return true;
}

bool CListItemCore::HandleMouse(CControlUI& row, TEventUI& event)
{
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_RBUTTONDOWN:
        if (row.IsEnabled()) {
            // The click notification goes out before selection, so handlers see the old selection.
            if (CPaintManagerUI* pm = row.GetManager()) pm->SendNotify(&row, L"itemclick");
            // The handler may have taken the row out of its list: Select then does nothing.
            Select(true);
        }
        // Presses on a disabled row are consumed but do nothing.
        return true;
    case UIEVENT_BUTTONUP:
        return true;
    case UIEVENT_MOUSEENTER:
        // A disabled row never turns hot.
        m_hot = row.IsEnabled();
        row.Invalidate();
        return true;
    case UIEVENT_MOUSELEAVE:
        m_hot = false;
        row.Invalidate();
        return true;
    default:
        return false;
    }
}

CListItemCore* ListItemOf(CControlUI* control)
{
    // Other controls give null, so callers skip rows without a core.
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
    // Only key events are handled here; mouse events reach CControlUI unless a subclass handles
    // them.
    if (!m_item.HandleKey(event)) CControlUI::DoEvent(event);
}

const wchar_t* CListLabelElementUI::GetClass() const { return L"ListLabelElementUI"; }

void* CListLabelElementUI::GetInterface(const CDuiString& name)
{
    return name == L"ListLabelElement" ? this : CListElementUI::GetInterface(name);
}

void CListLabelElementUI::DoEvent(TEventUI& event)
{
    if (!m_item.HandleMouse(*this, event)) CListElementUI::DoEvent(event);
}

const wchar_t* CListContainerElementUI::GetClass() const { return L"ListContainerElementUI"; }

void* CListContainerElementUI::GetInterface(const CDuiString& name)
{
    if (name == L"ListItem" || name == L"ListContainerElement") return this;
    return CHorizontalLayoutUI::GetInterface(name);
}

void CListContainerElementUI::DoEvent(TEventUI& event)
{
    // Mouse handling comes first, then keys, and anything else goes to the layout.
    if (!m_item.HandleMouse(*this, event) && !m_item.HandleKey(event)) CHorizontalLayoutUI::DoEvent(event);
}

void CListContainerElementUI::FetchContent()
{
    // Acts only for a row whose content is lent and not yet present.
    if (!m_contentLent || m_hasContent) return;
    // A row not yet in a list lends itself its own content; its list takes it back later.
    if (GetOwner() != nullptr) GetOwner()->FetchRowContent(*this);
    else if (IListContentSource* own = GetOwnContentSource()) own->LendContent(*this);
}

void CListContainerElementUI::AdoptContent(const std::vector<CControlUI*>& controls)
{
    for (CControlUI* control : controls) {
        m_items.push_back(control);
        // With no manager yet, the control is still given this row as its parent.
        if (m_pManager != nullptr) m_pManager->InitControls(control, this);
        else control->SetManager(nullptr, this, false);
        // New content follows the row's current visibility.
        control->SetInternVisible(IsVisible());
    }
    m_hasContent = true;
    // Laid out with the row: in view the list places it next, out of view nobody sees it.
    m_updateNeeded = true;
}

std::vector<CControlUI*> CListContainerElementUI::ReleaseContent()
{
    // Clearing after the move leaves m_items in a known empty state, since a moved-from vector is
    // left unspecified.
    std::vector<CControlUI*> controls = std::move(m_items);
    m_items.clear();
    for (CControlUI* control : controls) Detach(control, true);
    m_hasContent = false;
    return controls;
}

// [header]

const wchar_t* CListHeaderItemUI::GetClass() const { return L"ListHeaderItemUI"; }

void* CListHeaderItemUI::GetInterface(const CDuiString& name)
{
    return name == L"ListHeaderItem" ? this : CLabelUI::GetInterface(name);
}

void CListHeaderItemUI::SetAttribute(const CDuiString& name, const CDuiString& value)
{
    // hotimage goes through its setter, while the other two images are only stored.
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
    // Notifies with false so that only one "scroll" goes out, sent from the list and only when the
    // position really changed.
    CVerticalLayoutUI::SetScrollPos(pos, false);
    SIZE now = GetScrollPos();
    // wParam carries the new vertical position and lParam the vertical range.
    if (notify && !(now == before) && m_owner.GetManager() != nullptr)
        m_owner.GetManager()->SendNotify(&m_owner, L"scroll", static_cast<WPARAM>(now.cy), GetScrollRange().cy);
}

void CListBodyUI::NeedUpdate()
{
    // Makes the next SetPos or EnsureVisible measure rows again.
    m_rowsDirty = true;
    CVerticalLayoutUI::NeedUpdate();
}

void CListBodyUI::DoEvent(TEventUI& event)
{
    // The wheel goes to the list, which either scrolls this body or lets an outer container take
    // it.
    if (event.Type == UIEVENT_SCROLLWHEEL) m_owner.DoEvent(event);
    else CVerticalLayoutUI::DoEvent(event);
}

bool CListBodyUI::MeasureRows(const RECT& inner)
{
    m_rowsDirty = false;
    // The scale is recorded so that SetPos re-measures when the DPI changes.
    m_measuredScale = m_pManager != nullptr ? m_pManager->GetDPIObj()->GetScale() : 100;
    const SIZE available{inner.right - inner.left, inner.bottom - inner.top};
    const int gap = Scale(m_childPadding);
    // The extra last slot holds the total content height.
    m_rowTops.resize(m_items.size() + 1);
    int top = 0;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        m_rowTops[i] = top;
        CControlUI* row = m_items[i];
        // A hidden row gets the same top as the next row and takes no height.
        if (!row->IsVisible()) continue;
        int height = row->EstimateSize(available).cy;
        // Any shown row of unknown height, or a floating row, turns off virtual layout, and the
        // body falls back to placing every row.
        if (height <= 0 || row->IsFloat()) return false;
        height = std::clamp(height, Scale(row->GetMinHeight()), std::max(Scale(row->GetMinHeight()), Scale(row->GetMaxHeight())));
        RECT pad = row->GetPadding();
        // For example, rows 20 and 30 high with no padding and a gap of 2 get tops 0 and 22; top
        // ends at 54, so the total stored below is 52.
        top += Scale(pad.top) + height + Scale(pad.bottom) + gap;
    }
    // No gap after the last shown row.
    m_rowTops.back() = top > 0 ? top - gap : 0;
    return true;
}

void CListBodyUI::SetPos(RECT rc, bool needInvalidate)
{
    RECT inner = InnerRect(rc);
    int scale = m_pManager != nullptr ? m_pManager->GetDPIObj()->GetScale() : 100;
    // Re-measures only when rows changed or the scale differs from the last measurement.
    if (m_rowsDirty || scale != m_measuredScale) m_virtual = MeasureRows(inner);
    // In the fallback, every row counts as placed and every lent row is shown before the ordinary
    // column layout.
    if (!m_virtual) {
        m_firstPlaced = 0;
        m_endPlaced = GetCount();
        ShowRows(m_firstPlaced, m_endPlaced);
        CVerticalLayoutUI::SetPos(rc, needInvalidate);
        return;
    }
    CControlUI::SetPos(rc, needInvalidate);
    // For example, a total height of 52 in a 40-high view gives a range of 12.
    SetScrollRange(SIZE{0, m_rowTops.back() - (inner.bottom - inner.top)});
    PlaceRows(inner);
}

void CListBodyUI::PlaceRows(const RECT& inner)
{
    const int viewTop = m_scrollPos.cy;
    const int viewBottom = viewTop + (inner.bottom - inner.top);
    const int rows = GetCount();
    // The last row whose slot starts at or above the view's top is the first in view.
    auto after = std::upper_bound(m_rowTops.begin(), m_rowTops.begin() + rows, viewTop);
    int first = std::max(0, static_cast<int>(after - m_rowTops.begin()) - 1);
    int end = first;
    while (end < rows && m_rowTops[static_cast<std::size_t>(end)] < viewBottom) ++end;
    // Content first, so that the rows place what they show.
    ShowRows(first, end);
    const SIZE available{inner.right - inner.left, inner.bottom - inner.top};
    for (int i = first; i < end; ++i) {
        CControlUI* row = m_items[static_cast<std::size_t>(i)];
        if (!row->IsVisible()) continue;
        RECT pad = row->GetPadding();
        pad = RECT{Scale(pad.left), Scale(pad.top), Scale(pad.right), Scale(pad.bottom)};
        int height = row->EstimateSize(available).cy;
        height = std::clamp(height, Scale(row->GetMinHeight()), std::max(Scale(row->GetMinHeight()), Scale(row->GetMaxHeight())));
        // The top is converted from content coordinates to the screen: the inner top, minus the
        // scroll, plus the row's slot and its top padding.
        int top = inner.top - viewTop + m_rowTops[static_cast<std::size_t>(i)] + pad.top;
        row->SetPos(RECT{inner.left + pad.left, top, inner.right - pad.right, top + height}, false);
    }
    // Remembered for DoPaint and FindControlAt, which look only at this range.
    m_firstPlaced = first;
    m_endPlaced = end;
}

void CListBodyUI::ShowRows(int first, int end)
{
    std::vector<CListContainerElementUI*> shown;
    for (int i = first; i < end; ++i) {
        auto* row = dynamic_cast<CListContainerElementUI*>(m_items[static_cast<std::size_t>(i)]);
        // Only visible rows that borrow content are handed to the list as in view.
        if (row != nullptr && row->IsContentLent() && row->IsVisible()) shown.push_back(row);
    }
    m_owner.ShowRows(std::move(shown));
}

bool CListBodyUI::DoPaint(HDC hDC, const RECT& rcPaint)
{
    if (!m_virtual) return CVerticalLayoutUI::DoPaint(hDC, rcPaint);
    // The rows out of view hold stale rectangles: only the placed ones are looked at.
    return PaintItems(hDC, rcPaint, m_firstPlaced, m_endPlaced);
}

CControlUI* CListBodyUI::FindControlAt(POINT pt)
{
    if (!m_virtual) return CVerticalLayoutUI::FindControlAt(pt);
    if (!IsVisible() || !CDuiRect(m_rcItem).Contains(pt)) return nullptr;
    if (m_mouseChildEnabled) {
        // Searched from last to first, capped at the current count in case rows were removed since
        // they were placed.
        for (int i = std::min(m_endPlaced, GetCount()) - 1; i >= m_firstPlaced; --i)
            if (CControlUI* hit = m_items[static_cast<std::size_t>(i)]->FindControlAt(pt)) return hit;
    }
    return m_mouseEnabled ? this : nullptr;
}

void CListBodyUI::EnsureVisible(int index)
{
    CControlUI* row = GetItemAt(index);
    if (row == nullptr) return;
    RECT inner = InnerRect(m_rcItem);
    // Measured again only when rows are dirty, not when the scale changed.
    if (m_rowsDirty) m_virtual = MeasureRows(inner);
    int top = 0, bottom = 0;
    if (m_virtual) {
        // In virtual mode, the row's extent comes from its measured slot, since its rectangle may
        // be stale.
        top = m_rowTops[static_cast<std::size_t>(index)] + Scale(row->GetPadding().top);
        bottom = top + row->EstimateSize(SIZE{inner.right - inner.left, inner.bottom - inner.top}).cy;
    } else {
        // Otherwise the row's current rectangle is turned back into content coordinates.
        top = row->GetPos().top - inner.top + m_scrollPos.cy;
        bottom = row->GetPos().bottom - inner.top + m_scrollPos.cy;
    }
    SIZE pos = m_scrollPos;
    int view = inner.bottom - inner.top;
    // Scrolls the least needed: a row above the view aligns to the top, and a row below aligns to
    // the bottom. For example, with a 40-high view at 0, a row spanning 44..64 gives position 24.
    if (top < pos.cy) pos.cy = top;
    else if (bottom > pos.cy + view) pos.cy = bottom - view;
    else return;
    SetScrollPos(pos, false);
}

// [list]

CListUI::CListUI() : m_header(new CListHeaderUI()), m_body(new CListBodyUI(*this))
{
    // Added through the base class, because this class's AddAt sends controls to the body.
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

// Row indexes are body indexes, so the header is never counted.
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
        // A new header replaces the current one at slot 0.
        CVerticalLayoutUI::Remove(m_header);
        m_header = header;
        return CVerticalLayoutUI::AddAt(header, 0);
    }
    // Header items go into the header, not among the rows.
    if (control->GetInterface(L"ListHeaderItem") != nullptr) return m_header->Add(control);
    if (!m_body->AddAt(control, index)) return false;
    if (CListItemCore* item = ListItemOf(control)) item->SetOwner(this);
    // For example, with the selection at 3, inserting at 3 moves it to 4; with no selection, -1
    // stays.
    if (m_curSel >= index) ++m_curSel;
    ReindexFrom(index);
    // A row that arrives already holding lent content is recorded, which may send older content
    // back.
    if (auto* row = dynamic_cast<CListContainerElementUI*>(control);
        row != nullptr && row->IsContentLent() && row->HasContent() && SourceOf(*row) != nullptr) {
        m_contentRows.push_back(row);
        TakeBackSurplus();
    }
    return true;
}

bool CListUI::Remove(CControlUI* control, bool doNotDestroy)
{
    int index = m_body->GetItemIndex(control);
    if (index < 0) return false;
    // Content is returned and bookkeeping cleared while the row is still in the body.
    ReleaseRow(control);
    m_body->Remove(control, doNotDestroy);
    // Removing the selected row clears the selection without an "itemselect".
    if (index == m_curSel) m_curSel = -1;
    else if (index < m_curSel) --m_curSel;
    ReindexFrom(index);
    return true;
}

bool CListUI::RemoveAt(int index, bool doNotDestroy) { return Remove(GetItemAt(index), doNotDestroy); }

void CListUI::RemoveAll(bool doNotDestroy)
{
    // All lent content goes back to its sources before the rows go.
    for (CListContainerElementUI* row : m_contentRows) SourceOf(*row)->TakeContentBack(*row);
    for (CListContainerElementUI* row : m_rowsInView) row->SetInView(false);
    m_contentRows.clear();
    m_rowsInView.clear();
    for (int i = 0; i < GetCount(); ++i)
        if (CListItemCore* item = ListItemOf(GetItemAt(i))) item->SetOwner(nullptr);
    m_checkedElements.clear();
    m_curSel = -1;
    m_body->RemoveAll(doNotDestroy);
}

void CListUI::ReleaseRow(CControlUI* row)
{
    if (auto* element = dynamic_cast<CListContainerElementUI*>(row); element != nullptr && element->IsContentLent()) {
        // Content goes back only if the row holds some and a source exists.
        if (IListContentSource* source = SourceOf(*element); element->HasContent() && source != nullptr)
            source->TakeContentBack(*element);
        std::erase(m_contentRows, element);
        std::erase(m_rowsInView, element);
        element->SetInView(false);
    }
    if (CListItemCore* item = ListItemOf(row)) {
        item->SetOwner(nullptr);
        item->SetSelected(false);
    }
    m_checkedElements.erase(row);
}

void CListUI::FetchRowContent(CListContainerElementUI& row)
{
    // Does nothing when the row already has content, does not borrow, or has no source.
    if (row.HasContent() || !row.IsContentLent() || SourceOf(row) == nullptr) return;
    LendTo(row);
    TakeBackSurplus();
}

void CListUI::LendTo(CListContainerElementUI& row)
{
    SourceOf(row)->LendContent(row);
    // Recorded only if the source really gave content; appending keeps m_contentRows in lending
    // order.
    if (row.HasContent()) m_contentRows.push_back(&row);
}

void CListUI::ShowRows(std::vector<CListContainerElementUI*> rows)
{
    // Old flags are cleared first, so rows that left the view count as out of view.
    for (CListContainerElementUI* row : m_rowsInView) row->SetInView(false);
    m_rowsInView = std::move(rows);
    for (CListContainerElementUI* row : m_rowsInView) {
        row->SetInView(true);
        // Rows in view that lack content borrow it now.
        if (!row->HasContent() && SourceOf(*row) != nullptr) LendTo(*row);
    }
    TakeBackSurplus();
}

void CListUI::TakeBackSurplus()
{
    auto outOfView = static_cast<std::size_t>(
        std::count_if(m_contentRows.begin(), m_contentRows.end(), [](auto* row) { return !row->IsInView(); }));
    // For example, when five out-of-view rows hold content and kSpareContent allows three, the two
    // earliest in m_contentRows give theirs back; rows in view never lose their content.
    if (outOfView <= kSpareContent) return;
    std::size_t surplus = outOfView - kSpareContent;
    // The longest held go first; what the program looked into last stays.
    std::vector<CListContainerElementUI*> kept;
    kept.reserve(m_contentRows.size());
    for (CListContainerElementUI* row : m_contentRows) {
        if (surplus > 0 && !row->IsInView()) {
            SourceOf(*row)->TakeContentBack(*row);
            --surplus;
        } else {
            kept.push_back(row);
        }
    }
    m_contentRows = std::move(kept);
}

void CListUI::ReindexFrom(int index)
{
    // A negative start is treated as 0.
    for (int i = std::max(0, index); i < GetCount(); ++i)
        if (CListItemCore* item = ListItemOf(GetItemAt(i))) item->SetIndex(i);
}

bool CListUI::CheckSelectElement(CControlUI* element, bool checked)
{
    // Only direct rows of the body can be checked, and the set ignores duplicates.
    if (element == nullptr || element->GetParent() != m_body) return false;
    if (checked) m_checkedElements.insert(element);
    else m_checkedElements.erase(element);
    return true;
}

bool CListUI::SelectItem(int index, bool takeFocus)
{
    // Reselecting the current index, including -1 with nothing selected, succeeds quietly.
    if (index == m_curSel) return true;
    // A negative index clears the selection; one past the end is refused.
    if (index >= GetCount()) return false;
    int old = m_curSel;
    if (CListItemCore* previous = ListItemOf(GetItemAt(old))) previous->SetSelected(false);
    // Clearing sends no "itemselect".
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
    // The order is focus, scroll into view, repaint, then "itemselect" with wParam as the new
    // index and lParam as the old one.
    if (takeFocus) row->SetFocus();
    EnsureVisible(index);
    Invalidate();
    if (m_pManager != nullptr) m_pManager->SendNotify(this, L"itemselect", static_cast<WPARAM>(index), old);
    return true;
}

SIZE CListUI::GetScrollPos() const { return m_body->GetScrollPos(); }

SIZE CListUI::GetScrollRange() const { return m_body->GetScrollRange(); }

void CListUI::SetScrollPos(SIZE pos, bool notify) { m_body->SetScrollPos(pos, notify); }

void CListUI::EnsureVisible(int index) { m_body->EnsureVisible(index); }

void CListUI::SetPos(RECT rc, bool needInvalidate)
{
    CControlUI::SetPos(rc, needInvalidate);
    RECT inner = InnerRect(m_rcItem);
    int headerHeight = 0;
    if (m_header->IsVisible()) {
        // With no fixed header height, the tallest fixed item height is used; for example, items
        // of 24 and 30 give 30 before scaling, capped at the inner height.
        headerHeight = m_header->GetFixedHeight();
        if (headerHeight == 0)
            for (int i = 0; i < m_header->GetCount(); ++i)
                headerHeight = std::max(headerHeight, m_header->GetItemAt(i)->GetFixedHeight());
        headerHeight = std::min(Scale(headerHeight), inner.bottom - inner.top);
        m_header->SetPos(RECT{inner.left, inner.top, inner.right, inner.top + headerHeight}, false);
    }
    // The body takes whatever height the header leaves.
    m_body->SetPos(RECT{inner.left, inner.top + headerHeight, inner.right, inner.bottom}, false);
}

void CListUI::DoEvent(TEventUI& event)
{
    if (event.Type != UIEVENT_SCROLLWHEEL) {
        CVerticalLayoutUI::DoEvent(event);
        return;
    }
    // A non-positive range means the body has nothing to scroll.
    if (m_body->GetScrollRange().cy <= 0) {
        // Nothing to scroll here: an outer scrolled container may take it.
        CControlUI::DoEvent(event);
        return;
    }
    // The low word of wParam selects the direction: SB_LINEUP scrolls up, and any other value
    // scrolls down.
    if (static_cast<int>(event.wParam & 0xFFFF) == SB_LINEUP) m_body->LineUp();
    else m_body->LineDown();
}

void CListUI::SetAttribute(const CDuiString& name, const CDuiString& value)
{
    // Any value other than "hidden" shows the header.
    if (name == L"header") m_header->SetVisible(value != L"hidden");
    else if (name == L"itemshowhtml") SetItemShowHtml(ParseBool(value));
    else if (name == L"vscrollbar") m_body->EnableScrollBar(ParseBool(value));
    else CVerticalLayoutUI::SetAttribute(name, value);
}

}  // namespace DuiLib
